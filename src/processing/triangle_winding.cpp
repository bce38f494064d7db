#include "processing/triangle_winding.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "model/adjacency.h"
#include "model/duplicate_vertices.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"

int WindingPropagationActive = 1;

namespace {

// Flips made by the propagation steps since the fix began.
int64_t propagation_flips = 0;

// The recursion's frame: the triangle it flipped and the next of its three
// neighbour entries to step to.
struct PropagationFrame {
  int32_t triangle;
  int32_t next_edge;
};

// Runs step(from, to) and everything it leads to, in the order of the
// recursive definition:
//
//   step(A, B): return while the flag is clear; (visited: return when B is
//     marked); flip B's shared edge, return when nothing matched; (visited:
//     mark B); when the nesting depth reaches the budget clear the flag (and,
//     visited, show the box) and return; step(B, n0); step(B, n1); while the
//     flag is set step(B, n2), skipping neighbours below 0.
void Propagate(int32_t from, int32_t to, Triangle* triangles, const TriangleNeighbors* neighbors,
               int32_t* visited) {
  // Kept between calls: the fix makes one call per triangle edge.
  static std::vector<PropagationFrame> stack;
  stack.clear();
  // Enters step(a, b) at nesting depth stack.size() + 1; pushes b's frame
  // when the step goes on to b's neighbours.
  auto enter = [&](int32_t a, int32_t b) {
    if (!WindingPropagationActive) return;
    if (visited && visited[b]) return;
    if (!FlipSharedEdge(triangles[a], triangles[b])) return;
    ++propagation_flips;
    if (visited) visited[b] = 1;
    const int64_t depth = int64_t(stack.size()) + 1;
    if (depth >= kWindingStepBudget) {
      if (visited)
        ShowFloatInfo(kWindingTooDeepText, static_cast<float>(depth * kWindingStepFrameBytes));
      WindingPropagationActive = 0;
      return;
    }
    stack.push_back({b, 0});
  };
  enter(from, to);
  while (!stack.empty()) {
    PropagationFrame& f = stack.back();
    const int32_t k = f.next_edge++;
    if (k >= 3 || (k == 2 && !WindingPropagationActive)) {
      stack.pop_back();
      continue;
    }
    const int32_t b = f.triangle;
    const int32_t n = neighbors[b].Neighbor[k];
    if (n >= 0) enter(b, n);  // may reallocate the stack: f is not used after
  }
}

// The three directed edges of a triangle, ready to be compared with another
// triangle's (SharesDirectedEdge): a triangle's edges are set up once for
// its three neighbours.
#ifdef __SSE2__
struct DirectedEdges {
  __m128i from, to;  // lanes: edges 0, 1, 2 and edge 0 again
};

inline DirectedEdges EdgesOf(const Triangle& a) {
  return {_mm_setr_epi32(a[0], a[1], a[2], a[0]), _mm_setr_epi32(a[1], a[2], a[0], a[1])};
}

// Whether an edge of b runs the same way as an edge of a, which is exactly
// when FlipSharedEdge(a, b) flips something; b is not touched. Branch-free:
// the fix asks it for every edge of every triangle, and on a consistent
// model the answer is nearly always no.
inline bool SharesDirectedEdge(const DirectedEdges& a, const Triangle& b) {
  const __m128i b0 = _mm_set1_epi32(b[0]), b1 = _mm_set1_epi32(b[1]), b2 = _mm_set1_epi32(b[2]);
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(a.from, b0), _mm_cmpeq_epi32(a.to, b1)),
                   _mm_and_si128(_mm_cmpeq_epi32(a.from, b1), _mm_cmpeq_epi32(a.to, b2))),
      _mm_and_si128(_mm_cmpeq_epi32(a.from, b2), _mm_cmpeq_epi32(a.to, b0)));
  return _mm_movemask_epi8(hit) != 0;
}
#else
struct DirectedEdges {
  int32_t a0, a1, a2;
};

inline DirectedEdges EdgesOf(const Triangle& a) { return {a[0], a[1], a[2]}; }

