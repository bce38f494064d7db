// The library mesh commands through the scripted dialog seam: subdivision in
// its five modes, unused-point removal, decimation, hole filling and the two
// library smoothers, each against its filter called directly.
#include <gtest/gtest.h>
#include <vtkButterflySubdivisionFilter.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkFillHolesFilter.h>
#include <vtkFloatArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkQuadricClustering.h>
#include <vtkQuadricDecimation.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkTriangleFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "model/vertex_attributes.h"
#include "reconstruction/Mesh_Subdivisions/mesh_edges.h"
#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"
#include "reconstruction/decimation.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/library_smoothing.h"
#include "reconstruction/library_subdivision.h"
#include "reconstruction/model_reduction.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::MeshData;

// What a command shows when an exception escapes a filter; the failure test expects it twice.
const std::string kFailure =
    "Memory Allocation Error - #11|Something went wrong (might be your computer RAM memory is not "
    "enough to process this operation).";
// What a command shows when it is refused while ScanningActive is set.
const std::string kRefusal = std::string("Warning|") + kStopScanningFirstText;

// The current model, colours included, as poly data; EXPECT records a failed build and still
// returns.
vtkSmartPointer<vtkPolyData> ModelPolyData() {
  vtkSmartPointer<vtkPolyData> poly;
  EXPECT_TRUE(PolyDataFromMesh(MeshRecord.Colors, poly, MeshRecord.Positions, MeshRecord.Triangles,
                               MeshRecord.VertexCount, MeshRecord.TriangleCount));
  return poly;
}

// The clean pass renumbers the points in the order the cells first use them.
vtkSmartPointer<vtkPolyData> Cleaned(vtkPolyData* input) {
  // Tolerance 0 merges only points with equal coordinates; the shallow copy keeps the output's
  // arrays alive after the filter is destroyed on return.
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(input);
  clean->SetTolerance(0);
  clean->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(clean->GetOutput());
  return out;
}

// Runs a filter once and copies its output out the same way, so a temporary filter passed in can
// be destroyed by the caller.
vtkSmartPointer<vtkPolyData> Direct(vtkPolyDataAlgorithm* filter, vtkPolyData* input) {
  filter->SetInputData(input);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(filter->GetOutput());
  return out;
}

// The model equals the poly data: points as floats, triangles in order.
void ExpectModelIs(vtkPolyData* expected) {
  // Equality is exact after the float cast and triangles are compared id by id, so both the point
  // numbering and the triangle order must be the filter's.
  ASSERT_EQ(MeshRecord.VertexCount, expected->GetNumberOfPoints());
  ASSERT_EQ(MeshRecord.TriangleCount, expected->GetNumberOfPolys());
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    double x[3];
    expected->GetPoint(v, x);
    ASSERT_EQ(MeshRecord.Positions[v].x, float(x[0])) << v;
    ASSERT_EQ(MeshRecord.Positions[v].y, float(x[1])) << v;
    ASSERT_EQ(MeshRecord.Positions[v].z, float(x[2])) << v;
  }
  vtkNew<vtkIdList> ids;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    expected->GetCellPoints(t, ids);
    ASSERT_EQ(MeshRecord.Triangles[t].v[0], ids->GetId(0)) << t;
    ASSERT_EQ(MeshRecord.Triangles[t].v[1], ids->GetId(1)) << t;
    ASSERT_EQ(MeshRecord.Triangles[t].v[2], ids->GetId(2)) << t;
  }
}

// Signed volume by the divergence theorem: each triangle adds a · (b × c) / 6, summed in double. A
// closed mesh wound outwards gives its volume, 8 for a cube 2 wide.
double Volume(const MeshData& mesh) {
  double sum = 0;
  for (const Triangle& t : mesh.triangles) {
    const Vec3f a = mesh.positions[t.v[0]], b = mesh.positions[t.v[1]], c = mesh.positions[t.v[2]];
    sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
           double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
           double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return sum / 6.0;
}

// Colours by index, r from v mod 7 and g from v mod 3, with alpha 0.25, so an alpha of 1
// afterwards was set by the command.
void PaintModel() {
  AllocateVertexColors();
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    MeshRecord.Colors[v] = {float(v % 7) / 7.0f, float(v % 3) / 3.0f, 0.5f, 0.25f};
}

// SetUp swaps the process-events hook for one that records the busy flags as a bit set each time
// it runs: 1 subdividing, 2 decimating, 4 filling holes, 8 smoothing. busy_ == {1} thus means the
// hook ran once, with only subdivision busy.
class LibraryCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Hooks().process_events;
    Hooks().process_events = [this] {
      const BusyFlagSet& f = BusyFlags;
      busy_.push_back(f.Subdividing + 2 * f.Decimating + 4 * f.FillingHoles + 8 * f.Smoothing);
    };
  }
  // Restores the hook, clears scanning, sets the decimation choice back to quadric and empties the
  // model for the next test.
  void TearDown() override {
    Hooks().process_events = saved_;
    ScanningActive = 0;
    DecimationMethodPro = DecimationMethodClustering = 0;
    DecimationMethodQuadric = 1;
    ResetSystem(true);
  }
  void Load(const MeshData& mesh) { testing_support::LoadModel(mesh); ModelLoaded = 1; }
  std::function<void()> saved_;
  std::vector<int> busy_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

// ---------------------------------------------------------------- subdivision

// The five modes: the menu command, the same filter called directly on the
// cleaned mesh, and the triangles each triangle becomes.
struct SubdivisionCase {
  const char* name;
  void (*callback)();
  std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)> direct;
  // The triangles each input triangle becomes: 4 for the three library schemes, 3 for sqrt(3), and
  // 6 for Catmull-Clark, which turns a triangle into three quads that the triangle filter splits
  // in two.
  int factor;
};

std::vector<SubdivisionCase> SubdivisionCases() {
  // Sets one level and returns the same filter, so the call can be nested inside Direct.
  auto one_level = [](auto filter) {
    filter->SetNumberOfSubdivisions(1);
    return filter;
  };
  return {
      {"Linear", LinearSubdivisionCallback,
       [=](vtkPolyData* in) {
         return Direct(one_level(vtkNew<vtkLinearSubdivisionFilter>().Get()), in);
       },
       4},
      {"Loop", LoopSubdivisionCallback,
       [=](vtkPolyData* in) {
         return Direct(one_level(vtkNew<vtkLoopSubdivisionFilter>().Get()), in);
       },
       4},
      {"Butterfly", ButterflySubdivisionCallback,
       [=](vtkPolyData* in) {
         return Direct(one_level(vtkNew<vtkButterflySubdivisionFilter>().Get()), in);
       },
       4},
      {"Sqrt3", Sqrt3SubdivisionCallback,
       [=](vtkPolyData* in) {
         return Direct(one_level(vtkNew<vtkSQ3SubdivisionFilter>().Get()), in);
       },
       3},
      {"CatmullClark", CatmullClarkSubdivisionCallback,
       [](vtkPolyData* in) {
         // The Catmull-Clark output goes through a triangle filter because the model holds only
         // triangles.
         vtkNew<vtkCatmullClarkFilter> cc;
         cc->SetInputData(in);
         vtkNew<vtkTriangleFilter> split;
         split->SetInputConnection(cc->GetOutputPort());
         split->Update();
         auto out = vtkSmartPointer<vtkPolyData>::New();
         out->ShallowCopy(split->GetOutput());
         return out;
       },
       6},
  };
}

