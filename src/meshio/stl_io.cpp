#include "meshio/stl_io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/ply_io/decimal_text.h"
#include "meshio/state.h"
#include "meshio/vertex_merge.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace {

constexpr int64_t kHeaderBytes = 84;
constexpr int64_t kRecordBytes = 50;
// Above this many triangles the import offers to unify duplicated vertices.
constexpr int32_t kUnifyQuestionTriangles = 200000;

const char* const kProbeOpenError = "Error encountered while importing *.stl file.";
const char* const kAsciiOpenError = "Error encountered while importing ascii *.stl file.";
const char* const kBinaryOpenError = "Error encountered while importing binary *.stl file.";

constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

uint32_t LoadU32LE(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// n little-endian floats.
void LoadFloatsLE(const unsigned char* p, float* out, int n) {
  if (!kHostBigEndian) {
    std::memcpy(out, p, sizeof(float) * size_t(n));
    return;
  }
  for (int k = 0; k < n; ++k) {
    uint32_t u = LoadU32LE(p + 4 * k);
    std::memcpy(out + k, &u, 4);
  }
}

bool AllInRange(const float* v, int n) {
  for (int k = 0; k < n; ++k)
    if (!CoordinateInRange(v[k])) return false;
  return true;
}

// The facet count at offset 80; 0 when the file is shorter.
int32_t ReadFacetCount(FileInput& in) {
  unsigned char head[kHeaderBytes];
  if (in.Read(head, sizeof head) != sizeof head) return 0;
  return static_cast<int32_t>(LoadU32LE(head + 80));
}

// Delivers the binary records after the header to sink(f, record) with the
// record's twelve floats (normal, three corners), in order. Stops at the end
// of the file or when the sink returns false. Returns the records delivered.
template <class Sink>
int64_t ReadBinaryRecords(FileInput& in, int64_t count, Sink&& sink) {
  float record[12];
  int64_t f = 0;
  while (f < count) {
    if (!in.Ensure(size_t(kRecordBytes))) break;
    const int64_t n = std::min<int64_t>(count - f, int64_t(in.Available()) / kRecordBytes);
    const unsigned char* p = in.Data();
    for (int64_t k = 0; k < n; ++k, ++f) {
      LoadFloatsLE(p + k * kRecordBytes, record, 12);
      if (!sink(f, record)) {
        in.Advance(size_t(k * kRecordBytes));
        return f;
      }
    }
    in.Advance(size_t(n * kRecordBytes));
  }
  return f;
}

// ASCII facets as a stream of blank-separated tokens; line breaks carry no
// meaning and keywords are never compared. A facet is: two tokens and three
// numbers (the head), two tokens, three times one token and three numbers,
// two tokens.
class AsciiFacetReader {
 public:
  // Skips the first line (the "solid" line).
  explicit AsciiFacetReader(FileInput& in) : in_(in) { in_.SkipLine(); }

  // 1: a facet (normal[3], corners[9]); 0: the end of the file; -1: a corner
  // without its three numbers.
  int Next(float* normal, float* corners) {
    // The head is looked for token by token, so that text between facets
    // (such as the "endsolid" and "solid" lines of a file with several
    // solids) is passed over whatever its number of words.
    Token ring[5];
    int have = 0;
    for (;;) {
      if (have == 5) {
        if (ring[2].number && ring[3].number && ring[4].number) break;
        std::copy(ring + 1, ring + 5, ring);
        have = 4;
      }
      if (!Read(&ring[have])) return 0;
      ++have;
    }
    normal[0] = ring[2].value;
    normal[1] = ring[3].value;
    normal[2] = ring[4].value;
    in_.SkipToken();
    in_.SkipToken();
    for (int c = 0; c < 3; ++c) {
      in_.SkipToken();
      for (int k = 0; k < 3; ++k) {
        Token t;
        if (!Read(&t) || !t.number) return -1;
        corners[3 * c + k] = t.value;
      }
    }
    in_.SkipToken();
    in_.SkipToken();
    return 1;
  }

 private:
  struct Token {
    bool number = false;
    float value = 0.0f;
  };

  bool Read(Token* t) {
    const char *b, *e;
    if (!in_.PeekToken(&b, &e)) return false;
    t->number = decimal_text::ParseDecimalWord(b, e, &t->value);
    in_.Advance(size_t(e - b));
    return true;
  }

  FileInput& in_;
};

[[noreturn]] void ExitOutOfMemoryTitledError() { ExitOutOfMemory(); }

bool FailImport() {
  platform::ShowError("Error", kStlFileErrorText);
  ProgressEnd();
  return false;
}

// The mesh of one STL file read into fresh arrays: a vertex per corner, or,
// with unify, the coincident corners merged (vertices numbered in the order
// they are first met, triangles that lose a corner to the merge dropped).
struct StlMesh {
  Vec3f* positions = nullptr;
  Triangle* triangles = nullptr;
  int32_t vertex_count = 0;
  int32_t triangle_count = 0;

  void Release() {
    ModelFree(positions);
    ModelFree(triangles);
  }
};

// Writes each facet's corners into the mesh arrays.
class MeshSink {
 public:
  MeshSink(StlMesh& mesh, int32_t facets, bool unify)
      : mesh_(mesh),
        ticker_(3.0f * float(facets)),
        merger_(unify ? new CoincidentPointMerger(mesh.positions, 3 * int64_t(facets),
                                                  facets / 2 + 1)
                      : nullptr) {}
  ~MeshSink() { delete merger_; }

  // False for a corner that is not a finite number.
  bool Add(int64_t f, const float* corners) {
    if (!AllInRange(corners, 9)) return false;
    const Vec3f a(corners[0], corners[1], corners[2]);
    const Vec3f b(corners[3], corners[4], corners[5]);
    const Vec3f c(corners[6], corners[7], corners[8]);
    if (merger_) {
      const int32_t i = merger_->Insert(a), j = merger_->Insert(b), k = merger_->Insert(c);
      if (i < 0 || j < 0 || k < 0) return false;
      // A triangle that lost a corner would be a line or a point: dropped.
      if (i != j && j != k && i != k) mesh_.triangles[mesh_.triangle_count++] = Triangle(i, j, k);
    } else {
      const int32_t v = int32_t(3 * f);
      mesh_.positions[v] = a;
      mesh_.positions[v + 1] = b;
      mesh_.positions[v + 2] = c;
      mesh_.triangles[f] = Triangle(v, v + 1, v + 2);
      mesh_.triangle_count = int32_t(f + 1);
    }
    ticker_.Tick(3 * (f + 1));
    return true;
  }

  int32_t VertexCount(int32_t facets) const {
    return merger_ ? merger_->UniqueCount() : 3 * facets;
  }

 private:
  StlMesh& mesh_;
  ProgressTicker ticker_;
  CoincidentPointMerger* merger_;
};

// Reads the whole file into `mesh`; false for a file that does not hold
// exactly `facets` complete facets of finite numbers.
bool ReadStlMesh(const std::string& path, bool binary, int32_t facets, bool unify, StlMesh* mesh) {
  FileInput in;
  if (!in.Open(path)) {
    platform::ShowError("Error", binary ? kBinaryOpenError : kAsciiOpenError);
    return false;
  }
  mesh->positions = ModelAllocateUninitialized<Vec3f>(3 * int64_t(facets));
  if (!mesh->positions) ExitOutOfMemoryTitledError();
  mesh->triangles = ModelAllocateUninitialized<Triangle>(facets);
  if (!mesh->triangles) ExitOutOfMemory(1);

  MeshSink sink(*mesh, facets, unify);
  bool ok;
  if (binary) {
    ok = ReadFacetCount(in) == facets &&
         ReadBinaryRecords(in, facets, [&](int64_t f, const float* record) {
           return sink.Add(f, record + 3);
         }) == facets;
  } else {
    AsciiFacetReader reader(in);
    float normal[3], corners[9];
    int64_t f = 0;
    int r;
    ok = true;
    while ((r = reader.Next(normal, corners)) == 1) {
      if (f >= facets || !sink.Add(f, corners)) {
        ok = false;
        break;
      }
      ++f;
    }
    ok = ok && r == 0 && f == facets;
  }
  if (!ok) {
    mesh->Release();
    return false;
  }
  mesh->vertex_count = sink.VertexCount(facets);
  if (unify) {
    mesh->positions = ShrinkAllocation(mesh->positions, mesh->vertex_count);
    mesh->triangles = ShrinkAllocation(mesh->triangles, mesh->triangle_count);
  }
  return true;
}

}  // namespace