// As above, one pair of edges at a time.
inline bool SharesDirectedEdge(const DirectedEdges& a, const Triangle& b) {
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    const int32_t from = b[k], to = b[(k + 1) % 3];
    any |= (from == a.a0) & (to == a.a1);
    any |= (from == a.a1) & (to == a.a2);
    any |= (from == a.a2) & (to == a.a0);
  }
  return any;
}
#endif

bool HasModelForEdgeFix() {
  return MeshRecord.Positions && MeshRecord.Triangles && MeshRecord.VertexCount >= 2 &&
         MeshRecord.TriangleCount != 0;
}

// Re-uploads the vertex normals and the triangles, each only when it exists.
void UploadNormalsAndTriangles() {
  unsigned buffers = 0;
  if (MeshRecord.VertexNormals) buffers |= kBufferVertexNormals;
  if (MeshRecord.Triangles) buffers |= kBufferIndices;
  if (buffers) HookUploadBuffers(buffers);
}

void MarkTriangleTableStaleAfterFlips(int64_t flips) {
  if (flips > 0) MeshRecord.TriangleAdjacencyStale = 1;
}

}  // namespace

int64_t OrientTrianglesTowardViewer(const Vec3f* positions, Triangle* triangles,
                                    int32_t triangle_count) {
  if (!positions || !triangles || triangle_count < 1) return 0;
  int64_t flips = 0;
  for (int32_t t = 0; t < triangle_count; ++t) {
    Triangle& tri = triangles[t];
    const Vec3f& p0 = positions[tri[0]];
    const Vec3f& p1 = positions[tri[1]];
    const Vec3f& p2 = positions[tri[2]];
    // Each partial sum rounded to single precision, in this order.
    float s = p0.x * p1.y;
    s = s - p1.x * p0.y;
    s = s + p1.x * p2.y;
    s = s - p2.x * p1.y;
    s = s + p2.x * p0.y;
    s = s - p0.x * p2.y;
    const float area = 0.5f * s;
    if (area < 0.0f) {
      std::swap(tri.v[0], tri.v[2]);
      ++flips;
    }
  }
  return flips;
}

int64_t FlipTrianglesAgainstVertexNormals(int iterations, const Vec3f* positions,
                                          Vec3f* face_normals, Vec3f* vertex_normals,
                                          Triangle* triangles, int32_t vertex_count,
                                          int32_t triangle_count) {
  if (!positions || !triangles || triangle_count < 1 || iterations < 1) return 0;
  if (!face_normals || !vertex_normals) return 0;
  int64_t flips = 0;
  for (int it = 0; it < iterations; ++it) {
    for (int32_t t = 0; t < triangle_count; ++t) {
      Triangle& tri = triangles[t];
      const Vec3f& n = face_normals[t];
      bool flip = false;
      for (int k = 0; k < 3; ++k) {
        const Vec3f& vn = vertex_normals[tri[k]];
        if (n.x * vn.x + n.y * vn.y + n.z * vn.z < 0.0f) {
          flip = true;
          break;
        }
      }
      if (flip) {
        std::swap(tri.v[0], tri.v[2]);
        ++flips;
      }
    }
    ComputeFaceNormals(face_normals, triangle_count, positions, triangles);
    ComputeVertexNormals(face_normals, triangles, vertex_count, triangle_count, vertex_normals);
  }
  return flips;
}

bool FlipSharedEdge(const Triangle& a, Triangle& b) {
  for (int k = 0; k < 3; ++k) {
    const int32_t from = b[k], to = b[(k + 1) % 3];
    for (int j = 0; j < 3; ++j) {
      if (a[j] == from && a[(j + 1) % 3] == to) {
        std::swap(b.v[k], b.v[(k + 1) % 3]);
        return true;
      }
    }
  }
  return false;
}

void PropagateWindingRecursive(int32_t from, int32_t to, Triangle* triangles,
                               const TriangleNeighbors* neighbors) {
  Propagate(from, to, triangles, neighbors, nullptr);
}