TEST_F(LibraryCommandsTest, SubdivisionModesMatchTheFiltersCalledDirectly) {
  for (const SubdivisionCase& c : SubdivisionCases()) {
    SCOPED_TRACE(c.name);
    Load(testing_support::Icosphere(1));
    const int32_t triangles = MeshRecord.TriangleCount;
    // The expected mesh comes from the filter on the cleaned model and is built before the
    // callback replaces the model.
    auto expected = c.direct(Cleaned(ModelPolyData()));
    busy_.clear();
    c.callback();
    EXPECT_EQ(MeshRecord.TriangleCount, c.factor * triangles);
    ExpectModelIs(expected);
    // The hook ran exactly once, while only the subdivision flag was set.
    EXPECT_EQ(busy_, std::vector<int>{1});
    EXPECT_EQ(BusyFlags.Subdividing, 0);
    // The icosphere carries no colours, and the result has none either.
    EXPECT_EQ(MeshRecord.Colors, nullptr);
    EXPECT_EQ(ModelLoaded, 1);
    EXPECT_TRUE(dialogs_->MessageLog().empty());
  }
}

// A model the cleaning renumbers (scrambled, two points no triangle uses),
// or one it merges (a point doubled), painted, with stale normals and base
// counts: every mode gives the filter's result on the cleaned mesh, with
// its colours, normals, bounds and counts as a new model has them.
TEST_F(LibraryCommandsTest, SubdivisionOfAModelToCleanMatchesTheFilters) {
  // Point i moves to order[i] and the triangles follow it. Then (7, 7, 7) goes at the end and (-3,
  // 2, 1) at the front, so every id grows by 1 and two points are unused.
  const MeshData sphere = testing_support::Icosphere(1);
  std::vector<int32_t> order(sphere.positions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  MeshData scrambled;
  scrambled.positions.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    scrambled.positions[std::size_t(order[i])] = sphere.positions[i];
  for (const Triangle& t : sphere.triangles)
    scrambled.triangles.emplace_back(order[std::size_t(t.v[0])], order[std::size_t(t.v[1])],
                                     order[std::size_t(t.v[2])]);
  scrambled.positions.push_back({7, 7, 7});
  scrambled.positions.insert(scrambled.positions.begin(), Vec3f{-3, 2, 1});
  for (Triangle& t : scrambled.triangles)
    for (int k = 0; k < 3; ++k) ++t.v[k];
  MeshData doubled = scrambled;
  // Triangle 5's second corner points to a new copy of its old point, a pair that the cleaning
  // must merge.
  doubled.positions.push_back(doubled.positions[std::size_t(doubled.triangles[5].v[1])]);
  doubled.triangles[5].v[1] = int32_t(doubled.positions.size() - 1);

  const float nan = std::nanf("");
  for (const MeshData* mesh : {&scrambled, &doubled})
    for (const SubdivisionCase& c : SubdivisionCases()) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(mesh == &scrambled ? "unused points" : "a point doubled");
      Load(*mesh);
      const int32_t n = MeshRecord.VertexCount;
      MeshRecord.Colors = ModelAllocateZeroed<ColorRGBA>(n);
      for (int32_t v = 0; v < n; ++v)
        MeshRecord.Colors[v] = ColorRGBA(float(v) / float(n), v == 9 ? nan : 0.5f, 0.25f, 0.3f);
      // Base counts below the real counts, and one face normal and one vertex normal overwritten:
      // stale values that the result must not carry.
      MeshRecord.BaseVertexCount = n - 3;
      MeshRecord.BaseTriangleCount = MeshRecord.TriangleCount - 2;
      MeshRecord.FaceNormals[0] = {0.0f, 0.0f, 1.0f};
      MeshRecord.VertexNormals[MeshRecord.Triangles[0].v[0]] = {1.0f, 0.0f, 0.0f};
      // The cleaned model's colours are as the model reads them back: a
      // non-finite channel as 0.
      auto cleaned = Cleaned(ModelPolyData());
      auto* rgb = vtkFloatArray::SafeDownCast(cleaned->GetPointData()->GetArray("Colors"));
      ASSERT_NE(rgb, nullptr);
      for (vtkIdType i = 0; i < rgb->GetNumberOfValues(); ++i)
        if (!std::isfinite(rgb->GetValue(i))) rgb->SetValue(i, 0.0f);
      // The expected mesh is the filter run on the cleaned, NaN-free poly data.
      auto expected = c.direct(cleaned);
      c.callback();
      ExpectModelIs(expected);
      EXPECT_TRUE(dialogs_->MessageLog().empty());
      // After the command, both base counts equal the full counts.
      EXPECT_EQ(MeshRecord.BaseVertexCount, MeshRecord.VertexCount);
      EXPECT_EQ(MeshRecord.BaseTriangleCount, MeshRecord.TriangleCount);
      // Interpolated, or grey after Catmull-Clark.
      ASSERT_NE(MeshRecord.Colors, nullptr);
      const bool grey = std::string(c.name) == "CatmullClark";
      auto* colors = vtkFloatArray::SafeDownCast(expected->GetPointData()->GetArray("Colors"));
      ASSERT_TRUE(grey || colors);
      for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ((&MeshRecord.Colors[v].r)[k], grey ? 0.6f : colors->GetComponent(v, k)) << v;
      // Every alpha comes out 1, whatever the input alpha of 0.3.
      for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) ASSERT_EQ(MeshRecord.Colors[v].a, 1.0f);
      // Normals and bounds as the plain passes make them from the result.
      const std::vector<Vec3f> faces(MeshRecord.FaceNormals,
                                     MeshRecord.FaceNormals + MeshRecord.TriangleCount);
      const std::vector<Vec3f> vertices(MeshRecord.VertexNormals,
                                        MeshRecord.VertexNormals + MeshRecord.VertexCount);
      const Vec3f low = MeshRecord.BoundsMin, high = MeshRecord.BoundsMax;
      ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                         MeshRecord.Triangles);
      UpdateVertexNormals();
      RefreshBoundsCenterExtent();
      EXPECT_EQ(std::memcmp(faces.data(), MeshRecord.FaceNormals, faces.size() * sizeof(Vec3f)), 0);
      EXPECT_EQ(
          std::memcmp(vertices.data(), MeshRecord.VertexNormals, vertices.size() * sizeof(Vec3f)),
          0);
      EXPECT_EQ(low, MeshRecord.BoundsMin);
      EXPECT_EQ(high, MeshRecord.BoundsMax);
    }
}