void ExitOutOfMemory() {
  platform::ShowError("Error", kOutOfMemoryText);
  platform::SleepMilliseconds(1000);
  ShutDownApplication(1);
}

StlEncoding ProbeStl(const std::string& path) {
  FileInput in;
  if (!in.Open(path)) {
    platform::ShowError("Error", kProbeOpenError);
    return StlEncoding::kCannotOpen;
  }
  const int64_t size = in.Size();
  const int32_t count = ReadFacetCount(in);
  if (size >= kHeaderBytes && size == kHeaderBytes + kRecordBytes * int64_t(count))
    return StlEncoding::kBinary;
  unsigned char probe[128];
  const size_t n = in.Read(probe, sizeof probe);
  for (size_t i = 0; i < n; ++i)
    if (probe[i] > 127) return StlEncoding::kBinary;
  return StlEncoding::kAscii;
}

bool IsBinaryStl(const std::string& path) { return ProbeStl(path) == StlEncoding::kBinary; }

StlCounts CountBinaryStl(const std::string& path) {
  ProgressBegin();
  FileInput in;
  if (!in.Open(path)) {
    platform::ShowError("Error", kBinaryOpenError);
    return {};
  }
  const int64_t count = ReadFacetCount(in);
  // A count the file cannot hold is refused before anyone allocates for it.
  if (count <= 0 || kHeaderBytes + kRecordBytes * count > in.Size() || 3 * count > INT32_MAX)
    return {};
  return {int32_t(3 * count), int32_t(count)};
}

