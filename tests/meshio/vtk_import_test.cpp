// VTK legacy poly data and DICOM series: the model against VTK's own reading
// of the same files (the reader plus its triangle filter; the DICOM pipeline
// alone), the threshold prompt, and damaged files refused with the model kept.
#include "meshio/vtk_import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkContourFilter.h>
#include <vtkDICOMImageReader.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkStringArray.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "meshio/append_dispatch.h"
#include "meshio/import_dispatch.h"
#include "meshio/library_reader.h"
#include "meshio/mesh_part.h"
#include "meshio/state.h"
#include "meshio_test_util.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "platform/paths.h"

namespace {

using meshio_test::MeshioTest;
using meshio_test::Snapshot;

const char* const kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A quad, a triangle and a strip of four points over eight points, with
// "Colors" of three float components.
vtkSmartPointer<vtkPolyData> MixedCells(bool colours) {
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  for (int i = 0; i < 8; ++i) points->InsertNextPoint(i % 2, i / 2, 0.25 * i);
  poly->SetPoints(points);
  vtkNew<vtkCellArray> polys, strips;
  const vtkIdType quad[] = {0, 1, 3, 2}, tri[] = {2, 3, 5};
  polys->InsertNextCell(4, quad);
  polys->InsertNextCell(3, tri);
  const vtkIdType strip[] = {4, 5, 6, 7};
  strips->InsertNextCell(4, strip);
  poly->SetPolys(polys);
  poly->SetStrips(strips);
  if (colours) {
    vtkNew<vtkFloatArray> c;
    c->SetName("Colors");
    c->SetNumberOfComponents(3);
    for (int i = 0; i < 8; ++i) c->InsertNextTuple3(i / 8.0, 0.5, 1.0);
    poly->GetPointData()->AddArray(c);
  }
  return poly;
}

// VTK's writer on the file; version 0 keeps the writer's own. Its result.
int WritePolyFile(vtkPolyData* poly, const std::string& path, bool binary, int version = 0) {
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(poly);
  writer->SetFileName(path.c_str());
  if (version != 0) writer->SetFileVersion(version);
  if (binary) writer->SetFileTypeToBinary();
  return writer->Write();
}

std::string WritePoly(vtkPolyData* poly, const std::string& path, bool binary) {
  WritePolyFile(poly, path, binary);
  return path;
}

// VTK's own reading: the reader, then the triangle filter.
vtkSmartPointer<vtkPolyData> VtkReference(const std::string& path) {
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(reader->GetOutputPort());
  triangles->PassVertsOff();
  triangles->PassLinesOff();
  triangles->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(triangles->GetOutput());
  return out;
}

void ExpectModelEquals(vtkPolyData* reference) {
  ASSERT_EQ(MeshRecord.VertexCount, reference->GetNumberOfPoints());
  ASSERT_EQ(MeshRecord.TriangleCount, reference->GetNumberOfPolys());
  // The model is moved to its barycentre: positions compare relative to
  // point 0.
  double p0[3];
  reference->GetPoint(0, p0);
  for (vtkIdType i = 0; i < reference->GetNumberOfPoints(); i += 7) {
    double p[3];
    reference->GetPoint(i, p);
    const Vec3f d = MeshRecord.Positions[i] - MeshRecord.Positions[0];
    EXPECT_NEAR(d.x, p[0] - p0[0], 1e-5);
    EXPECT_NEAR(d.y, p[1] - p0[1], 1e-5);
    EXPECT_NEAR(d.z, p[2] - p0[2], 1e-5);
  }
  vtkCellArray* polys = reference->GetPolys();
  vtkIdType npts;
  const vtkIdType* ids;
  int t = 0;
  for (polys->InitTraversal(); polys->GetNextCell(npts, ids); ++t) {
    ASSERT_EQ(npts, 3);
    EXPECT_EQ(MeshRecord.Triangles[t], Triangle(int32_t(ids[0]), int32_t(ids[1]), int32_t(ids[2])));
  }
}

class VtkImport : public MeshioTest {
 protected:
  // The damaged slice `name` of `source` alone in a folder (the reader takes
  // the whole folder): refused with the threshold message, `model` kept.
  void ExpectSliceRefused(const std::string& source, const char* name,
                          const meshio_test::ModelSnapshot& model) {
    SCOPED_TRACE(name);
    const std::string folder = dir_.Path(std::string("damaged-") + name);
    ASSERT_EQ(Shell("mkdir -p '" + folder + "' && cp '" + source + "/" + name + "' '" + folder + "/'"), 0);
    dialogs->Clear();
    dialogs->prompt_answers.push_back(std::string("128"));
    EXPECT_FALSE(ImportDicomIsoSurface(folder + "/" + name));
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|" + std::string(kDicomNoTriangleText)});
    EXPECT_TRUE(Snapshot() == model);
  }
};

TEST_F(VtkImport, PolygonsAndStripsAreTriangulatedLikeVtk) {
  for (const auto& [name, binary, colours] :
       std::vector<std::tuple<std::string, bool, bool>>{
           {"ascii.vtk", false, false}, {"binary.vtk", true, false}, {"colours.vtk", false, true}}) {
    SCOPED_TRACE(name);
    const std::string path = WritePoly(MixedCells(colours), dir_.Path(name), binary);
    ASSERT_TRUE(ImportVtkPolyData(path));
    EXPECT_TRUE(dialogs->boxes.empty());
    vtkSmartPointer<vtkPolyData> reference = VtkReference(path);
    ASSERT_EQ(reference->GetNumberOfPolys(), 5) << "2 from the quad, 1, 2 from the strip";
    ExpectModelEquals(reference);
    for (int t = 0; t < MeshRecord.TriangleCount; ++t)
      EXPECT_FALSE(MeshRecord.Triangles[t] == Triangle(0, 0, 0));
    if (colours) {
      ASSERT_NE(MeshRecord.Colors, nullptr);
      EXPECT_FLOAT_EQ(MeshRecord.Colors[4].r, 0.5f);
      EXPECT_EQ(ColorsShown, 1);
    } else {
      EXPECT_EQ(MeshRecord.Colors, nullptr);
    }
    // Always moved to the barycentre.
    EXPECT_NEAR(MeshRecord.Positions[0].z + MeshRecord.Positions[7].z, 0.0f, 1e-5f);
  }
}

// What VTK writes around the cells (a field of numbers and of strings before
// the points, component names and information keys as METADATA blocks after
// the points and the colours, both file versions, ASCII and binary) reads as
// VTK reads it: the walk of the cell sections follows the file to the end.
TEST_F(VtkImport, FieldsMetadataAndBothFileVersionsReadLikeVtk) {
  for (const int version : {42, 51}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " ascii"));
      // Made anew each time: the importer's release-data flag lets a
      // pipeline release the data it read.
      vtkSmartPointer<vtkPolyData> poly = MixedCells(true);
      poly->GetPointData()->GetArray("Colors")->SetComponentName(0, "red");
      // The points' names and their cached norm range (an information key).
      poly->GetPoints()->GetData()->SetComponentName(2, "height");
      poly->GetPoints()->GetData()->GetRange(-1);
      vtkNew<vtkIntArray> counts;
      counts->SetName("Counts");
      counts->InsertNextValue(7);
      counts->InsertNextValue(-3);
      poly->GetFieldData()->AddArray(counts);
      vtkNew<vtkStringArray> names;
      names->SetName("Names");
      names->InsertNextValue("a quad");
      names->InsertNextValue("POLYGONS 9 9");
      poly->GetFieldData()->AddArray(names);
      const std::string path = dir_.Path("fields.vtk");
      ASSERT_EQ(WritePolyFile(poly, path, binary, version), 1);
      std::ifstream written(path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(written)), {});
      const size_t points = text.find("POINTS");
      ASSERT_NE(text.find("COMPONENT_NAMES", points), std::string::npos);
      ASSERT_NE(text.find("INFORMATION", points), std::string::npos);
      ASSERT_LT(text.find("INFORMATION", points), text.find("POLYGONS", points));
      ASSERT_TRUE(ImportVtkPolyData(path));
      EXPECT_TRUE(dialogs->boxes.empty());
      vtkSmartPointer<vtkPolyData> reference = VtkReference(path);
      ASSERT_EQ(reference->GetNumberOfPolys(), 5);
      ExpectModelEquals(reference);
      ASSERT_NE(MeshRecord.Colors, nullptr);
    }
  }
}