TEST_F(LibraryCommandsTest, SubdivisionColours) {
  // Interpolated through the library's filters and sqrt(3); grey after
  // Catmull-Clark.
  Load(testing_support::Icosphere(1));
  // Painted with alpha 0.25; the checks below expect interpolated red and green and an alpha of 1.
  PaintModel();
  vtkNew<vtkLinearSubdivisionFilter> linear;
  linear->SetNumberOfSubdivisions(1);
  auto expected = Direct(linear, Cleaned(ModelPolyData()));
  LinearSubdivisionCallback();
  auto* colors = vtkFloatArray::SafeDownCast(expected->GetPointData()->GetArray("Colors"));
  ASSERT_NE(colors, nullptr);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    EXPECT_FLOAT_EQ(MeshRecord.Colors[v].r, colors->GetComponent(v, 0));
    EXPECT_FLOAT_EQ(MeshRecord.Colors[v].g, colors->GetComponent(v, 1));
    EXPECT_FLOAT_EQ(MeshRecord.Colors[v].a, 1.0f);
  }
  // Colours are switched on for display after the subdivision.
  EXPECT_EQ(ColorsShown, 1);

  // This runs on the linear result, so grey replaces even interpolated colours.
  CatmullClarkSubdivisionCallback();
  ASSERT_NE(MeshRecord.Colors, nullptr);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    EXPECT_FLOAT_EQ(MeshRecord.Colors[v].r, 0.6f);
    EXPECT_FLOAT_EQ(MeshRecord.Colors[v].b, 0.6f);
  }
}

TEST_F(LibraryCommandsTest, CoincidentAndUnusedVerticesGoFirst) {
  // The box with its vertex 0 doubled (one triangle uses the copy) and one
  // point no triangle uses.
  MeshData box = testing_support::UnitCube();
  // Vertex 8 copies vertex 0 and takes over the first triangle whose first corner was 0; vertex 9
  // at (5, 5, 5) is used by nothing.
  box.positions.push_back(box.positions[0]);
  for (Triangle& t : box.triangles)
    if (t.v[0] == 0) {
      t.v[0] = 8;
      break;
    }
  box.positions.push_back({5, 5, 5});
  Load(box);
  // Texture coordinates that name their vertex follow it through the
  // renumbering.
  MeshRecord.TexCoords = ModelAllocateZeroed<TexCoord>(MeshRecord.VertexCount);
  // u holds each vertex's old index.
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) MeshRecord.TexCoords[v].u = float(v);
  const MeshData before = testing_support::CurrentModel();
  RemoveUnusedPointsCallback();
  // 10 - 2: the copy is merged and the stray point removed, so the bounds no longer reach 5.
  EXPECT_EQ(MeshRecord.VertexCount, 8);
  EXPECT_EQ(RemovedVertexCount, 2);
  EXPECT_FLOAT_EQ(MeshRecord.BoundsMax.x, 1.0f);
  ASSERT_NE(MeshRecord.TexCoords, nullptr);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    // Each kept vertex must sit where its old index sat.
    const Vec3f was = before.positions[size_t(MeshRecord.TexCoords[v].u)];
    EXPECT_EQ(MeshRecord.Positions[v].x, was.x);
    EXPECT_EQ(MeshRecord.Positions[v].y, was.y);
    EXPECT_EQ(MeshRecord.Positions[v].z, was.z);
  }

  Load(box);
  Sqrt3SubdivisionCallback();
  // Cleaned to 8 vertices, then 8 + 12 points and 36 triangles.
  EXPECT_EQ(MeshRecord.VertexCount, 20);
  EXPECT_EQ(MeshRecord.TriangleCount, 36);
}

// The coincidence test before the cleaning on the arrays: points with the
// same coordinates (-0 and +0 alike) anywhere in the list, in small lists
// and in lists split into many groups; near misses are not coincident.
TEST(CoincidentPoints, FoundWhereverTheyAre) {
  // count is the number of listed ids; change alters coordinates after shuffling; coincident is
  // the expected answer.
  struct Case {
    const char* name;
    std::size_t count;
    std::function<void(std::vector<float>&, std::vector<vtkIdType>&)> change;
    bool coincident;
  };
  const Case cases[] = {
      {"none, few", 5, [](std::vector<float>&, std::vector<vtkIdType>&) {}, false},
      {"none, many", 20000, [](std::vector<float>&, std::vector<vtkIdType>&) {}, false},
      {"first and last of many", 20000,
       [](std::vector<float>& xyz, std::vector<vtkIdType>& ids) {
         std::copy_n(&xyz[3 * std::size_t(ids.front())], 3, &xyz[3 * std::size_t(ids.back())]);
       },
       true},
      {"-0 and +0", 3000,
       [](std::vector<float>& xyz, std::vector<vtkIdType>& ids) {
         const std::size_t a = 3 * std::size_t(ids[17]), b = 3 * std::size_t(ids[2500]);
         xyz[a] = 0.0f, xyz[a + 1] = -0.0f, xyz[a + 2] = 4.0f;
         xyz[b] = -0.0f, xyz[b + 1] = 0.0f, xyz[b + 2] = 4.0f;
       },
       true},
      {"a point the list skips", 3000,
       [](std::vector<float>& xyz, std::vector<vtkIdType>& ids) {
         // xyz holds one point more than the list names; index 3000 is that point, so its copy of
         // a listed point must not count.
         std::copy_n(&xyz[3 * std::size_t(ids[5])], 3, &xyz[3 * 3000]);
       },
       false},
      {"the same coordinates in another order", 3000,
       [](std::vector<float>& xyz, std::vector<vtkIdType>& ids) {
         const std::size_t a = 3 * std::size_t(ids[40]), b = 3 * std::size_t(ids[41]);
         // x and y are swapped: the same values, but a different point.
         xyz[b] = xyz[a + 1], xyz[b + 1] = xyz[a], xyz[b + 2] = xyz[a + 2];
       },
       false},
      {"one bit apart", 3000,
       [](std::vector<float>& xyz, std::vector<vtkIdType>& ids) {
         const std::size_t a = 3 * std::size_t(ids[7]), b = 3 * std::size_t(ids[9]);
         std::copy_n(&xyz[a], 3, &xyz[b]);
         // nextafter moves z up by a single float step, the smallest gap there is.
         xyz[b + 2] = std::nextafter(xyz[b + 2], 100.0f);
       },
       false},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One more point than listed, and the list in a scrambled order.
    std::vector<float> xyz(3 * (c.count + 1));
    for (float& v : xyz) v = unit(rng);
    std::vector<vtkIdType> ids(c.count);
    for (std::size_t i = 0; i < c.count; ++i) ids[i] = vtkIdType(i);
    // The ids are shuffled, so listed order differs from storage order.
    std::shuffle(ids.begin(), ids.end(), rng);
    c.change(xyz, ids);
    // Only the listed ids are examined.
    EXPECT_EQ(AnyCoincidentPoints(xyz.data(), ids), c.coincident);
  }
}

