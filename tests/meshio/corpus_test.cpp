// Real files that nobody here wrote: the models of the Debian packages
// assimp-testmodels and libcgal-demo. Every file the readers accept must give
// the vertices, triangles and bounds that Assimp and VTK read from it; every
// broken file (the package's invalid/ folder and damaged copies of the real
// files made here) is refused with the reader's message, the previous model
// left as it was.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSimplePointsReader.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "meshio/ply_io/decimal_text.h"
#include "meshio/ply_mesh.h"
#include "meshio/stl_io.h"
#include "meshio/text_point_cloud.h"
#include "meshio_test_util.h"

namespace {

namespace fs = std::filesystem;
using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using meshio_test::TempDir;
using meshio_test::WriteFile;

const char* const kAssimpModels = "/usr/share/assimp/models";
const char* const kCgalDocs = "/usr/share/doc/libcgal-dev";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The files under the folders whose extension is one of `extensions`.
std::vector<std::string> FilesWith(const std::vector<std::string>& folders,
                                   const std::vector<std::string>& extensions) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = Lower(entry.path().extension().string());
      if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
        files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The CGAL data and examples, unpacked once for all tests.
class Corpus : public MeshioTest {
 protected:
  static void SetUpTestSuite() {
    cgal_ = new TempDir;
    const struct {
      const char* archive;
      const char* patterns;
    } kArchives[] = {{"data.tar.gz", "'*.ply' '*.stl' '*.xyz'"}, {"examples.tar.gz", "'*.pts'"}};
    for (const auto& a : kArchives) {
      const std::string tar = std::string(kCgalDocs) + "/" + a.archive;
      if (!fs::exists(tar)) continue;
      const std::string command =
          "tar xzf " + tar + " -C " + cgal_->dir() + " --wildcards " + a.patterns + " 2>/dev/null";
      if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
  }
  static void TearDownTestSuite() {
    delete cgal_;
    cgal_ = nullptr;
  }
  static std::vector<std::string> Files(const std::vector<std::string>& extensions) {
    return FilesWith({std::string(kAssimpModels) + "/PLY", std::string(kAssimpModels) + "/STL",
                      cgal_->dir()},
                     extensions);
  }
  void SetUp() override {
    MeshioTest::SetUp();
    if (!fs::is_directory(kAssimpModels) || !fs::exists(std::string(kCgalDocs) + "/data.tar.gz"))
      GTEST_SKIP() << "assimp-testmodels or libcgal-demo is not installed";
  }

  // Imports the file over a cube; a refusal must show exactly `error` and
  // leave the cube.
  bool ImportOverCube(const std::function<bool()>& import, const std::string& error) {
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    const bool ok = import();
    if (!ok) {
      EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|" + error});
      EXPECT_TRUE(Snapshot() == cube);
    } else {
      EXPECT_TRUE(dialogs->boxes.empty());
    }
    return ok;
  }

  static TempDir* cgal_;
};
TempDir* Corpus::cgal_ = nullptr;

// What a library read: points in order, and triangles counted as the readers
// here count them (a face of k >= 3 corners: its fan of k - 2).
struct LibraryMesh {
  bool read = false;
  std::vector<Vec3f> points;
  int64_t triangles = 0;
  Vec3f min, max;
};

void Bounds(LibraryMesh& m) {
  if (m.points.empty()) return;
  m.min = m.max = m.points[0];
  for (const Vec3f& p : m.points) {
    m.min = Vec3f(std::min(m.min.x, p.x), std::min(m.min.y, p.y), std::min(m.min.z, p.z));
    m.max = Vec3f(std::max(m.max.x, p.x), std::max(m.max.y, p.y), std::max(m.max.z, p.z));
  }
}

int64_t TrianglesOf(int64_t corners) { return corners >= 3 ? corners - 2 : 0; }

LibraryMesh FromPolyData(vtkPolyData* pd) {
  LibraryMesh m;
  if (!pd) return m;
  m.read = true;
  for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i) {
    double p[3];
    pd->GetPoint(i, p);
    m.points.emplace_back(float(p[0]), float(p[1]), float(p[2]));
  }
  vtkNew<vtkIdList> ids;
  pd->GetPolys()->InitTraversal();
  while (pd->GetPolys()->GetNextCell(ids)) m.triangles += TrianglesOf(ids->GetNumberOfIds());
  Bounds(m);
  return m;
}

LibraryMesh ReadWithAssimp(const std::string& path) {
  LibraryMesh m;
  const aiScene* scene = aiImportFile(path.c_str(), 0);
  if (!scene) return m;
  m.read = true;
  for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
    const aiMesh* mesh = scene->mMeshes[k];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
      m.points.emplace_back(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) m.triangles += TrianglesOf(mesh->mFaces[f].mNumIndices);
  }
  aiReleaseImport(scene);
  Bounds(m);
  return m;
}