// Random points (single or double precision), triangles (some with a
// repeated corner), strips of one to seven points, vertices and lines.
vtkSmartPointer<vtkPolyData> RandomTrianglesAndStrips(std::mt19937_64& random, bool doubles) {
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  if (doubles) points->SetDataTypeToDouble();
  constexpr int kPoints = 60;
  // Numbers of every digit the writer gives (the model's comparison below
  // is to 1e-5, after its move to the barycentre).
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
  for (int i = 0; i < kPoints; ++i)
    points->InsertNextPoint(coordinate(random), coordinate(random) * 1e-3,
                            coordinate(random) * 1e-7);
  poly->SetPoints(points);
  auto id = [&] { return vtkIdType(random() % kPoints); };
  vtkNew<vtkCellArray> verts, lines, polys, strips;
  for (int c = 0; c < 40; ++c) {
    const vtkIdType a = id(), tri[] = {a, c % 5 ? id() : a, id()};
    polys->InsertNextCell(3, tri);
  }
  for (int c = 0; c < 12; ++c) {
    vtkIdType strip[7];
    const int n = 1 + int(random() % 7);
    for (int k = 0; k < n; ++k) strip[k] = id();
    strips->InsertNextCell(n, strip);
  }
  const vtkIdType vert[] = {id()}, line[] = {id(), id(), id()};
  verts->InsertNextCell(1, vert);
  lines->InsertNextCell(3, line);
  poly->SetVerts(verts);
  poly->SetLines(lines);
  poly->SetPolys(polys);
  poly->SetStrips(strips);
  return poly;
}

