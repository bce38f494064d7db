/*
 * Appends a chosen file's contents to the global model in MeshRecord. AppendCallback asks for a
 * file, and AppendFile picks a road from the extension table. Mesh roads call a named part reader
 * that fills a MeshPart. Object roads run named object readers that fill the global object list,
 * which is then joined into one part. Point roads read text points straight into the record.
 * MergePart grows every per-vertex and per-triangle array and offsets the new indices by the old
 * vertex count. The readers are found by the names that RegisterBuiltInAppendReaders registers.
 */
#include "meshio/append_dispatch.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <type_traits>

#include "model/busy_flags.h"
#include "model/duplicate_vertices.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "meshio/ctm_io.h"
#include "meshio/fcs_io.h"
#include "meshio/import_dispatch.h"
#include "meshio/mesh_part.h"
#include "meshio/obj_io.h"
#include "meshio/off_io.h"
#include "meshio/ply_mesh.h"
#include "meshio/state.h"
#include "meshio/assimp_io.h"
#include "meshio/stl_io.h"
#include "meshio/tds_io.h"
#include "meshio/text_point_cloud.h"
#include "meshio/vtk_import.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/paths.h"

namespace {

// Above this many facets the STL road offers to unify duplicated vertices.
constexpr int32_t kUnifyQuestionFacets = 200000;
// This colour is given to every vertex when EnsureColorArray first creates a colour array, so
// vertices that had none show grey.
const ColorRGBA kPartGrey(0.6f, 0.6f, 0.6f, 1.0f);

// Part readers return 1 when read and 0 when failed; ReadObjPart may also return 2. Refuse shows
// the message and closes the progress display, so a reader can return its result in one step.
int Refuse(const char* text) {
  platform::ShowError("Error", text);
  ProgressEnd();
  return 0;
}

// ---- the mesh road's part readers ----

int ReadPlyPart(const std::string& path, MeshPart& part) {
  int32_t n = 0, m = 0;
  int colour_flag = 0;
  // The file is refused only when both counts are short. Example: n=2, m=0 is refused, while
  // n=100, m=0 passes as points only.
  if (!CountPlyTriangles(path, &n, &m, &colour_flag) || (n < 3 && m < 1))
    return Refuse(kAppendDataErrorText);
  part.Create(n, m);
  Triangle* triangles = part.Triangles;
  // The triangle pointer goes through a local and is stored back afterwards; capacity and count
  // are in/out values. Colours are requested only when the file flags them.
  int32_t capacity = m, count = 0;
  const bool ok = ReadPlyMesh(path, part.Positions, colour_flag ? part.Colors : nullptr,
                              colour_flag, triangles, n, &capacity, &count);
  part.Triangles = triangles;
  if (!ok) return Refuse(kFileDataErrorText);
  part.TriangleCount = count;
  part.FileColors = colour_flag != 0;
  return 1;
}

int ReadFcsPart(const std::string& path, MeshPart& part) {
  int32_t n = 0, m = 0;
  if (!ReadFcsCounts(path, &n, &m) || (n < 3 && m < 1)) return Refuse(kFileDataErrorText);
  part.Create(n, m);
  if (!ReadFcsMesh(m, part.Triangles, path, n, part.Positions)) return Refuse(kFileDataErrorText);
  return 1;
}

int ReadStlPart(const std::string& path, MeshPart& part) {
  const StlEncoding encoding = ProbeStl(path);
  if (encoding == StlEncoding::kCannotOpen) {
    ProgressEnd();  // the probe's box has said it
    return 0;
  }
  const bool binary = encoding == StlEncoding::kBinary;
  const StlCounts counts = binary ? CountBinaryStl(path) : CountAsciiStl(path);
  if (counts.VertexCount < 1 || counts.FacetCount < 1) return Refuse(kFileDataErrorText);
  const int32_t facets = counts.FacetCount;
  // The normals buffer serves only the read and is freed right after. The soup size is computed in
  // 64 bits, so large facet counts do not overflow int.
  Vec3f* normals = ModelAllocateZeroed<Vec3f>(counts.VertexCount);
  CheckAllocationOrExit0(normals);
  float* soup = ModelAllocateZeroed<float>(int64_t(kSoupFloatsPerTriangle) * facets);
  if (!soup) ExitOutOfMemory();
  if (binary)
    ReadBinaryStl(normals, soup, path, counts.VertexCount);
  else
    ReadAsciiStl(normals, soup, path, counts.VertexCount);
  ModelFree(normals);
  // A single out-of-range float refuses the whole file.
  for (int64_t k = 0; k < int64_t(kSoupFloatsPerTriangle) * facets; ++k)
    if (!CoordinateInRange(soup[k])) {
      ModelFree(soup);
      return Refuse(kFileDataErrorText);
    }
  // Each facet starts with three vertices of its own: 1000 facets give 3000 vertices.
  part.Create(3 * facets, facets);
  SoupToIndexedMesh(part.Positions, part.Triangles, soup, facets);
  ModelFree(soup);
  // Only files above the threshold are asked; smaller ones keep their duplicates. The merge writes
  // in place into the part's own arrays. Example: 300000 facets give 900000 vertices, and merging
  // to 150000 sets RemovedVertexCount to 750000.
  if (facets > kUnifyQuestionFacets &&
      platform::AskYesNo("Warning", "Do you want to unify duplicated vertices?")) {
    int32_t nv = 0, nt = 0;
    if (!MergeDuplicatePoints(part.Positions, part.VertexCount, nullptr, part.Triangles,
                              part.TriangleCount, part.Positions, nullptr, part.Triangles, nv, nt))
      return 0;
    RemovedVertexCount = part.VertexCount - nv;
    part.VertexCount = nv;
    part.TriangleCount = nt;
  }
  return 1;
}

int ReadObjPart(const std::string& path, MeshPart& part) {
  ObjMesh mesh;
  const int r = ReadObjMesh(path, &mesh);
  // Returning 2 makes AppendMesh hand the file to the Assimp object road.
  if (r == kObjMaterialLibrary) return 2;
  if (r != kObjRead || (mesh.VertexCount < 3 && mesh.TriangleCount < 1))
    return Refuse(kAppendDataErrorText);
  part.Create(mesh.VertexCount, mesh.TriangleCount);
  std::memcpy(part.Positions, mesh.Positions, sizeof(Vec3f) * size_t(mesh.VertexCount));
  std::memcpy(part.Triangles, mesh.Triangles, sizeof(Triangle) * size_t(mesh.TriangleCount));
  // Texture coordinates are copied only when the OBJ supplies them.
  if (mesh.TexCoords)
    std::memcpy(part.TexCoords, mesh.TexCoords, sizeof(TexCoord) * size_t(mesh.VertexCount));
  return 1;
}

int ReadOffPart(const std::string& path, MeshPart& part) {
  const OffCounts counts = ReadOffCounts(path);
  if (counts.VertexCount < 3 || counts.PolygonCount < 1) return Refuse(kAppendDataErrorText);
  part.Create(counts.VertexCount, counts.PolygonCount);
  int code;
  int32_t polygons = 0;
  if (OffHasColors(path)) {
    code = ReadColoredOff(path, counts, part.Positions, part.Triangles, part.Colors, &polygons);
    part.FileColors = true;
  } else {
    code = ReadOff(path, counts, part.Positions, part.Triangles, &polygons);
  }
  if (code != kOffDone || polygons < 1) return Refuse(kAppendDataErrorText);
  part.TriangleCount = polygons;  // a file that ends early adds what it holds
  return 1;
}

int ReadCtmPart(const std::string& path, MeshPart& part) {
  Vec3f* positions;
  Triangle* triangles;
  int32_t n, m;
  // A point-only CTM is refused with a message; any other failure returns 0 without one. The
  // reader's buffers are copied and then freed here.
  const int r = ReadCtmMesh(path, &positions, &n, &triangles, &m);
  if (r == kCtmPointCloud) return Refuse(kFileDataErrorText);
  if (r != kCtmRead) return 0;
  part.Create(n, m);
  std::memcpy(part.Positions, positions, sizeof(Vec3f) * size_t(n));
  std::memcpy(part.Triangles, triangles, sizeof(Triangle) * size_t(m));
  ModelFree(positions);
  ModelFree(triangles);
  return 1;
}

int ReadVtkPart(const std::string& path, MeshPart& part) {
  // Polygons and strips arrive triangulated, so every triangle slot is filled.
  LegacyVtkTriangles read;
  if (!ReadLegacyVtkTriangles(path, &read)) return Refuse(kFileDataErrorText);
  vtkPolyData* poly = read.poly;
  // The reader yields either a vtkPolyData or plain arrays, and the counts come from whichever is
  // present.
  const int64_t n = poly ? poly->GetNumberOfPoints() : read.vertex_count;
  const int64_t m = poly ? poly->GetNumberOfPolys() : read.triangle_count;
  // Example: n=1, m=0 fails both tests. Counts beyond int32 are refused before the narrowing
  // casts.
  if ((n < 2 && m < 1) || n < 1 || n > INT32_MAX || m > INT32_MAX)
    return Refuse(kFileDataErrorText);
  part.Create(int32_t(n), int32_t(m));
  if (!poly) {
    std::memcpy(part.Positions, read.positions, sizeof(Vec3f) * size_t(n));
    std::memcpy(part.Triangles, read.triangles, sizeof(Triangle) * size_t(m));
    return 1;
  }
  // A negative result returns 0 with no message. The stored count may be lower than m.
  const int32_t written = MeshFromPolyData(poly, nullptr, part.Positions, part.Triangles);
  if (written < 0) return 0;
  part.TriangleCount = written;
  return 1;
}

// ---- merging ----

// Every part index within the part's own vertices.
bool PartIndicesValid(const MeshPart& part) {
  // The unsigned compare also catches negative indices: -1 becomes 4294967295, which is at least
  // n.
  const uint32_t n = uint32_t(part.VertexCount);
  for (int32_t t = 0; t < part.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k)
      if (uint32_t(part.Triangles[t][k]) >= n) return false;
  return true;
}

bool MergePart(MeshPart& part) {
  // A point-only import takes no merge, and RemovedVertexCount is cleared.
  if (PointOnlyImport) {
    RemovedVertexCount = 0;
    return false;
  }
  if (!PartIndicesValid(part)) return false;
  const int32_t V = MeshRecord.VertexCount, T = MeshRecord.TriangleCount;
  const int32_t n = part.VertexCount, m = part.TriangleCount;
  // The sums are taken in 64 bits to catch overflow before any array grows.
  if (int64_t(V) + n > INT32_MAX || int64_t(T) + m > INT32_MAX) return false;
  ResizeMeshVertexArrays(V, V + n);
  ResizeMeshTriangleArrays(T, T + m);
  // A model that lacked one of the mesh arrays (a point cloud made without
  // triangles) gets it now.
  auto ensure = [](auto*& array, int64_t count, int site) {
    if (array) return;
    using Element = std::remove_reference_t<decltype(*array)>;
    array = ModelAllocateZeroed<Element>(count);
    if (!array) ExitOutOfMemory(site);
  };
  // The lambda takes the pointer by reference, so the new array lands in MeshRecord. The third
  // argument is the site passed to ExitOutOfMemory.
  ensure(MeshRecord.Positions, int64_t(V) + n, 0);
  ensure(MeshRecord.VertexNormals, int64_t(V) + n, 0);
  ensure(MeshRecord.Triangles, int64_t(T) + m, 1);
  ensure(MeshRecord.FaceNormals, int64_t(T) + m, 0);

  // Colours and texture coordinates are copied only into arrays the model already has; otherwise
  // the part's are dropped. This is why callers run EnsureColorArray first when a file brings its
  // own colours.
  if (MeshRecord.Colors)
    std::memcpy(MeshRecord.Colors + V, part.Colors, sizeof(ColorRGBA) * size_t(n));
  if (MeshRecord.TexCoords)
    std::memcpy(MeshRecord.TexCoords + V, part.TexCoords, sizeof(TexCoord) * size_t(n));
  if (MeshRecord.GeneratedTexCoords)
    for (int32_t i = 0; i < n; ++i)
      MeshRecord.GeneratedTexCoords[V + i] = Vec3f(part.TexCoords[i].u, part.TexCoords[i].v, 0.0f);
  std::memcpy(MeshRecord.Positions + V, part.Positions, sizeof(Vec3f) * size_t(n));
  // Example: with V=100, part triangle (0,1,2) becomes (100,101,102).
  for (int32_t t = 0; t < m; ++t) {
    const Triangle& s = part.Triangles[t];
    MeshRecord.Triangles[T + t] = Triangle(s[0] + V, s[1] + V, s[2] + V);
  }
  // The counts rise only after every array holds the new data.
  MeshRecord.VertexCount = V + n;
  MeshRecord.TriangleCount = T + m;
  part.Release();
  return true;
}

bool AppendMesh(const AppendRoad& road, const std::string& path);

// The object road: the first reader that reads the file fills the object
// list; the records are joined into one part and merged.
bool AppendObjects(const std::vector<const char*>& readers, const std::string& path) {
  // MeshObjectCount is set from this value plus the list size at the end, whatever the reader left
  // in it.
  const int32_t before = MeshObjectCount;
  bool read = false;
  // The first reader that succeeds wins, so the order of the list decides it, for example in the
  // three VRML readers.
  for (const char* name : readers) {
    const ObjectReader* reader = FindObjectReader(name);
    if (reader && (*reader)(path)) {
      read = true;
      break;
    }
  }
  if (!read || !MeshObjectList || MeshObjectListSize < 1) return false;
  int64_t n = 0, m = 0;
  bool valid = true;
  for (int32_t r = 0; r < MeshObjectListSize; ++r) {
    const MeshObject& o = MeshObjectList[r];
    // A bad record marks the list invalid, but summing continues; the totals are checked in 64
    // bits afterwards.
    if (o.VertexCount < 0 || o.TriangleCount < 0 || (o.VertexCount > 0 && !o.Vertices) ||
        (o.TriangleCount > 0 && !o.Triangles))
      valid = false;
    for (int32_t t = 0; valid && t < o.TriangleCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (uint32_t(o.Triangles[t][k]) >= uint32_t(o.VertexCount)) valid = false;
    n += o.VertexCount;
    m += o.TriangleCount;
  }
  // A file that no reader read returns before this and skips ReleaseSpareImportArrays.
  if (!valid || n < 1 || n > INT32_MAX || m > INT32_MAX) {
    ReleaseSpareImportArrays();
    return false;
  }
  MeshPart part;
  part.Create(int32_t(n), int32_t(m));
  int32_t v = 0, t = 0;
  for (int32_t r = 0; r < MeshObjectListSize; ++r) {
    MeshObject& o = MeshObjectList[r];
    // v is the running vertex offset. Example: when object 0 has 8 vertices, object 1's index 0
    // becomes 8.
    CopyPoints(o.VertexCount, o.Vertices, part.Positions + v);
    if (o.TexCoords) CopyUVs(part.TexCoords + v, o.VertexCount, o.TexCoords);
    for (int32_t k = 0; k < o.TriangleCount; ++k) {
      const Triangle& s = o.Triangles[k];
      part.Triangles[t + k] = Triangle(s[0] + v, s[1] + v, s[2] + v);
    }
    // An object without a colour of its own gets a random one.
    if (o.Color.r < 0.0f && o.Color.g < 0.0f && o.Color.b < 0.0f) {
      const float red = RandomUnitFloat(), green = RandomUnitFloat(), blue = RandomUnitFloat();
      o.Color = ColorRGBA(red, green, blue, 1.0f);
    }
    for (int32_t i = 0; i < o.VertexCount; ++i)
      part.Colors[v + i] = ColorRGBA(o.Color.r, o.Color.g, o.Color.b, 1.0f);
    v += o.VertexCount;
    t += o.TriangleCount;
  }
  // The colour array must exist before MergePart, which copies colours only into an existing
  // array; the model's earlier vertices become grey.
  EnsureColorArray();
  ReleaseSpareImportArrays();
  MeshObjectCount = before + MeshObjectListSize;
  return MergePart(part);
}

bool AppendMesh(const AppendRoad& road, const std::string& path) {
  // Only the first reader name of a mesh road is used.
  const PartReader* reader = FindPartReader(road.readers.front());
  if (!reader) return false;
  MeshPart part;
  const int r = (*reader)(path, part);
  if (r == 2) return AppendObjects({kObjectReaderAssimp}, path);
  if (r != 1) return false;
  if (part.FileColors) EnsureColorArray();
  return MergePart(part);
}

// m is a row-major 4x4 matrix, and only its first 12 values are used, with the translation in 3, 7
// and 11. Example: identity with m[3]=10 moves (1,2,3) to (11,2,3).
void ApplyRowTransform(const float* m, Vec3f* points, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f p = points[i];
    points[i] = Vec3f(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                      m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                      m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
  }
}

// The point road: a text point file added to a point cloud.
bool AppendPoints(PointFormat format, const std::string& path) {
  // Points append only to a model without triangles.
  if (MeshRecord.TriangleCount != 0) return false;
  int32_t c = 0;
  switch (format) {
    case PointFormat::kPcloud:
      c = ReadPcloudHeader(path);
      break;
    case PointFormat::kXyz:
      c = CountTextPoints(path, 1, 0);
      break;
    case PointFormat::kAsc:
      c = CountTextPoints(path, 0, 1);
      break;
    case PointFormat::kPts:
      c = ReadPtsVertexCount(path);
      break;
    case PointFormat::kNone:
      break;
  }
  if (c < 1) {
    ProgressEnd();
    return false;
  }
  Vec3f* points = ModelAllocateZeroed<Vec3f>(c);
  CheckAllocationOrExit0(points);
  ColorRGBA* colors = nullptr;
  if (format == PointFormat::kXyz) {
    // Only XYZ files carry colours; they start opaque black.
    colors = ModelAllocateFilled(c, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    CheckAllocationOrExit2(colors);
  }
  // A body shorter than its count adds the points it holds.
  switch (format) {
    case PointFormat::kPcloud:
      c = ReadPcloudPoints(path, c, points);
      break;
    case PointFormat::kXyz:
      c = ReadTextPoints(points, colors, path, c, 1, 0);
      break;
    case PointFormat::kAsc:
      c = ReadTextPoints(points, nullptr, path, c, 0, 1);
      break;
    case PointFormat::kPts: {
      float m[16];
      // The reader fills the 16-value matrix and lowers c to the points actually read; on failure
      // the points are freed.
      if (!ReadPtsFile(m, path, points, c, &c)) {
        ModelFree(points);
        return false;
      }
      ApplyRowTransform(m, points, c);
      break;
    }
    case PointFormat::kNone:
      break;
  }
  // A stored transform may still make points out of range.
  int32_t kept = 0;
  // The in-place compaction keeps order and keeps colours aligned with their points. Example: 5
  // points with the second out of range leaves 4.
  for (int32_t i = 0; i < c; ++i) {
    if (!PointInRange(points[i])) continue;
    points[kept] = points[i];
    if (colors) colors[kept] = colors[i];
    ++kept;
  }
  c = kept;
  if (c < 1) {
    ModelFree(points);
    ModelFree(colors);
    return false;
  }

  const int32_t V = MeshRecord.VertexCount;
  if (int64_t(V) + c > INT32_MAX) {
    ModelFree(points);
    ModelFree(colors);
    return false;
  }
  // BaseVertexCount records where the appended points begin.
  MeshRecord.BaseVertexCount = V;
  // The colours follow rules of their own; the other per-vertex arrays grow.
  ColorRGBA* model_colors = MeshRecord.Colors;
  // The colours are detached during the resize so ResizeMeshVertexArrays leaves them alone, then
  // reattached below.
  MeshRecord.Colors = nullptr;
  ResizeMeshVertexArrays(V, V + c);
  if (!MeshRecord.Positions) {
    MeshRecord.Positions = ModelAllocateZeroed<Vec3f>(int64_t(V) + c);
    if (!MeshRecord.Positions) ExitOutOfMemory(0);
  }
  std::memcpy(MeshRecord.Positions + V, points, sizeof(Vec3f) * size_t(c));
  MeshRecord.Colors = model_colors;
  // The new colour array keeps the old colours; where the model had none, the old vertices stay
  // black.
  if (colors) {
    ColorRGBA* grown = ModelAllocateFilled(int64_t(V) + c, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    if (!grown) ExitOutOfMemory(2);
    if (model_colors) std::memcpy(grown, model_colors, sizeof(ColorRGBA) * size_t(V));
    std::memcpy(grown + V, colors, sizeof(ColorRGBA) * size_t(c));
    ModelFree(MeshRecord.Colors);
    MeshRecord.Colors = grown;
  } else {
    AppendRandomPointColors(c);  // with the old vertex count
  }
  MeshRecord.VertexCount = V + c;
  ModelFree(points);
  ModelFree(colors);
  return true;
}

}  // namespace

// The table is built once, on first use. Lookups return the first road whose extension matches, so
// table order decides ties. Point roads list no readers, and object roads may list several, tried
// in order.
const std::vector<AppendRoad>& AppendRoads() {
  static const std::vector<AppendRoad> roads = {
      {{"ply"}, AppendKind::kMesh, {kPartReaderPly}},
      {{"fcs"}, AppendKind::kMesh, {kPartReaderFcs}},
      {{"stl"}, AppendKind::kMesh, {kPartReaderStl}},
      {{"obj"}, AppendKind::kMesh, {kPartReaderObj}},
      {{"off"}, AppendKind::kMesh, {kPartReaderOff}},
      {{"ctm"}, AppendKind::kMesh, {kPartReaderCtm}},
      {{"vtk"}, AppendKind::kMesh, {kPartReaderVtk}},
      {{"3ds"}, AppendKind::kObject, {kObjectReader3ds}},
      {{"wrl"},
       AppendKind::kObject,
       {kObjectReaderVrml1, kObjectReaderSceneGraph, kObjectReaderVrml2}},
      {{"iv"}, AppendKind::kObject, {kObjectReaderInventor}},
      {{"x3d"}, AppendKind::kObject, {kObjectReaderSceneGraph}},
      {{"3d",      "uc",  "ac",      "ase",     "b3d",       "blend", "bvh",  "cob", "csm",
        "dxf",     "hmp", "irr",     "irrmesh", "lwo",       "lws",   "mot",  "lxo", "md2",
        "md3",     "md5", "md5anim", "md5mesh", "md5camera", "mdl",   "ms3d", "nff", "mesh.xml",
        "meshxml", "q3o", "q3s",     "raw",     "smd",       "ter",   "x",    "xgl", "zgl",
        "dae",     "fbx", "ifc",     "ifczip",  "prj"},
       AppendKind::kObject,
       {kObjectReaderAssimp}},
      {{"pcloud"}, AppendKind::kPoint, {}, PointFormat::kPcloud},
      {{"xyz"}, AppendKind::kPoint, {}, PointFormat::kXyz},
      {{"asc"}, AppendKind::kPoint, {}, PointFormat::kAsc},
      {{"pts"}, AppendKind::kPoint, {}, PointFormat::kPts},
  };
  return roads;
}

const AppendRoad* FindAppendRoad(const std::string& path) {
  for (const AppendRoad& road : AppendRoads())
    for (const char* ext : road.extensions)
      if (HasExtension(path, ext)) return &road;
  return nullptr;
}

// An exception from any road is printed to stdout and reported, and the append then returns false.
bool AppendFile(const std::string& path) {
  const AppendRoad* road = FindAppendRoad(path);
  if (!road) return false;
  try {
    switch (road->kind) {
      case AppendKind::kMesh:
        return AppendMesh(*road, path);
      case AppendKind::kObject:
        return AppendObjects(road->readers, path);
      case AppendKind::kPoint:
        return AppendPoints(road->point, path);
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
  }
  return false;
}

// Nothing happens if colours already exist or the model is empty. Otherwise every vertex gets
// kPartGrey and the colour buffer is uploaded through the hook.
void EnsureColorArray() {
  if (MeshRecord.Colors || MeshRecord.VertexCount < 1) return;
  MeshRecord.Colors = ModelAllocateFilled(MeshRecord.VertexCount, kPartGrey);
  if (!MeshRecord.Colors) ExitOutOfMemory(2);
  HookUploadBuffers(kBufferColors);
}

void AppendCallback() {
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  if (MeshRecord.VertexCount == 0) {
    platform::ShowMessage(platform::BoxIcon::Information, "Error", kNoModelToAppendText);
    return;
  }
  ResetFileDialog();
  FileDialogRecord.Filter = AppendFilter();
  FileDialogRecord.Title = kAppendChooserTitle;
  if (!ShowOpenFileDialog()) return;
  const std::string path = FileDialogRecord.Path;
  // The busy flag is set and events are pumped before the read, so the interface shows the busy
  // state first.
  BusyFlags.ReadingFiles = 1;
  if (MeshioGuiHooks.process_events) MeshioGuiHooks.process_events();
  ModelLoaded = 0;
  ProgressBegin();
  if (AppendFile(path)) {
    RefreshAfterAppend();
    // Models over a million triangles get the shader suggestion.
    if (MeshRecord.TriangleCount > 1000000) SuggestShaders();
  } else {
    // Any false result shows this error, including after a reader's own message.
    platform::ShowError("Error", kUnsupportedFileText);
  }
  // ProgressEnd runs here on every path, and ModelLoaded and the busy flag are restored.
  ProgressEnd();
  ModelLoaded = 1;
  BusyFlags.ReadingFiles = 0;
}

// This must run before AppendFile, whose roads look the readers up by these names.
void RegisterBuiltInAppendReaders() {
  SetPartReader(kPartReaderPly, ReadPlyPart);
  SetPartReader(kPartReaderFcs, ReadFcsPart);
  SetPartReader(kPartReaderStl, ReadStlPart);
  SetPartReader(kPartReaderObj, ReadObjPart);
  SetPartReader(kPartReaderOff, ReadOffPart);
  SetPartReader(kPartReaderCtm, ReadCtmPart);
  SetPartReader(kPartReaderVtk, ReadVtkPart);
  SetObjectReader(kObjectReader3ds, Load3dsObjects);
  SetObjectReader(kObjectReaderAssimp,
                  [](const std::string& p) { return LoadWithAssimp(p, nullptr, nullptr); });
}