void PropagateWindingVisited(int32_t from, int32_t to, Triangle* triangles,
                             const TriangleNeighbors* neighbors, int32_t* visited) {
  Propagate(from, to, triangles, neighbors, visited);
}

int64_t FixTriangleEdgesWinding() {
  const int32_t count = MeshRecord.TriangleCount;
  Triangle* triangles = MeshRecord.Triangles;
  const TriangleNeighbors* neighbors = MeshRecord.TriangleNeighborTable;
  if (!triangles || !neighbors || count < 1) return 0;

  propagation_flips = 0;
  // Every step over the triangles and their neighbours in table order; false
  // when the budget stopped the flood. A step whose first flip would find no
  // edge does nothing at all, so it is not made.
  auto flood = [&](auto&& step) {
    for (int32_t i = 0; i < count; ++i) {
      // A step may turn triangle i over: its edges are read again after one.
      DirectedEdges edges = EdgesOf(triangles[i]);
      for (int k = 0; k < 3; ++k) {
        const int32_t n = neighbors[i].Neighbor[k];
        if (n < 0 || !SharesDirectedEdge(edges, triangles[n])) continue;
        step(i, n);
        if (!WindingPropagationActive) return false;
        edges = EdgesOf(triangles[i]);
      }
    }
    return true;
  };

  WindingPropagationActive = 1;
  if (flood([&](int32_t i, int32_t n) { PropagateWindingRecursive(i, n, triangles, neighbors); }))
    return propagation_flips;

  for (int pass = 0; pass < 3; ++pass) {
    int32_t* visited = ModelAllocateZeroed<int32_t>(count);
    if (!visited) return propagation_flips;
    WindingPropagationActive = 1;
    flood([&](int32_t i, int32_t n) {
      PropagateWindingVisited(i, n, triangles, neighbors, visited);
    });
    ModelFree(visited);
  }
  return propagation_flips;
}

void FixWindingToViewPointCallback() {
  const int32_t nt = MeshRecord.TriangleCount;
  const int64_t flips = OrientTrianglesTowardViewer(MeshRecord.Positions, MeshRecord.Triangles, nt);
  ComputeFaceNormals(MeshRecord.FaceNormals, nt, MeshRecord.Positions, MeshRecord.Triangles);
  if (MeshRecord.FaceNormals && MeshRecord.VertexCount > 0 && nt > 0)
    ComputeVertexNormals(MeshRecord.FaceNormals, MeshRecord.Triangles, MeshRecord.VertexCount, nt,
                         MeshRecord.VertexNormals);
  MarkTriangleTableStaleAfterFlips(flips);
  UploadNormalsAndTriangles();
}

void FixEdgesWinding3DCallback() {
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  if (!HasModelForEdgeFix()) return;
  // The normals are recomputed after the fix.
  RemoveDuplicateVertices(false);
  if (!HasModelForEdgeFix()) return;
  ProgressBegin();
  if (MeshRecord.TriangleAdjacencyStale) {
    // The border segments come with the table: the merge above may have
    // closed borders.
    RebuildBorderEdges();
    MeshRecord.TriangleAdjacencyStale = 0;
  }
  ProgressEnd();
  // Face and vertex normals in one walk over the triangles (the same values
  // as the two passes).
  auto refresh_normals = [] { ComputeFaceAndVertexNormals(); };
  int64_t flips = 0;
  try {
    flips = FixTriangleEdgesWinding();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    // The merge left the normals to this command.
    refresh_normals();
    ReportProcessingFailure(0);
    return;
  }
  MarkTriangleTableStaleAfterFlips(flips);
  refresh_normals();
  HookUploadBuffers(kBufferMesh);
}

void FixWindingByNormalsCallback() {
  const int64_t flips = FlipTrianglesAgainstVertexNormals(
      5, MeshRecord.Positions, MeshRecord.FaceNormals, MeshRecord.VertexNormals,
      MeshRecord.Triangles, MeshRecord.VertexCount, MeshRecord.TriangleCount);
  MarkTriangleTableStaleAfterFlips(flips);
  UploadNormalsAndTriangles();
}