// The points of the file as VTK's reader holds them, as the model's floats.
std::vector<float> ReferenceCoordinates(vtkPolyData* reference) {
  std::vector<float> out;
  for (vtkIdType i = 0; i < reference->GetNumberOfPoints(); ++i) {
    double p[3];
    reference->GetPoint(i, p);
    for (double v : p) out.push_back(float(v));
  }
  return out;
}

// Files of points, triangles and strips are read in the count check's one
// pass, without VTK's reader: every file version, ASCII and binary, single
// and double precision give VTK's points bit for bit and the triangles its
// triangle filter makes (the polygons', then each strip's in turn), through
// the import and the append roads.
TEST_F(VtkImport, TrianglesAndStripsReadInOnePassEqualVtk) {
  std::mt19937_64 random(11);
  RegisterBuiltInAppendReaders();
  const PartReader* part_reader = FindPartReader(kPartReaderVtk);
  ASSERT_NE(part_reader, nullptr);
  for (const int version : {42, 51}) {
    for (const bool binary : {false, true}) {
      for (const bool doubles : {false, true}) {
        SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " ascii") +
                     (doubles ? " double" : " float"));
        vtkSmartPointer<vtkPolyData> poly = RandomTrianglesAndStrips(random, doubles);
        const std::string path = dir_.Path("mixed.vtk");
        ASSERT_EQ(WritePolyFile(poly, path, binary, version), 1);
        vtkSmartPointer<vtkPolyData> reference = VtkReference(path);

        LegacyVtkTriangles read;
        ASSERT_TRUE(ReadLegacyVtkTriangles(path, &read));
        EXPECT_EQ(read.poly, nullptr) << "read by VTK's reader, not in the one pass";
        ASSERT_EQ(read.vertex_count, reference->GetNumberOfPoints());
        const std::vector<float> coordinates = ReferenceCoordinates(reference);
        EXPECT_EQ(
            std::memcmp(read.positions, coordinates.data(), sizeof(float) * coordinates.size()), 0);
        ASSERT_EQ(read.triangle_count, reference->GetNumberOfPolys());
        vtkIdType npts;
        const vtkIdType* ids;
        std::vector<Triangle> expected;
        vtkCellArray* triangles = reference->GetPolys();
        for (triangles->InitTraversal(); triangles->GetNextCell(npts, ids);)
          expected.emplace_back(int32_t(ids[0]), int32_t(ids[1]), int32_t(ids[2]));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.triangles));

        ASSERT_TRUE(ImportVtkPolyData(path));
        EXPECT_TRUE(dialogs->boxes.empty());
        ExpectModelEquals(reference);
        EXPECT_EQ(MeshRecord.Colors, nullptr);
        MeshPart part;
        ASSERT_EQ((*part_reader)(path, part), 1);
        ASSERT_EQ(part.TriangleCount, read.triangle_count);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), part.Triangles));
      }
    }
  }
}