// The model's arrays, counts and bounds, byte for byte.
std::vector<unsigned char> ModelBytes() {
  // Each part adds a 1 or 0 marker and then its raw bytes, so a missing array differs from a
  // present one, and NaN or -0 compare by their bits.
  const MeshRecordState& m = MeshRecord;
  std::vector<unsigned char> bytes;
  auto add = [&](const void* p, std::size_t size) {
    if (!p) size = 0;  // a missing array adds only its marker
    bytes.push_back(p ? 1 : 0);
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + size);
  };
  const std::size_t n = std::size_t(m.VertexCount);
  const int32_t counts[4] = {m.VertexCount, m.TriangleCount, m.BaseVertexCount, m.BaseTriangleCount};
  add(counts, sizeof counts);
  // Array sizes come from the model's own counts.
  add(m.Positions, n * sizeof(Vec3f));
  add(m.Triangles, std::size_t(m.TriangleCount) * sizeof(Triangle));
  add(m.Colors, n * sizeof(ColorRGBA));
  add(m.TexCoords, n * sizeof(TexCoord));
  add(m.GeneratedTexCoords, n * sizeof(Vec3f));
  add(m.OffsetSurface, n * sizeof(Vec3f));
  add(m.FaceNormals, std::size_t(m.TriangleCount) * sizeof(Vec3f));
  add(m.VertexNormals, n * sizeof(Vec3f));
  const Vec3f bounds[4] = {m.BoundsMin, m.BoundsMax, m.Center, m.Extent};
  add(bounds, sizeof bounds);
  return bytes;
}

// Points, cells and colours the same to the bit.
void ExpectSamePolyData(vtkPolyData* a, vtkPolyData* b) {
  // Points, connectivity, offsets and Colors are compared as raw bytes after type and count; an
  // ASSERT inside the lambda ends only that call of the lambda.
  ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
  ASSERT_EQ(a->GetNumberOfPolys(), b->GetNumberOfPolys());
  const auto same_values = [](vtkDataArray* x, vtkDataArray* y) {
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (!x) return;
    ASSERT_EQ(x->GetDataType(), y->GetDataType());
    ASSERT_EQ(x->GetNumberOfValues(), y->GetNumberOfValues());
    EXPECT_EQ(std::memcmp(x->GetVoidPointer(0), y->GetVoidPointer(0),
                          std::size_t(x->GetNumberOfValues() * x->GetDataTypeSize())),
              0);
  };
  same_values(a->GetPoints()->GetData(), b->GetPoints()->GetData());
  same_values(a->GetPolys()->GetConnectivityArray(), b->GetPolys()->GetConnectivityArray());
  same_values(a->GetPolys()->GetOffsetsArray(), b->GetPolys()->GetOffsetsArray());
  same_values(a->GetPointData()->GetArray("Colors"), b->GetPointData()->GetArray("Colors"));
  // Neither side may carry an extra point-data array.
  EXPECT_EQ(a->GetPointData()->GetNumberOfArrays(), b->GetPointData()->GetNumberOfArrays());
}

