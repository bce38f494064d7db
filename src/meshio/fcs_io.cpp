/*
 * Reads and writes the FCS text mesh. Import makes two passes over the file. ReadFcsCounts finds
 * both counts and checks them against the file's size, then buffers are allocated and ReadFcsMesh
 * reads and checks every vertex and face. Only after both succeed is the model reset and the mesh
 * installed, so a bad file leaves the current model as it was. ImportFcs opens the progress bar
 * and closes it on each return, failures through FailImport.
 */
#include "meshio/fcs_io.h"

#include <cmath>

#include "model/geometry.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/text_scan.h"
#include "platform/dialogs.h"

namespace {

// These are the eleven lines WriteFcs writes: three text lines, four matrix rows, two count lines
// and two colour flags.
constexpr int kHeaderLines = 11;
// A longer header line is skipped in 70-character pieces, each piece counting as one of the
// eleven.
constexpr size_t kHeaderLineLimit = 70;

// Each triple of the body takes at least "0 0 0" and a separator.
bool CountsFitFile(int64_t vertices, int64_t faces, int64_t file_size) {
  // The counts are int64, so the product cannot overflow. Example: 100 vertices and 50 faces need
  // 6 * 150 = 900 bytes, so a file of 899 bytes passes; the +1 allows the last triple's missing
  // separator.
  return vertices >= 0 && faces >= 0 && 6 * (vertices + faces) <= file_size + 1;
}

// Closes the progress bar opened by ImportFcs and returns false, so callers can return it
// directly.
bool FailImport() {
  platform::ShowError("Error", kFcsFileErrorText);
  ProgressEnd();
  return false;
}

// A face number truncated toward zero, as an index below vertex_count.
bool FaceIndex(float value, int32_t vertex_count, int32_t* index) {
  // NaN and infinity are refused before the cast, which is undefined for them. With 3 vertices,
  // 2.9 gives 2 and -0.5 gives 0 (trunc gives -0.0, which is not below 0.0), while 3.0 is refused.
  if (!std::isfinite(value)) return false;
  const double t = std::trunc(double(value));
  if (t < 0.0 || t >= double(vertex_count)) return false;
  *index = int32_t(t);
  return true;
}

}  // namespace

bool ReadFcsCounts(const std::string& path, int32_t* vertex_count, int32_t* face_count) {
  *vertex_count = 0;
  *face_count = 0;
  FileInput in;
  if (!in.Open(path)) return false;
  const char *b, *e;
  int32_t vertices = 0, faces = 0;
  // A later vertices line overwrites an earlier one. The faces line ends the search, so a vertices
  // line after it is never seen.
  while (in.ReadLine(&b, &e)) {
    int32_t n;
    if (text_scan::MatchWordsThenInt(b, e, {"Number", "of", "Vertices", ":"}, &n)) {
      vertices = n;
    } else if (text_scan::MatchWordsThenInt(b, e, {"Number", "of", "Faces", ":"}, &n)) {
      faces = n;
      break;
    }
  }
  // Size() is 0 for a file that is not regular, so such a file passes only with both counts 0.
  if (!CountsFitFile(vertices, faces, in.Size())) return false;
  *vertex_count = vertices;
  *face_count = faces;
  return true;
}

bool ReadFcsMesh(int32_t triangle_count, Triangle* triangles, const std::string& path,
                 int32_t vertex_count, Vec3f* positions) {
  FileInput in;
  if (!in.Open(path)) return false;
  if (vertex_count < 0 || triangle_count < 0) return false;
  if ((vertex_count > 0 && !positions) || (triangle_count > 0 && !triangles)) return false;
  // Faces need vertices to refer to.
  if (triangle_count > 0 && vertex_count == 0) return false;
  // A false from SkipLine at the end of the file is ignored; the loop then reads nothing and the
  // final count check refuses the file.
  for (int line = 0; line < kHeaderLines; ++line) in.SkipLine(kHeaderLineLimit);
  const int64_t total = int64_t(vertex_count) + triangle_count;
  ProgressTicker ticker{float(total)};
  int64_t i = 0;
  float v[3];
  // Reading stops at the end of the file or at a token that does not start with a number; a
  // partial last triple is dropped.
  while (in.ReadFloat(&v[0]) && in.ReadFloat(&v[1]) && in.ReadFloat(&v[2])) {
    if (i < vertex_count) {
      if (!PointInRange(Vec3f(v[0], v[1], v[2]))) return false;
      positions[i] = Vec3f(v[0], v[1], v[2]);
    } else if (i < total) {
      Triangle& t = triangles[i - vertex_count];
      for (int k = 0; k < 3; ++k)
        if (!FaceIndex(v[k], vertex_count, &t[k])) return false;
    }
    // Triples past the total are counted but never stored.
    ++i;
    ticker.Tick(i);
  }
  // A file that ends before its last face is refused: nothing is padded.
  return i >= total;
}

bool ImportFcs(const std::string& path) {
  ProgressBegin();
  int32_t vertices = 0, faces = 0;
  if (!ReadFcsCounts(path, &vertices, &faces)) return FailImport();
  // Fewer than 3 vertices with no face is refused. With no face, 3 or more vertices make a point
  // cloud. Faces without vertices pass here and are refused by ReadFcsMesh.
  if (vertices < 3 && faces < 1) return FailImport();

  Vec3f* positions = ModelAllocateUninitialized<Vec3f>(vertices);
  CheckAllocationOrExit0(positions);
  Triangle* triangles = ModelAllocateZeroed<Triangle>(faces);
  CheckAllocationOrExit1(triangles);
  if (!ReadFcsMesh(faces, triangles, path, vertices, positions)) {
    ModelFree(positions);
    ModelFree(triangles);
    return FailImport();
  }

  // The model is reset only now, after the whole file has been read and checked.
  ResetSystem(true);
  InstallImportedMesh(positions, vertices, triangles, faces, nullptr);
  RefreshImportedMesh();
  ProgressEnd();
  return true;
}

bool WriteFcs(const std::string& path, int32_t vertex_count, int32_t triangle_count,
              const Vec3f* positions, const Triangle* triangles) {
  // An empty mesh is refused before the file is created, so no file is left behind.
  if (!positions || !triangles || triangle_count <= 0 || vertex_count < 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  out.Text("#Version 2.0\nShell type : GENERIC\nProjection Matrix\n");
  // Writes the identity matrix: 1 on the diagonal, 0 elsewhere, four numbers per line.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (c) out.Char(' ');
      out.Fixed(r == c ? 1.0f : 0.0f);
    }
    out.Char('\n');
  }
  out.Text("Number of Vertices : ").Int(vertex_count).Char('\n');
  out.Text("Number of Faces : ").Int(triangle_count).Char('\n');
  out.Text("Has Vertex Color : 0\nHas Face Color : 0\n");
  for (int32_t i = 0; i < vertex_count; ++i) {
    const Vec3f& p = positions[i];
    out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Char('\n');
  }
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    out.Int(tri[0]).Char(' ').Int(tri[1]).Char(' ').Int(tri[2]).Char('\n');
  }
  // Finish reports a failure from any earlier buffered write as well, not only from the last one.
  return out.Finish();
}