// Number words that round hard (halfway between two floats, more digits
// than a double holds, subnormals with and without an exponent, numbers
// beyond the float range for double points): the one pass rounds each as
// VTK's reader does, bit for bit.
TEST_F(VtkImport, NumberWordsRoundAsVtkReadsThem) {
  std::mt19937_64 random(3);
  std::vector<std::string> words;
  char text[128];
  for (int i = 0; i < 6000; ++i) {
    const double u = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
    switch (i % 6) {
      case 0: {
        const float a = float(u * 1000.0), b = std::nextafter(a, 2000.0f);
        std::snprintf(text, sizeof text, "%.30g", (double(a) + double(b)) / 2);
        break;
      }
      case 1:
        std::snprintf(text, sizeof text, "%.25f", u * 100.0);
        break;
      case 2:
        std::snprintf(text, sizeof text, "%.60f", std::ldexp(u, -(int(random() % 40) + 110)));
        break;
      case 3:
        std::snprintf(text, sizeof text, "%.4e", std::ldexp(u, -(int(random() % 60) + 110)));
        break;
      case 4:
        std::snprintf(text, sizeof text, "%+.9g", u * std::pow(10.0, int(random() % 60) - 30));
        break;
      default:
        std::snprintf(text, sizeof text, "%.17g", u * 1e4);
        break;
    }
    words.push_back(text);
  }
  for (const bool doubles : {false, true}) {
    SCOPED_TRACE(doubles ? "double" : "float");
    auto file_ending_with = [&](const std::string& last_point) {
      std::string file = "# vtk DataFile Version 3.0\nwords\nASCII\nDATASET POLYDATA\nPOINTS " +
                         std::to_string(words.size() / 3 + 1) +
                         (doubles ? " double\n" : " float\n");
      for (size_t i = 0; i < words.size(); ++i) file += words[i] + (i % 3 == 2 ? "\n" : " ");
      return file + last_point + "\n";
    };
    if (doubles) {
      // A double beyond the model's coordinate range: refused.
      LegacyVtkTriangles read;
      EXPECT_FALSE(
          ReadLegacyVtkTriangles(WriteTestFile(file_ending_with("1e200 0 0"), "far.vtk"), &read));
    }
    // Double subnormals become signed float zeros.
    const std::string path =
        WriteTestFile(file_ending_with(doubles ? "-3e-310 0 1e-320" : "0 0 0"), "words.vtk");
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    const std::vector<float> expected = ReferenceCoordinates(reader->GetOutput());
    ASSERT_EQ(expected.size(), words.size() + 3);
    LegacyVtkTriangles read;
    ASSERT_TRUE(ReadLegacyVtkTriangles(path, &read));
    ASSERT_EQ(read.poly, nullptr);
    ASSERT_EQ(size_t(read.vertex_count) * 3, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Vec3f& p = read.positions[i / 3];
      const float ours = i % 3 == 0 ? p.x : i % 3 == 1 ? p.y : p.z;
      ASSERT_EQ(std::memcmp(&ours, &expected[i], sizeof(float)), 0)
          << (i < words.size() ? words[i] : "last point") << ": " << ours << " vs " << expected[i];
    }
  }
}

// A file with point data goes to VTK's reader (its colours are taken).
TEST_F(VtkImport, FilesWithPointDataAreReadByVtk) {
  const std::string path = WritePoly(MixedCells(true), dir_.Path("colours.vtk"), false);
  LegacyVtkTriangles read;
  ASSERT_TRUE(ReadLegacyVtkTriangles(path, &read));
  ASSERT_NE(read.poly, nullptr);
  EXPECT_EQ(HasColorArray(read.poly), 1);
}

TEST_F(VtkImport, PointsOnlyFileIsAPointModel) {
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  for (int i = 0; i < 3; ++i) points->InsertNextPoint(i, 2 * i, 0);
  poly->SetPoints(points);
  ASSERT_TRUE(ImportVtkPolyData(WritePoly(poly, dir_.Path("points.vtk"), false)));
  EXPECT_EQ(MeshRecord.VertexCount, 3);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
}