StlCounts CountAsciiStl(const std::string& path) {
  ProgressBegin();
  FileInput in;
  if (!in.Open(path)) {
    platform::ShowError("Error", kAsciiOpenError);
    return {};
  }
  AsciiFacetReader reader(in);
  float normal[3], corners[9];
  int64_t facets = 0;
  int r;
  while ((r = reader.Next(normal, corners)) == 1) ++facets;
  if (r < 0 || facets == 0 || 3 * facets > INT32_MAX) return {};
  return {int32_t(3 * facets), int32_t(facets)};
}

int ReadBinaryStl(Vec3f* facet_normals, float* soup, const std::string& path,
                  int32_t expected_vertices) {
  FileInput in;
  if (!in.Open(path)) {
    platform::ShowError("Error", kBinaryOpenError);
    return 0;
  }
  const int64_t count = std::max<int32_t>(ReadFacetCount(in), 0);
  const int64_t room = std::max<int32_t>(expected_vertices, 0) / 3;
  const int64_t stored = std::min(count, room);
  ProgressTicker ticker(3.0f * float(count));
  const int64_t read = ReadBinaryRecords(in, stored, [&](int64_t f, const float* record) {
    facet_normals[f] = Vec3f(record[0], record[1], record[2]);
    std::memcpy(soup + kSoupFloatsPerTriangle * f, record + 3, sizeof(float) * 9);
    ticker.Tick(3 * (f + 1));
    return true;
  });
  // Records missing from a short file are all-zero facets.
  for (int64_t f = read; f < stored; ++f) {
    facet_normals[f] = Vec3f();
    std::memset(soup + kSoupFloatsPerTriangle * f, 0, sizeof(float) * 9);
    ticker.Tick(3 * (f + 1));
  }
  return 1;
}