// Unused-point removal on the model's own arrays beside the clean pass and
// the write-back it stands for: the same model byte for byte, or (for what
// the pass would merge, turn into lines or reject) no change and the
// library's road.
TEST_F(LibraryCommandsTest, UnusedPointRemovalOnTheArraysEqualsTheCleanPass) {
  MeshData sphere = testing_support::Icosphere(2);
  // Scrambled numbering and two points no triangle uses.
  std::vector<int32_t> order(sphere.positions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(4));
  MeshData scrambled;
  scrambled.positions.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) scrambled.positions[std::size_t(order[i])] = sphere.positions[i];
  for (const Triangle& t : sphere.triangles)
    scrambled.triangles.emplace_back(order[std::size_t(t.v[0])], order[std::size_t(t.v[1])],
                                     order[std::size_t(t.v[2])]);
  scrambled.positions.push_back({7, 7, 7});
  // (-3, 2, 1) goes in at index 5 and (7, 7, 7) at the end, so ids from 5 upward grow by 1.
  scrambled.positions.insert(scrambled.positions.begin() + 5, Vec3f{-3, 2, 1});
  for (Triangle& t : scrambled.triangles)
    for (int k = 0; k < 3; ++k) t.v[k] += t.v[k] >= 5 ? 1 : 0;
  // The sphere numbered as the pass numbers it: nothing to renumber.
  MeshData first_use;
  // renumbered[old] stays -1 until a triangle first names that point, then takes the next new
  // index; the first triangle's corners become 0, 1 and 2.
  std::vector<int32_t> renumbered(sphere.positions.size(), -1);
  for (const Triangle& t : sphere.triangles) {
    Triangle u = t;
    for (int k = 0; k < 3; ++k) {
      int32_t& r = renumbered[std::size_t(t.v[k])];
      if (r < 0) {
        r = int32_t(first_use.positions.size());
        first_use.positions.push_back(sphere.positions[std::size_t(t.v[k])]);
      }
      u.v[k] = r;
    }
    first_use.triangles.push_back(u);
  }

  struct Case {
    const char* name;
    std::function<void(MeshData&)> change;
    // Whether the array pass takes the case itself; if not, UsedPointsPolyData returns null and
    // CompactModelUsedPoints refuses, leaving the model as it was.
    bool on_the_arrays;
    // Colours opaque and finite and base counts within the model, as the
    // pass leaves them: with nothing to remove the model stays as it was.
    bool as_cleaned = false;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"scrambled, unused points", [](MeshData&) {}, true},
      {"in order of first use", [&](MeshData& m) { m = sphere; }, true},
      {"nothing to change", [&](MeshData& m) { m = first_use; }, true, true},
      {"opaque colours, a point unused",
       [&](MeshData& m) {
         m = first_use;
         m.positions.push_back({7, 7, 7});
       },
       true, true},
      {"a used point twice",
       [](MeshData& m) {
         // Triangle 3's second corner gets the coordinates of triangle 0's first, so two ids sit
         // at one place.
         m.positions[std::size_t(m.triangles[3].v[1])] =
             m.positions[std::size_t(m.triangles[0].v[0])];
       },
       false},
      {"-0 and +0",
       [](MeshData& m) {
         m.positions[std::size_t(m.triangles[0].v[0])] = {0.0f, 0.5f, 0.25f};
         m.positions[std::size_t(m.triangles[9].v[2])] = {-0.0f, 0.5f, 0.25f};
       },
       false},
      {"a degenerate triangle", [](MeshData& m) { m.triangles[4].v[2] = m.triangles[4].v[0]; },
       false},
      {"a non-finite used point",
       [nan](MeshData& m) { m.positions[std::size_t(m.triangles[2].v[1])].y = nan; }, false},
  };
  // Normals said to be current are trusted; otherwise normals left stale
  // (as a shading-only edit leaves the face normals) are redone as the
  // pass's write-back redoes them.
  for (const bool current : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(current ? "normals current" : "normals stale");
      MeshData mesh = scrambled;
      c.change(mesh);
      // load rebuilds the same model, once for the array pass and once for the library road.
      auto load = [&] {
        Load(mesh);
        const int32_t n = MeshRecord.VertexCount;
        // Both base counts stay inside the model, with n - 1 for the already-cleaned cases.
        MeshRecord.BaseVertexCount = c.as_cleaned ? n - 1 : n - 3;
        MeshRecord.BaseTriangleCount = MeshRecord.TriangleCount - 2;
        MeshRecord.Colors = ModelAllocateZeroed<ColorRGBA>(n);
        MeshRecord.TexCoords = ModelAllocateZeroed<TexCoord>(n);
        MeshRecord.OffsetSurface = ModelAllocateZeroed<Vec3f>(n);
        for (int32_t v = 0; v < n; ++v) {
          // Other cases get alpha 0.3 and a NaN blue at vertex 7.
          MeshRecord.Colors[v] =
              c.as_cleaned ? ColorRGBA(float(v) / float(n), 0.5f, 0.25f)
                           : ColorRGBA(float(v) / float(n), 0.5f, v == 7 ? nan : 0.25f, 0.3f);
          MeshRecord.TexCoords[v].u = float(v) * 0.5f;
          MeshRecord.TexCoords[v].v = -float(v);
          MeshRecord.OffsetSurface[v] = {float(v), 1.0f, float(v) * 3.0f};
        }
        // Only when the normals are marked stale are they overwritten.
        if (!current) {
          MeshRecord.FaceNormals[0] = {0.0f, 0.0f, 1.0f};
          MeshRecord.VertexNormals[MeshRecord.Triangles[0].v[0]] = {1.0f, 0.0f, 0.0f};
        }
      };
      load();
      const std::vector<unsigned char> before = ModelBytes();
      // The cleaned mesh built for a filter leaves the model as it is.
      vtkSmartPointer<vtkPolyData> used = UsedPointsPolyData();
      EXPECT_EQ(used != nullptr, c.on_the_arrays);
      EXPECT_EQ(ModelBytes(), before) << "changed by building the cleaned mesh";
      ModelLoaded = 0;  // the pass sets it, as the library's road does
      // The argument tells the pass whether the normals are current.
      const bool fast = CompactModelUsedPoints(current);
      EXPECT_EQ(fast, c.on_the_arrays);
      if (!fast) {
        // A refusal must leave every byte as it was.
        EXPECT_EQ(ModelBytes(), before) << "changed though refused";
        continue;
      }
      const std::vector<unsigned char> ours = ModelBytes();
      // ... and is the cleaned model as poly data.
      ASSERT_NE(used, nullptr);
      // The compacted model, read back as poly data, equals the cleaned mesh built earlier.
      ExpectSamePolyData(used, ModelPolyData());
      EXPECT_NE(MeshRecord.Colors, nullptr);
      EXPECT_EQ(ModelLoaded, 1);

      // The library road on a fresh copy: the model with its vertex arrays, the clean pass, then
      // storing the result. It must give the same bytes as the array pass.
      load();
      vtkSmartPointer<vtkPolyData> input = ModelPolyDataWithVertexArrays();
      vtkSmartPointer<vtkCleanPolyData> clean = MakeCleanPass(nullptr, input);
      clean->Update();
      ASSERT_TRUE(StoreReducedModel(clean->GetOutput()));
      EXPECT_EQ(ours, ModelBytes());
    }
}

TEST_F(LibraryCommandsTest, PointCloudsAndScanningAreLeftAlone) {
  // Four points and no triangles.
  MeshData cloud;
  cloud.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  for (auto callback : {LinearSubdivisionCallback, LoopSubdivisionCallback,
                        ButterflySubdivisionCallback, Sqrt3SubdivisionCallback,
                        CatmullClarkSubdivisionCallback, RemoveUnusedPointsCallback}) {
    Load(cloud);
    // Each callback leaves a model without triangles as it was, and shows no message.
    callback();
    EXPECT_EQ(MeshRecord.VertexCount, 4);
    EXPECT_EQ(MeshRecord.TriangleCount, 0);
  }
  EXPECT_TRUE(dialogs_->MessageLog().empty());

  Load(testing_support::Icosphere(0));
  busy_.clear();
  // With scanning on, Loop is refused with kRefusal, the 20 triangles stay, and the busy hook
  // never runs.
  ScanningActive = 1;
  LoopSubdivisionCallback();
  EXPECT_EQ(MeshRecord.TriangleCount, 20);
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{kRefusal});
  EXPECT_TRUE(busy_.empty());
}

// A closed cone whose apex and base centre have 300 neighbours each.
MeshData Cone(int n) {
  // Point 0 is the apex, points 1..n are the rim and point n + 1 is the base centre. There are 2n
  // triangles, the base ones wound opposite to the side ones, so the apex and the centre each
  // touch all n rim points.
  MeshData m;
  m.positions.push_back({0, 0, 1});
  for (int k = 0; k < n; ++k)
    m.positions.push_back({float(std::cos(2 * M_PI * k / n)), float(std::sin(2 * M_PI * k / n)), 0});
  m.positions.push_back({0, 0, 0});
  for (int k = 0; k < n; ++k) {
    m.triangles.push_back({0, 1 + k, 1 + (k + 1) % n});
    m.triangles.push_back({n + 1, 1 + (k + 1) % n, 1 + k});
  }
  return m;
}