TEST_F(VtkImport, OtherDataSetsAndDamagedFilesAreRefusedWithTheModelKept) {
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  const std::string header = "# vtk DataFile Version 3.0\nx\nASCII\n";
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           // As meshio writes a triangle grid.
           {"unstructured grid",
            header + "DATASET UNSTRUCTURED_GRID\nPOINTS 3 double\n0 0 0\n1 0 0\n0 1 0\n"
                     "CELLS 1 4\n3 0 1 2\nCELL_TYPES 1\n5\n"},
           {"index past the points",
            header + "DATASET POLYDATA\nPOINTS 4 float\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                     "POLYGONS 1 5\n4 0 1 2 9\n"},
           {"cells before the points, an index past them",
            header +
                "DATASET POLYDATA\nPOLYGONS 1 4\n3 0 1 7\nPOINTS 3 float\n0 0 0\n1 0 0\n0 1 0\n"},
           {"points given again, fewer than the cells use",
            header + "DATASET POLYDATA\nPOINTS 4 float\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                     "POLYGONS 1 4\n3 0 1 3\nPOINTS 3 float\n0 0 0\n1 0 0\n0 1 0\n"},
           {"strip past the points", header +
                                         "DATASET POLYDATA\nPOINTS 3 float\n0 0 0\n1 0 0\n0 1 0\n"
                                         "TRIANGLE_STRIPS 1 5\n4 0 1 2 3\n"},
           {"counts above the data", header + "DATASET POLYDATA\nPOINTS 900000000 float\n0 0 0\n"},
           {"one point", header + "DATASET POLYDATA\nPOINTS 1 float\n0 0 0\n"},
           {"a coordinate beyond the model's range",
            header + "DATASET POLYDATA\nPOINTS 3 float\n0 0 0\n1 0 3e38\n0 1 0\n"
                     "POLYGONS 1 4\n3 0 1 2\n"},
           {"a word in the points that is not a number",
            header + "DATASET POLYDATA\nPOINTS 3 float\n0 0 0\n1 0 nan\n0 1 0\n"
                     "POLYGONS 1 4\n3 0 1 2\n"},
           {"a triangle list cut short",
            header + "DATASET POLYDATA\nPOINTS 3 float\n0 0 0\n1 0 0\n0 1 0\n"
                     "POLYGONS 2 8\n3 0 1 2\n3 0 1\n"},
           {"not a VTK file", "solid x\nendsolid x\n"}}) {
    SCOPED_TRACE(name);
    dialogs->Clear();
    EXPECT_FALSE(ImportVtkPolyData(WriteTestFile(text, "bad.vtk")));
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|" + std::string(kFileDataErrorText)});
    EXPECT_TRUE(Snapshot() == cube);
  }
}

TEST_F(VtkImport, AppendedQuadsAreTriangulatedToo) {
  const std::string path = WriteTestFile(
      "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
      "0 0 0\n1 0 0\n1 1 0\n0 1 0\nPOLYGONS 1 5\n4 0 1 2 3\n",
      "quad.vtk");
  RegisterBuiltInAppendReaders();
  const PartReader* reader = FindPartReader(kPartReaderVtk);
  ASSERT_NE(reader, nullptr);
  MeshPart part;
  ASSERT_EQ((*reader)(path, part), 1);
  ASSERT_EQ(part.TriangleCount, 2);
  // Two proper triangles that together use the quad's four corners.
  int used[4] = {0, 0, 0, 0};
  for (int t = 0; t < 2; ++t) {
    const Triangle& tri = part.Triangles[t];
    EXPECT_TRUE(tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]);
    for (int k = 0; k < 3; ++k) ++used[tri[k]];
  }
  for (int u : used) EXPECT_GT(u, 0);
}

TEST(DicomThreshold, AnswersGiveTheThreshold) {
  testing_support::ScopedScriptedDialogs dialogs;
  struct Case {
    const char* answer;
    float threshold;
    bool message;
  };
  for (const Case& c : {Case{"500", 500.0f, false}, Case{"10000.5", 10000.5f, false},
                        Case{"10001", 128.0f, false}, Case{"20000", 128.0f, false},
                        Case{"", 0.0f, false}, Case{"abc", 128.0f, true}, Case{"-5", 128.0f, true}}) {
    SCOPED_TRACE(c.answer);
    dialogs->Clear();
    EXPECT_EQ(DicomThresholdFromAnswer(c.answer), c.threshold);
    EXPECT_EQ(dialogs->boxes.size(), c.message ? 1u : 0u);
  }
}