void ExpectNear(const Vec3f& a, const Vec3f& b) {
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.y, b.y);
  EXPECT_FLOAT_EQ(a.z, b.z);
}

std::vector<Vec3f> ModelPoints() {
  return std::vector<Vec3f>(MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount);
}

TEST_F(Corpus, PlyFilesReadAsVtkAndAssimpReadThem) {
  int meshes = 0, point_clouds = 0;
  for (const std::string& path : Files({".ply"})) {
    SCOPED_TRACE(path);
    const bool ok = ImportOverCube([&] { return ImportPly(path); }, kPlyFileErrorText);
    const std::string name = fs::path(path).filename().string();
    if (name == "issue623.ply" || name == "pond.0.ply") {
      // The first declares a face list in its vertex element that its vertex
      // lines lack (VTK's reader crashes on it); the second ends 69 bytes
      // before its last vertex records end (VTK warns of the premature end).
      // A PLY file is never padded.
      EXPECT_FALSE(ok);
      continue;
    }
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    const LibraryMesh vtk = FromPolyData(reader->GetOutput());
    const LibraryMesh assimp = ReadWithAssimp(path);
    ASSERT_TRUE(vtk.read);
    ASSERT_TRUE(assimp.read);
    EXPECT_EQ(assimp.triangles, vtk.triangles);
    // Three vertices make a mesh or, without triangles, a point cloud.
    ASSERT_EQ(ok, vtk.points.size() >= 3);
    EXPECT_EQ(ModelPoints(), vtk.points);
    EXPECT_EQ(MeshRecord.TriangleCount, vtk.triangles);
    EXPECT_EQ(MeshRecord.BoundsMin, vtk.min);
    EXPECT_EQ(MeshRecord.BoundsMax, vtk.max);
    if (vtk.triangles == 0) {
      // Assimp counts the points too (its coordinates of double properties
      // are not to be trusted).
      ++point_clouds;
      EXPECT_EQ(MeshRecord.VertexCount, int64_t(assimp.points.size()));
      continue;
    }
    ++meshes;
    // Assimp's own text-to-float conversion may be a bit off in the last place.
    ExpectNear(MeshRecord.BoundsMin, assimp.min);
    ExpectNear(MeshRecord.BoundsMax, assimp.max);
    // Colours where VTK finds 8-bit ones.
    vtkDataArray* rgb = reader->GetOutput()->GetPointData()->GetScalars();
    if (rgb && rgb->GetDataType() == VTK_UNSIGNED_CHAR && rgb->GetNumberOfComponents() >= 3) {
      ASSERT_NE(MeshRecord.Colors, nullptr);
      for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
        EXPECT_EQ(MeshRecord.Colors[i].r, float(rgb->GetComponent(i, 0)) / 255.0f);
        EXPECT_EQ(MeshRecord.Colors[i].b, float(rgb->GetComponent(i, 2)) / 255.0f);
      }
    }
  }
  // Meshes and point clouds both found.
  EXPECT_GE(meshes, 5);
  EXPECT_GE(point_clouds, 5);
}