TEST_F(LibraryCommandsTest, LoopAndButterflyRefuseMoreThan255Neighbours) {
  // Cone(300) has 600 triangles.
  const std::string refused = "Error|Couldn't subdivide the mesh.";
  for (auto callback : {LoopSubdivisionCallback, ButterflySubdivisionCallback}) {
    Load(Cone(300));
    callback();
    // Refused, so the 600 triangles stay.
    EXPECT_EQ(MeshRecord.TriangleCount, 600);
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{refused});
    dialogs_->Clear();
  }
  // Within the buffer, and the program's own filters, go ahead.
  Load(Cone(255));
  LoopSubdivisionCallback();
  // 255 neighbours are allowed: 510 triangles become 4 × 510.
  EXPECT_EQ(MeshRecord.TriangleCount, 4 * 510);
  Load(Cone(300));
  Sqrt3SubdivisionCallback();
  // sqrt(3) accepts 300 neighbours: 3 × 600.
  EXPECT_EQ(MeshRecord.TriangleCount, 3 * 600);
  EXPECT_TRUE(dialogs_->MessageLog().empty());
}

// The neighbour test before the library's stencils: the corner count
// settles it where it can, the exact count elsewhere; both sides of the
// limit, a point used twice by one polygon, ids out of range ignored.
TEST_F(LibraryCommandsTest, NeighbourLimitAgreesWithTheExactCount) {
  // Builds poly data without colours.
  auto poly_data = [](const MeshData& m) {
    vtkSmartPointer<vtkPolyData> p;
    PolyDataFromMesh(nullptr, p, m.positions.data(), m.triangles.data(), int32_t(m.positions.size()),
                     int32_t(m.triangles.size()));
    return p;
  };
  // A fan of 100 triangles around its apex, and a polygon that runs through
  // the apex twice.
  auto fan = poly_data(Cone(100));
  // A five-corner polygon that names the apex twice, on points the apex already neighbours.
  const vtkIdType twice[5] = {0, 1, 2, 0, 3};
  auto bowtie = poly_data(Cone(100));
  bowtie->GetPolys()->InsertNextCell(5, twice);
  // Id 5000 lies beyond the 102 points of Cone(100).
  const vtkIdType outside[3] = {0, 5000, 7};
  auto stray = poly_data(Cone(100));
  stray->GetPolys()->InsertNextCell(3, outside);
  struct Case {
    vtkPolyData* mesh;
    int limit;
  };
  for (const Case& c : {Case{fan, 99}, Case{fan, 100}, Case{fan, 150}, Case{fan, 200},
                        Case{fan, 255}, Case{bowtie, 100}, Case{bowtie, 101}, Case{stray, 99},
                        Case{stray, 100}}) {
    SCOPED_TRACE(c.limit);
    // Every case must agree with the exact maximum count.
    EXPECT_EQ(MorePointNeighborsThan(c.mesh, c.limit), MaxPointNeighbors(c.mesh) > c.limit);
  }
  EXPECT_TRUE(MorePointNeighborsThan(fan, 99));
  EXPECT_FALSE(MorePointNeighborsThan(fan, 100));
}

// A progress bar that fails: stands for any failure inside a filter.
struct FailingProgress : ProgressSink {
  void Begin() override {}
  void Show(float, const std::string&) override { throw std::runtime_error("no memory"); }
  void End() override {}
};

// A progress bar that records what it shows.
struct RecordingProgress : ProgressSink {
  void Begin() override {}
  void Show(float fraction, const std::string& label) override {
    // to_string prints six decimals, giving entries such as "0.500000 50%".
    shown.push_back(std::to_string(fraction) + " " + label);
  }
  void End() override {}
  std::vector<std::string> shown;
};

// The relay shows on the bar what every report of the filters, each handed
// to the bar as it comes, shows: every step the bar can take, and the steps
// again for the next filter of a pipeline.
TEST_F(LibraryCommandsTest, FilterProgressReachesTheBarAsEveryReportWould) {
  vtkSmartPointer<vtkPolyData> sphere;
  const MeshData mesh = testing_support::Icosphere(2);
  ASSERT_TRUE(PolyDataFromMesh(nullptr, sphere, mesh.positions.data(), mesh.triangles.data(),
                               int32_t(mesh.positions.size()), int32_t(mesh.triangles.size())));
  RecordingProgress relayed, reference;
  // InstallProgressSink returns the sink it replaces, which is put back at the end.
  ProgressSink* previous = InstallProgressSink(&relayed);
  {
    vtkNew<vtkLinearSubdivisionFilter> linear;
    linear->SetInputData(sphere);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(linear->GetOutputPort());
    ProgressBegin();
    ProgressRelay relay;
    // The relay is prepared on each filter of the pipeline and then updates the last one.
    relay.Prepare(linear);
    relay.Prepare(triangles);
    relay.Update(triangles);
  }
  InstallProgressSink(&reference);
  {
    vtkNew<vtkLinearSubdivisionFilter> linear;
    linear->SetInputData(sphere);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(linear->GetOutputPort());
    vtkNew<vtkCallbackCommand> every_report;
    // For the reference, every progress event of either filter goes straight to the bar, scaled by
    // kProgressScale.
    every_report->SetCallback([](vtkObject* caller, unsigned long, void*, void*) {
      const double progress = vtkAlgorithm::SafeDownCast(caller)->GetProgress();
      ProgressUpdate(int(progress * kProgressScale), kProgressScale);
    });
    linear->AddObserver(vtkCommand::ProgressEvent, every_report);
    triangles->AddObserver(vtkCommand::ProgressEvent, every_report);
    ProgressBegin();
    triangles->Update();
  }
  InstallProgressSink(previous);
  // The subdivision's four quarters, then the triangle filter from 0% again.
  ASSERT_GE(reference.shown.size(), 5u);
  EXPECT_EQ(reference.shown[1], "0.500000 50%");
  EXPECT_NE(std::find(reference.shown.begin(), reference.shown.end(), "0.000000 0%"),
            reference.shown.end());
  // The same entries, in the same order.
  EXPECT_EQ(relayed.shown, reference.shown);
}

TEST_F(LibraryCommandsTest, FailureInsideAFilterIsReportedAndClearsTheBusyFlag) {
  // A vertex doubled (one triangle uses the copy): the clean pass goes
  // through the library's filter.
  MeshData sphere = testing_support::Icosphere(2);
  sphere.positions.push_back(sphere.positions[sphere.triangles[0].v[0]]);
  sphere.triangles[0].v[0] = int32_t(sphere.positions.size() - 1);
  Load(sphere);
  // Every progress step now throws.
  FailingProgress failing;
  ProgressSink* previous = InstallProgressSink(&failing);
  ButterflySubdivisionCallback();
  InstallProgressSink(previous);
  // The clean pass before the subdivision reports its own failure.
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>(2, kFailure));
  EXPECT_EQ(BusyFlags.Subdividing, 0);
  // Icosphere(2)'s 320 triangles stay, and the flag is cleared.
  EXPECT_EQ(MeshRecord.TriangleCount, 320);
}