int ReadAsciiStl(Vec3f* facet_normals, float* soup, const std::string& path,
                 int32_t expected_vertices) {
  FileInput in;
  if (!in.Open(path)) {
    platform::ShowError("Error", kAsciiOpenError);
    return 0;
  }
  const int64_t room = std::max<int32_t>(expected_vertices, 0) / 3;
  ProgressTicker ticker{float(expected_vertices)};
  AsciiFacetReader reader(in);
  float normal[3], corners[9];
  int64_t f = 0;
  int r;
  while (f < room && (r = reader.Next(normal, corners)) == 1) {
    facet_normals[f] = Vec3f(normal[0], normal[1], normal[2]);
    std::memcpy(soup + kSoupFloatsPerTriangle * f, corners, sizeof corners);
    ++f;
    ticker.Tick(3 * f);
  }
  if (f < room && r < 0) return 0;
  ProgressEnd();
  return int(3 * f);
}

bool ImportStl(const std::string& path) {
  const StlEncoding encoding = ProbeStl(path);
  // A file that cannot be opened has had its one box.
  if (encoding == StlEncoding::kCannotOpen) {
    ProgressEnd();
    return false;
  }
  const bool binary = encoding == StlEncoding::kBinary;
  const StlCounts counts = binary ? CountBinaryStl(path) : CountAsciiStl(path);
  if (counts.VertexCount <= 0 || counts.FacetCount <= 0) return FailImport();
  const int32_t facets = counts.FacetCount;

  bool unify = false;
  if (facets > kUnifyQuestionTriangles)
    unify = platform::AskYesNo("Warning", "Do you want to unify duplicated vertices?");

  StlMesh mesh;
  if (!ReadStlMesh(path, binary, facets, unify, &mesh)) return FailImport();
  // The merge keeps its result only when it leaves a mesh (two points and a
  // triangle); otherwise every corner keeps a vertex of its own.
  if (unify && (mesh.vertex_count < 2 || mesh.triangle_count < 1)) {
    mesh.Release();
    mesh = StlMesh();
    if (!ReadStlMesh(path, binary, facets, false, &mesh)) return FailImport();
  }

  ResetSystem(true);
  InstallImportedMesh(mesh.positions, mesh.vertex_count, mesh.triangles, mesh.triangle_count,
                      nullptr);
  if (unify) RemovedVertexCount = counts.VertexCount - mesh.vertex_count;
  RefreshImportedMesh();
  ProgressEnd();
  return true;
}

bool WriteStl(const std::string& path, int32_t triangle_count, const Vec3f* positions,
              const Triangle* triangles, const Vec3f* face_normals) {
  if (!positions || !triangles || !face_normals || triangle_count <= 0) return false;
  const bool binary = platform::AskYesNo("Warning", "Binary = Yes       -      ASCII = No");
  FileOutput out;
  if (!out.Create(path)) return false;
  if (binary) {
    char header[80] = "DefaultSTL";
    out.Bytes(header, sizeof header).Int32LE(triangle_count);
    for (int32_t t = 0; t < triangle_count; ++t) {
      const Vec3f& n = face_normals[t];
      out.Float32LE(n.x).Float32LE(n.y).Float32LE(n.z);
      for (int k = 0; k < 3; ++k) {
        const Vec3f& v = positions[triangles[t][k]];
        out.Float32LE(v.x).Float32LE(v.y).Float32LE(v.z);
      }
      out.Uint16LE(0);
    }
  } else {
    out.Text("solid\n");
    for (int32_t t = 0; t < triangle_count; ++t) {
      const Vec3f& n = face_normals[t];
      out.Text("  facet normal ").Scientific13(n.x).Char(' ').Scientific13(n.y).Char(' ');
      out.Scientific13(n.z).Text("\n    outer loop\n");
      for (int k = 0; k < 3; ++k) {
        const Vec3f& v = positions[triangles[t][k]];
        out.Text("      vertex  ").Scientific13(v.x).Char(' ').Scientific13(v.y).Char(' ');
        out.Scientific13(v.z).Char('\n');
      }
      out.Text("    endloop\n  endfacet\n");
    }
    out.Text("endsolid\n");
  }
  return out.Finish();
}