// Big-endian copies made by PCL's converter read the same as the originals.
TEST_F(Corpus, BigEndianCopiesReadTheSame) {
  if (std::system("command -v pcl_ply2ply > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "pcl_ply2ply is not installed";
  TempDir copies;
  int compared = 0;
  for (const std::string& path : Files({".ply"})) {
    if (fs::path(path).filename() == "issue623.ply") continue;
    SCOPED_TRACE(path);
    if (!ImportPly(path)) continue;
    const auto original = Snapshot();
    const std::string copy = copies.Path("be_" + fs::path(path).filename().string());
    const std::string command = "pcl_ply2ply --format=binary_big_endian '" + path + "' '" + copy +
                                "' > /dev/null 2>&1";
    (void)std::system(command.c_str());  // it reports 1 even when it succeeds
    ASSERT_GT(ReadFile(copy).size(), 0u);
    ASSERT_NE(ReadFile(copy).find("format binary_big_endian"), std::string::npos);
    ASSERT_TRUE(ImportPly(copy));
    EXPECT_TRUE(Snapshot() == original);
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

TEST_F(Corpus, StlFilesReadAsAssimpAndVtkReadThem) {
  int accepted = 0;
  for (const std::string& path : Files({".stl"})) {
    SCOPED_TRACE(path);
    const bool ok = ImportOverCube([&] { return ImportStl(path); }, kStlFileErrorText);
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.c_str());
    reader->SetMerging(0);
    reader->Update();
    const LibraryMesh vtk = FromPolyData(reader->GetOutput());
    const LibraryMesh assimp = ReadWithAssimp(path);
    ASSERT_TRUE(assimp.read);
    ASSERT_TRUE(ok);
    ++accepted;
    // Small files: no unify question, a vertex per corner.
    EXPECT_EQ(MeshRecord.TriangleCount, assimp.triangles);
    EXPECT_EQ(MeshRecord.VertexCount, int64_t(assimp.points.size()));
    EXPECT_EQ(MeshRecord.BoundsMin, assimp.min);
    EXPECT_EQ(MeshRecord.BoundsMax, assimp.max);
    EXPECT_EQ(MeshRecord.TriangleCount, vtk.triangles);
    EXPECT_EQ(ModelPoints(), vtk.points);
  }
  EXPECT_GE(accepted, 8);
}

// Lines the XYZ reader takes: 2, 3 or 7 words, all numbers.
int64_t XyzPointLines(const std::string& text, bool* all_three) {
  std::istringstream in(text);
  std::string line;
  int64_t n = 0;
  *all_three = true;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w.size() != 3) *all_three = false;
    if (w.size() != 2 && w.size() != 3 && w.size() != 7) continue;
    bool numbers = true;
    for (const std::string& s : w) {
      float v;
      numbers = numbers && decimal_text::ParseDecimalWord(s.data(), s.data() + s.size(), &v);
    }
    n += numbers;
  }
  return n;
}

TEST_F(Corpus, XyzFilesReadAsVtkReadsThem) {
  int accepted = 0, refused = 0;
  for (const std::string& path : Files({".xyz"})) {
    SCOPED_TRACE(path);
    bool all_three;
    const int64_t lines = XyzPointLines(ReadFile(path), &all_three);
    const bool ok =
        ImportOverCube([&] { return ImportTextPointCloud(path, 1, 0, 0, 0); }, kPointFileErrorText);
    // Files of six numbers per line (points with normals) have no line the
    // format takes.
    EXPECT_EQ(ok, lines > 0);
    if (!ok) {
      ++refused;
      continue;
    }
    ++accepted;
    EXPECT_EQ(MeshRecord.VertexCount, lines);
    EXPECT_EQ(MeshRecord.TriangleCount, 0);
    if (!all_three) continue;
    vtkNew<vtkSimplePointsReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    const LibraryMesh vtk = FromPolyData(reader->GetOutput());
    ASSERT_EQ(int64_t(vtk.points.size()), MeshRecord.VertexCount);
    // VTK reads doubles and rounds them to float; this reader rounds the text
    // to float directly, which may differ in the last bit.
    for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
      EXPECT_FLOAT_EQ(MeshRecord.Positions[i].x, vtk.points[i].x);
      EXPECT_FLOAT_EQ(MeshRecord.Positions[i].y, vtk.points[i].y);
      EXPECT_FLOAT_EQ(MeshRecord.Positions[i].z, vtk.points[i].z);
    }
    EXPECT_FLOAT_EQ(MeshRecord.BoundsMin.x, vtk.min.x);
    EXPECT_FLOAT_EQ(MeshRecord.BoundsMax.z, vtk.max.z);
  }
  EXPECT_GE(accepted, 5);
  EXPECT_GE(refused, 5);
}

TEST_F(Corpus, PtsWithoutVertexCountIsRefused) {
  const auto files = Files({".pts"});
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ImportOverCube([&] { return ImportTextPointCloud(path, 0, 0, 0, 1); },
                                kPointFileErrorText));
  }
}