// ------------------------------------------------------------------ decimation

TEST_F(LibraryCommandsTest, DecimationMethodsMatchTheLibrary) {
  // A reduction of 70 percent maps to 0.7, and 12.9 divisions map to the 12 set on the expected
  // clustering.
  DecimationParameters p;
  p.reduction = 70;
  p.x_divisions = p.y_divisions = p.z_divisions = 12.9;
  struct Case {
    const char* name;
    int pro, clustering, quadric;
    std::function<vtkSmartPointer<vtkPolyDataAlgorithm>()> make;
    bool colours_kept;
  };
  // Only Pro decimation keeps the colours.
  const Case cases[] = {
      {"pro", 1, 0, 0,
       [] {
         auto d = vtkSmartPointer<vtkDecimatePro>::New();
         d->SetTargetReduction(0.7);
         d->PreserveTopologyOn();
         d->AccumulateErrorOn();
         d->SetFeatureAngle(45);
         return vtkSmartPointer<vtkPolyDataAlgorithm>(d);
       },
       true},
      {"clustering", 0, 1, 0,
       [] {
         auto d = vtkSmartPointer<vtkQuadricClustering>::New();
         d->SetAutoAdjustNumberOfDivisions(0);
         d->SetNumberOfDivisions(12, 12, 12);
         d->SetFeaturePointsAngle(45);
         return vtkSmartPointer<vtkPolyDataAlgorithm>(d);
       },
       false},
      {"quadric", 0, 0, 1,
       [] {
         auto d = vtkSmartPointer<vtkQuadricDecimation>::New();
         d->SetTargetReduction(0.7);
         return vtkSmartPointer<vtkPolyDataAlgorithm>(d);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(testing_support::Icosphere(3));
    PaintModel();
    // The expected result comes from the hand-configured filter on the cleaned, painted model.
    auto expected = Direct(c.make(), Cleaned(ModelPolyData()));
    DecimateMesh(c.pro, c.clustering, c.quadric, p);
    ExpectModelIs(expected);
    // Icosphere(3) has 1280 triangles, and the result must have fewer than 960.
    EXPECT_LT(MeshRecord.TriangleCount, 1280 * 3 / 4);
    EXPECT_EQ(MeshRecord.Colors != nullptr, c.colours_kept);
    EXPECT_LE(MeshRecord.BaseTriangleCount, MeshRecord.TriangleCount);
    EXPECT_LE(MeshRecord.BaseVertexCount, MeshRecord.VertexCount);
    EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
    EXPECT_LE(MeshRecord.BoundsMax.x, 1.0f);
  }
  EXPECT_TRUE(dialogs_->MessageLog().empty());
}

TEST_F(LibraryCommandsTest, DecimationCleansOnlyBelowHalfAMillionTriangles) {
  // A 500 x 500 grid (500,000 triangles) whose last triangle uses a copy of
  // vertex 0; Pro Decimation at reduction 0 keeps every point it gets.
  for (int32_t drop : {1, 0}) {
    // drop 1 gives 499,999 triangles, below the limit; drop 0 gives exactly 500,000.
    SCOPED_TRACE(drop);
    MeshData grid = testing_support::Grid(500, 500);
    grid.triangles.resize(grid.triangles.size() - size_t(drop));
    // The copy of vertex 0 goes at the end, and each triangle that starts at 0 now uses it.
    grid.positions.push_back(grid.positions[0]);
    for (Triangle& t : grid.triangles)
      if (t.v[0] == 0) t.v[0] = int32_t(grid.positions.size()) - 1;
    Load(grid);
    DecimationParameters p;
    p.reduction = 0;
    DecimateMesh(1, 0, 0, p);
    // Below the limit the clean merges the copy, leaving 501 × 501 points; at 500,000 the copy
    // stays (+1).
    EXPECT_EQ(MeshRecord.VertexCount, 501 * 501 + 1 - drop);
    EXPECT_EQ(MeshRecord.TriangleCount, 500000 - drop);
  }
}

// One division per axis collapses the sphere. The model keeps its 80 triangles, an information box
// follows, and the hook ran once under Decimating.
TEST_F(LibraryCommandsTest, DecimationThatLeavesNothingKeepsTheModel) {
  Load(testing_support::Icosphere(1));
  DecimationParameters p;
  p.x_divisions = p.y_divisions = p.z_divisions = 1;
  DecimationMethodQuadric = 0;
  DecimationMethodClustering = 1;
  ApplyDecimation(p);
  EXPECT_EQ(MeshRecord.TriangleCount, 80);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Information|Something went wrong and nothing was decimated."});
  EXPECT_EQ(busy_, std::vector<int>{2});
  EXPECT_EQ(BusyFlags.Decimating, 0);
}

// ----------------------------------------------------------------------- holes

MeshData OpenBox() {
  // Drops the triangles with all three corners above z = 0, which are the top face's two, leaving
  // 10 and a square hole of side 2.
  MeshData box = testing_support::Box({-1, -1, -1}, {1, 1, 1});
  std::vector<Triangle> kept;
  for (const Triangle& t : box.triangles)
    if (!(box.positions[t.v[0]].z > 0 && box.positions[t.v[1]].z > 0 && box.positions[t.v[2]].z > 0))
      kept.push_back(t);
  box.triangles = kept;
  return box;
}

TEST_F(LibraryCommandsTest, FilledHolesTurnWithTheMesh) {
  Load(OpenBox());
  ASSERT_EQ(MeshRecord.TriangleCount, 10);
  PaintModel();
  // Reference: clean at tolerance 0, then fill holes up to size 70, the same size passed to
  // FillMeshHoles.
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(ModelPolyData());
  clean->SetTolerance(0);
  vtkNew<vtkFillHolesFilter> fill;
  fill->SetInputConnection(clean->GetOutputPort());
  fill->SetHoleSize(70);
  fill->Update();
  FillMeshHoles(70);
  EXPECT_EQ(MeshRecord.VertexCount, fill->GetOutput()->GetNumberOfPoints());
  EXPECT_EQ(MeshRecord.TriangleCount, fill->GetOutput()->GetNumberOfPolys());
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
  // A volume of 8 needs the patch wound like the rest: a reversed top would count -4/3 instead of
  // +4/3, giving about 5.33.
  EXPECT_NEAR(Volume(testing_support::CurrentModel()), 8.0, 1e-5);
  EXPECT_NE(MeshRecord.Colors, nullptr);
  // The hook ran once, with only FillingHoles set.
  EXPECT_EQ(busy_, std::vector<int>{4});
  EXPECT_TRUE(dialogs_->MessageLog().empty());
}

TEST_F(LibraryCommandsTest, NothingToFillKeepsTheModel) {
  // Every triangle collapses to a point in the clean pass.
  MeshData flat;
  // Three points at one place, so both triangles collapse in the clean pass and nothing is left to
  // fill; the model keeps its 2 triangles and an error is shown.
  flat.positions = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  flat.triangles = {{0, 1, 2}, {2, 1, 0}};
  Load(flat);
  FillMeshHoles(70);
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|SORVANE SCANNER v2.3 could not fill any hole."});
  EXPECT_EQ(BusyFlags.FillingHoles, 0);
}

// ------------------------------------------------------------------- smoothing

// A grid with its inner points lifted at random.
MeshData NoisyGrid() {
  // Grid(12, 12) has 13 × 13 points; each z is drawn from [-0.3, 0.3] with seed 7.
  MeshData grid = testing_support::Grid(12, 12);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> lift(-0.3f, 0.3f);
  for (Vec3f& p : grid.positions) p.z = lift(random);
  return grid;
}

TEST_F(LibraryCommandsTest, SmoothersMatchTheLibraryAndCanKeepBorders) {
  // Both library smoothers, each with borders free and with borders fixed.
  for (bool laplacian : {true, false}) {
    for (bool exclude : {false, true}) {
      SCOPED_TRACE(std::string(laplacian ? "laplacian" : "taubin") + (exclude ? " fixed" : ""));
      const MeshData grid = NoisyGrid();
      Load(grid);
      PaintModel();
      const ColorRGBA colour = MeshRecord.Colors[5];
      VtkSmoothingParameters p;
      // Laplacian runs 3 iterations with relaxation 1, windowed sinc 20 iterations with pass band
      // 0.01, matching the direct filters set below.
      p.iterations = laplacian ? 3 : 20;
      p.factor = laplacian ? 1 : 0.01;
      p.exclude_border = exclude;
      vtkSmartPointer<vtkPolyDataAlgorithm> direct;
      if (laplacian) {
        auto f = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
        f->SetNumberOfIterations(3);
        f->SetFeatureAngle(30);
        f->SetEdgeAngle(90);
        f->SetRelaxationFactor(1);
        f->FeatureEdgeSmoothingOff();
        f->SetBoundarySmoothing(!exclude);
        direct = f;
      } else {
        auto f = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
        f->SetNumberOfIterations(20);
        f->SetFeatureAngle(30);
        f->SetEdgeAngle(90);
        f->SetPassBand(0.01);
        f->NonManifoldSmoothingOn();
        f->NormalizeCoordinatesOn();
        f->FeatureEdgeSmoothingOff();
        f->SetBoundarySmoothing(!exclude);
        direct = f;
      }
      // The direct filter's input is built from the model without colours.
      vtkSmartPointer<vtkPolyData> input;
      PolyDataFromMesh(nullptr, input, MeshRecord.Positions, MeshRecord.Triangles,
                       MeshRecord.VertexCount, MeshRecord.TriangleCount);
      auto expected = Direct(direct, input);
      ApplyVtkSmoothing(laplacian, p);
      // The library's windowed-sinc filter moves border points even with
      // boundary smoothing off: the command keeps them where they were.
      auto is_border = [](size_t v) {
        // Point v is column v mod 13 and row v / 13 of the grid.
        const size_t i = v % 13, j = v / 13;
        return i == 0 || j == 0 || i == 12 || j == 12;
      };
      for (size_t v = 0; v < grid.positions.size(); ++v) {
        double x[3];
        expected->GetPoint(vtkIdType(v), x);
        const Vec3f got = MeshRecord.Positions[v];
        // Fixed border points are skipped here and checked separately below.
        if (exclude && is_border(v)) continue;
        EXPECT_EQ(got.x, float(x[0])) << v;
        EXPECT_EQ(got.z, float(x[2])) << v;
      }
      // Point colours stay as painted.
      EXPECT_EQ(MeshRecord.Colors[5].r, colour.r);
      EXPECT_EQ(MeshRecord.Colors[5].a, colour.a);
      // The last hook call saw only Smoothing.
      EXPECT_EQ(busy_.back(), 8);
      // Counts the border points that moved: none must move when fixed, and some must move when
      // free.
      int border_moved = 0;
      for (size_t v = 0; v < grid.positions.size(); ++v) {
        if (!is_border(v)) continue;
        const Vec3f a = grid.positions[v], b = MeshRecord.Positions[v];
        border_moved += (a.x != b.x || a.y != b.y || a.z != b.z) ? 1 : 0;
      }
      if (exclude)
        EXPECT_EQ(border_moved, 0);
      else
        EXPECT_GT(border_moved, 0);
    }
  }
}

TEST_F(LibraryCommandsTest, TaubinDefaultsDenoiseASphere) {
  const MeshData sphere = testing_support::NoisySphere();
  // Root-mean-square distance of the points from a sphere of radius 50 around the origin.
  auto rms = [] {
    double sum = 0;
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
      const Vec3f p = MeshRecord.Positions[v];
      const double e = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z) - 50;
      sum += e * e;
    }
    return std::sqrt(sum / MeshRecord.VertexCount);
  };
  Load(sphere);
  const double before = rms();
  const double volume = Volume(sphere);
  VtkSmoothingParameters p;
  p.iterations = 20;
  p.factor = 0.01;
  ApplyVtkSmoothing(false, p);
  const double after = rms();
  // The error must fall below 35% of its starting value while the volume stays within 1%.
  EXPECT_LT(after, 0.35 * before);
  EXPECT_NEAR(Volume(testing_support::CurrentModel()) / volume, 1.0, 0.01);
  std::printf("Taubin defaults: RMS radius error %.4f -> %.4f\n", before, after);
}

TEST_F(LibraryCommandsTest, SmoothingRefusedWhileScanning) {
  Load(testing_support::Icosphere(1));
  const MeshData before = testing_support::CurrentModel();
  ScanningActive = 1;
  // Refused while scanning: the refusal is logged and point 3 does not move.
  SmoothMeshVtk(true, VtkSmoothingParameters{});
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{kRefusal});
  EXPECT_EQ(testing_support::CurrentModel().positions[3].x, before.positions[3].x);
}

}  // namespace