// Series written by pydicom; skipped where Debian's python3 lacks it.
class DicomImport : public VtkImport {
 protected:
  void SetUp() override {
    VtkImport::SetUp();
    if (Shell("/usr/bin/python3 -c 'import pydicom, numpy' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-pydicom is not installed";
  }
  // The two-ball series, written once for all tests; a path of one of its
  // files.
  static std::string TwoBalls() {
    static meshio_test::TempDir dir;
    static const std::string folder = [] {
      const std::string f = dir.Path("balls");
      EXPECT_EQ(Shell("/usr/bin/python3 '" SORVANE_MESHIO_DATA_DIR "/make_dicom_series.py' '" + f + "'"), 0);
      return f;
    }();
    return folder + "/slice000.dcm";
  }
};

TEST_F(DicomImport, LargestBallAtTheThresholdEqualsTheVtkPipeline) {
  const std::string path = TwoBalls();
  dialogs->prompt_answers.push_back(std::string("500"));
  ASSERT_TRUE(ImportDicomIsoSurface(path));
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, kDicomThresholdPrompt);
  EXPECT_EQ(dialogs->boxes[0].default_value, "128.0");

  vtkNew<vtkDICOMImageReader> reader;
  reader->SetDirectoryName(PathDirectory(path).c_str());
  vtkNew<vtkContourFilter> contour;
  contour->SetInputConnection(reader->GetOutputPort());
  contour->SetValue(0, 500.0);
  vtkNew<vtkPolyDataConnectivityFilter> largest;
  largest->SetInputConnection(contour->GetOutputPort());
  largest->SetExtractionModeToLargestRegion();
  // The points of the dropped ball removed (unused points only: none merged).
  vtkNew<vtkCleanPolyData> used;
  used->SetInputConnection(largest->GetOutputPort());
  used->PointMergingOff();
  used->Update();
  vtkPolyData* reference = used->GetOutput();
  ASSERT_GT(reference->GetNumberOfPolys(), 100);
  ExpectModelEquals(reference);
  // The larger ball (radius 10) is the one kept: about 20 across.
  EXPECT_NEAR(MeshRecord.BoundsMax.x - MeshRecord.BoundsMin.x, 20.0f, 1.5f);
}

// Through the import road, as File > Import runs it: the prompt's answers
// that give the default threshold still load the series.
TEST_F(DicomImport, ThroughTheImportRoad) {
  RegisterBuiltInImportReaders();
  const std::string path = TwoBalls();
  for (const char* answer : {"10001", "abc"}) {
    SCOPED_TRACE(answer);
    ResetSystem(true);
    dialogs->Clear();
    dialogs->prompt_answers.push_back(std::string(answer));
    ASSERT_EQ(ImportFile(path, 1), 1);
    EXPECT_GT(MeshRecord.TriangleCount, 100);
    EXPECT_EQ(PointOnlyImport, 0);
    const bool typed_wrong = std::string(answer) == "abc";
    EXPECT_EQ(dialogs->MessageLog().size(), typed_wrong ? 1u : 0u);
  }
}

// One series by a bare name (started in its folder), relative names and its
// absolute path: each name's folder is taken against the working folder, and
// the series loads alike (a bare name's empty folder once crashed the
// reader).
TEST_F(DicomImport, ASeriesLoadsAlikeByABareARelativeAndAnAbsoluteName) {
  const std::string path = TwoBalls();
  const std::string folder = PathDirectory(path);
  const std::string parent = PathDirectory(folder.substr(0, folder.size() - 1));
  char kept[4096];
  ASSERT_NE(getcwd(kept, sizeof kept), nullptr);
  struct Name {
    std::string working_folder, name;
  };
  const Name names[] = {{"/", path},
                        {folder, "slice000.dcm"},
                        {folder, "./slice000.dcm"},
                        {parent, "balls/slice000.dcm"},
                        {folder, "../balls/slice000.dcm"}};
  std::optional<meshio_test::ModelSnapshot> absolute;
  for (const Name& n : names) {
    SCOPED_TRACE(n.working_folder + " : " + n.name);
    ResetSystem(true);
    dialogs->Clear();
    dialogs->prompt_answers.push_back(std::string("500"));
    ASSERT_EQ(chdir(n.working_folder.c_str()), 0);
    const bool loaded = ImportDicomIsoSurface(n.name);
    ASSERT_EQ(chdir(kept), 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{});
    EXPECT_GT(MeshRecord.TriangleCount, 100);
    std::printf("%s in %s: %d vertices, %d triangles\n", n.name.c_str(),
                n.working_folder.c_str(), MeshRecord.VertexCount, MeshRecord.TriangleCount);
    if (!absolute)
      absolute = Snapshot();
    else
      EXPECT_TRUE(Snapshot() == *absolute) << MeshRecord.VertexCount << " vertices, not "
                                            << absolute->vertex_count;
  }
}

// The reader program handed an empty folder name answers "no surface"
// instead of passing it to the library (whose reader crashed on it).
TEST(DicomReader, AnEmptyFolderNameIsNoSeries) {
  LibraryReader reader;
  ASSERT_TRUE(reader.Start(kReaderRoadDicom, {"", "500"}));
  ASSERT_TRUE(reader.AwaitAnswer()) << "the reader ended without an answer";
  int32_t answer = -1;
  ASSERT_TRUE(reader.Read(&answer));
  EXPECT_EQ(answer, 1);  // no triangle
}

TEST_F(DicomImport, TooHighAThresholdOrACancelKeepsTheModel) {
  const std::string path = TwoBalls();
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  dialogs->prompt_answers.push_back(std::string("5000"));
  EXPECT_FALSE(ImportDicomIsoSurface(path));
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|" + std::string(kDicomNoTriangleText)});
  dialogs->Clear();
  dialogs->prompt_answers.push_back(std::nullopt);
  EXPECT_FALSE(ImportDicomIsoSurface(path));
  EXPECT_TRUE(dialogs->MessageLog().empty());
  EXPECT_TRUE(Snapshot() == cube);
}

// A series one slice of which differs from the others in size, pixel
// spacing or pixel type (VTK's reader takes the first slice's for all of
// them: a smaller slice beside larger ones was read past its end) is refused
// with its own box before VTK reads it, and the model is kept.
TEST_F(DicomImport, SeriesOfMixedSlicesIsRefusedWithTheModelKept) {
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  for (const char* odd : {"size", "spacing", "type"}) {
    SCOPED_TRACE(odd);
    const std::string folder = dir_.Path(std::string("mixed-") + odd);
    ASSERT_EQ(Shell("/usr/bin/python3 '" SORVANE_MESHIO_DATA_DIR "/make_dicom_series.py' '" +
                    folder + "' " + odd),
              0);
    dialogs->Clear();
    dialogs->prompt_answers.push_back(std::string("500"));
    EXPECT_FALSE(ImportDicomIsoSurface(folder + "/slice000.dcm"));
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|" + std::string(kDicomMixedSeriesText)});
    EXPECT_TRUE(Snapshot() == cube);
  }
}

TEST_F(DicomImport, PydicomCtSeriesLoadsAndItsDamagedFilesKeepTheModel) {
  const std::string ct2 = std::string(kPydicomFiles) + "/dicomdirtests/77654033/CT2/17106";
  if (!std::ifstream(ct2).good()) GTEST_SKIP() << "pydicom's test files are not installed";
  dialogs->prompt_answers.push_back(std::string("128"));
  ASSERT_TRUE(ImportDicomIsoSurface(ct2));
  EXPECT_GT(MeshRecord.TriangleCount, 0);

  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  for (const char* damaged : {"MR_truncated.dcm", "rtplan_truncated.dcm"})
    ExpectSliceRefused(kPydicomFiles, damaged, cube);
}

// A slice whose header holds an empty value (or one whose implicit length is
// negative as the parser's signed length) that VTK's DICOM parser reads
// without looking at its length (it was handed a null value and crashed),
// or whose pixel element is shorter than a slice in a file long enough (the
// reader copied a slice from the element's buffer), or an element claiming
// more bytes than the file holds (the parser allocated up to 2 GB for each,
// for seconds): refused before the
// parser reads it, with the model kept. Each file alone in its folder, as
// the reader takes the whole folder.
TEST_F(VtkImport, DicomSlicesWithEmptyValuesTheParserReadsAreRefused) {
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  for (const char* damaged : {"transfer_syntax_empty.dcm", "slice_thickness_empty.dcm",
                              "rows_empty.dcm", "rescale_slope_empty.dcm",
                              "bits_allocated_length_negative.dcm",
                              "rescale_slope_empty_after_negative_length.dcm",
                              "pixel_element_shorter_than_slice.dcm",
                              "element_value_past_file_end.dcm"})
    ExpectSliceRefused(SORVANE_FUZZ_DIR "/regressions/dcm", damaged, cube);
}

}  // namespace