// Damaged copies of the real files, and the package's invalid/ folder.
TEST_F(Corpus, BrokenFilesAreRefused) {
  TempDir broken;
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::vector<Case> ply_cases, stl_cases, xyz_cases;
  for (const std::string& path : FilesWith({std::string(kAssimpModels) + "/invalid"}, {".ply"}))
    ply_cases.push_back({"invalid_" + fs::path(path).filename().string(), ReadFile(path)});

  auto cut = [](const std::string& s, double fraction) {
    return s.substr(0, size_t(double(s.size()) * fraction));
  };
  for (const std::string& path : Files({".ply"})) {
    if (!ImportPly(path)) continue;
    const std::string name = fs::path(path).stem().string();
    const std::string bytes = ReadFile(path);
    const size_t header = bytes.find("end_header") + 11;
    ply_cases.push_back({name + "_half", cut(bytes, 0.5)});
    ply_cases.push_back({name + "_header_only", bytes.substr(0, header)});
    std::string not_ply = bytes;
    not_ply[0] = 'q';
    ply_cases.push_back({name + "_not_ply", not_ply});
    std::string many = bytes;
    const size_t v = many.find("element vertex ");
    many.insert(v + 15, "99");
    ply_cases.push_back({name + "_more_vertices", many});
    std::string format = bytes;
    const size_t f = format.find("format ");
    format.replace(f + 7, 3, "xyz");
    ply_cases.push_back({name + "_bad_format", format});
    const size_t last_element = bytes.rfind("\nelement ", header);
    const bool faces_last = bytes.compare(last_element, 14, "\nelement face ") == 0;
    const bool mesh = MeshRecord.TriangleCount > 0;
    if (bytes.find("format ascii") != std::string::npos && faces_last && mesh) {
      // The last face's first corner beyond the vertices.
      std::string index = bytes;
      size_t line = index.find_last_of('\n', index.size() - 2) + 1;
      const size_t first = index.find(' ', line) + 1;
      const size_t end = index.find(' ', first);
      index.replace(first, end - first, "2000000000");
      ply_cases.push_back({name + "_index", index});
      std::string nan = bytes;
      nan.replace(header, nan.find(' ', header) - header, "nan");
      ply_cases.push_back({name + "_nan", nan});
    }
  }
  for (const std::string& path : Files({".stl"})) {
    const std::string name = fs::path(path).stem().string();
    const std::string bytes = ReadFile(path);
    if (IsBinaryStl(path)) {
      std::string more = bytes;
      more[81] = char(uint8_t(more[81]) + 1);  // 256 facets more than it holds
      more[100] = char(0x80);
      stl_cases.push_back({name + "_more_facets", more});
      std::string none = bytes;
      none.replace(80, 4, std::string(4, '\0'));
      stl_cases.push_back({name + "_no_facets", none});
      std::string short_file = bytes.substr(0, bytes.size() - 25);
      short_file[100] = char(0x80);
      stl_cases.push_back({name + "_short", short_file});
    } else {
      // Cut inside a corner, right after its keyword.
      const size_t corner = bytes.find("vertex", bytes.size() / 2);
      stl_cases.push_back({name + "_cut", bytes.substr(0, corner + 7)});
      std::string nan = bytes;
      const size_t v = nan.find("vertex", nan.size() / 3) + 6;
      const size_t n = nan.find_first_not_of(" \t", v);
      nan.replace(n, nan.find_first_of(" \t", n) - n, "nan");
      stl_cases.push_back({name + "_nan", nan});
      stl_cases.push_back({name + "_no_facet", "solid\n" + bytes.substr(0, 30) + "\nendsolid\n"});
    }
  }
  for (const std::string& path : Files({".xyz"})) {
    bool all_three;
    const std::string bytes = ReadFile(path);
    if (XyzPointLines(bytes, &all_three) == 0 || !all_three) continue;
    // A fourth number on every line: no line is a point any more.
    std::string four;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) four += line + " 1\n";
    xyz_cases.push_back({fs::path(path).stem().string() + "_four", four});
  }

  auto check = [&](const std::vector<Case>& cases, const std::string& ext,
                   const std::function<bool(const std::string&)>& import, const char* error) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = broken.Path(c.name + ext);
      WriteFile(path, c.bytes);
      EXPECT_FALSE(ImportOverCube([&] { return import(path); }, error));
    }
  };
  check(ply_cases, ".ply", ImportPly, kPlyFileErrorText);
  check(stl_cases, ".stl", ImportStl, kStlFileErrorText);
  check(xyz_cases, ".xyz",
        [](const std::string& p) { return ImportTextPointCloud(p, 1, 0, 0, 0); },
        kPointFileErrorText);
  EXPECT_GE(ply_cases.size(), 20u);
  EXPECT_GE(stl_cases.size(), 20u);
}

}  // namespace
