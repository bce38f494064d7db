/*
 * Tests the bridge between the model's flat arrays and VTK poly data in both directions.
 * PolyDataFromMesh builds poly data with a 3-component float "Colors" array. MeshFromPolyData
 * copies points, valid triangles and RGB into whichever caller arrays are non-null, turning
 * non-finite values into 0. TakeMeshFromPolyData takes the point and cell buffers themselves, or
 * refuses and leaves everything as it was. Helpers for uniform colours, point replacement,
 * appended grids and the two point groups in the model are checked as well.
 */
#include "model/poly_data_bridge.h"

#include <gtest/gtest.h>
#include <vtkAppendFilter.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"

namespace {

// Some tests load a model into the global MeshRecord, so it is reset before and after each test.
class Bridge : public testing::Test {
 protected:
  void SetUp() override { ResetSystem(true); }
  void TearDown() override { ResetSystem(true); }
};

// Point i is (i, 2i, 3i); the poly data has no cells and no point arrays.
vtkSmartPointer<vtkPolyData> FourPoints() {
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> pts;
  for (int i = 0; i < 4; ++i) pts->InsertNextPoint(i, 2 * i, 3 * i);
  pd->SetPoints(pts);
  return pd;
}

// Every component of every point gets the same value; the array type is the template argument, so
// one helper can test which types the reader accepts.
template <class Array>
void AddColorArray(vtkPolyData* pd, const char* name, int components, double value) {
  vtkNew<Array> a;
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(pd->GetNumberOfPoints());
  for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i)
    for (int c = 0; c < components; ++c) a->SetComponent(i, c, value);
  pd->GetPointData()->AddArray(a);
}

TEST_F(Bridge, MeshRoundTripKeepsPositionsTrianglesColoursAndAlpha) {
  const auto mesh = testing_support::Icosphere(1);
  const int32_t nv = int32_t(mesh.positions.size()), nt = int32_t(mesh.triangles.size());
  std::vector<ColorRGBA> colors(static_cast<size_t>(nv));
  // The alpha is 0.5 rather than 1, so the round trip can show that alpha does not travel through
  // the 3-component colour array.
  for (int32_t i = 0; i < nv; ++i) colors[i] = ColorRGBA(i / 42.0f, 1.0f - i / 42.0f, 0.3f, 0.5f);
  vtkSmartPointer<vtkPolyData> pd;
  ASSERT_TRUE(PolyDataFromMesh(colors.data(), pd, mesh.positions.data(), mesh.triangles.data(), nv, nt));
  EXPECT_EQ(pd->GetNumberOfPoints(), nv);
  EXPECT_EQ(pd->GetNumberOfPolys(), nt);
  vtkDataArray* scalars = pd->GetPointData()->GetScalars();
  ASSERT_NE(scalars, nullptr);
  EXPECT_STREQ(scalars->GetName(), "Colors");
  EXPECT_EQ(scalars->GetNumberOfComponents(), 3);
  EXPECT_NE(vtkFloatArray::SafeDownCast(scalars), nullptr);

  // Into the model's own arrays: alpha stays as it was.
  std::vector<Vec3f> positions(static_cast<size_t>(nv));
  std::vector<Triangle> triangles(static_cast<size_t>(nt));
  // back starts as a copy of colors, so its alpha is already 0.5; only r, g and b are written, so
  // the whole array compares equal.
  std::vector<ColorRGBA> back = colors;
  EXPECT_EQ(MeshFromPolyData(pd, back.data(), positions.data(), triangles.data()), nt);
  EXPECT_EQ(positions, mesh.positions);
  EXPECT_EQ(triangles, mesh.triangles);
  EXPECT_EQ(back, colors);
  // Into a fresh colour array (alpha 1): alpha stays 1.
  std::vector<ColorRGBA> fresh(static_cast<size_t>(nv));
  MeshFromPolyData(pd, fresh.data(), nullptr, nullptr);
  EXPECT_EQ(fresh[7], ColorRGBA(colors[7].r, colors[7].g, colors[7].b, 1.0f));
}

TEST_F(Bridge, PointCloudRoundTrip) {
  const std::vector<Vec3f> cloud = {{1, 2, 3}, {-4, 5, 0.25f}, {7, -8, 9}};
  vtkSmartPointer<vtkPolyData> pd;
  // With no colours and no triangles, only the points are written.
  ASSERT_TRUE(PolyDataFromMesh(nullptr, pd, cloud.data(), nullptr, 3, 0));
  EXPECT_EQ(pd->GetNumberOfPoints(), 3);
  EXPECT_EQ(pd->GetNumberOfPolys(), 0);
  std::vector<Vec3f> back(3);
  // A single Triangle stands as the triangle array; with no polys nothing is written to it and the
  // count is 0.
  Triangle unused;
  EXPECT_EQ(MeshFromPolyData(pd, nullptr, back.data(), &unused), 0);
  EXPECT_EQ(back, cloud);
  EXPECT_EQ(HasColorArray(pd), 0);
}

TEST_F(Bridge, ColourArraysAcceptedByNameTypeAndComponents) {
  struct Case {
    const char* what;
    void (*add)(vtkPolyData*);
    float expected_red;  // -1: colours untouched
  };
  // The cases show the lookup order: a 3-component float "Colors" is read first, then "scalars",
  // then "RGB". A double "Colors" is passed over, and unsigned chars are scaled, e.g. 51 / 255 =
  // 0.2.
  const Case cases[] = {
      {"4-component float Colors is not read",
       [](vtkPolyData* pd) { AddColorArray<vtkFloatArray>(pd, "Colors", 4, 0.5); }, -1},
      {"a double Colors falls back to a float scalars",
       [](vtkPolyData* pd) {
         AddColorArray<vtkDoubleArray>(pd, "Colors", 3, 0.9);
         AddColorArray<vtkFloatArray>(pd, "scalars", 3, 0.25);
       },
       0.25f},
      {"then to RGB",
       [](vtkPolyData* pd) {
         AddColorArray<vtkDoubleArray>(pd, "Colors", 3, 0.9);
         AddColorArray<vtkFloatArray>(pd, "RGB", 3, 0.75);
       },
       0.75f},
      {"unsigned-char colours are read as value / 255",
       [](vtkPolyData* pd) { AddColorArray<vtkUnsignedCharArray>(pd, "RGB", 3, 51); }, 0.2f},
      {"no accepted array", [](vtkPolyData* pd) { AddColorArray<vtkFloatArray>(pd, "Other", 3, 1); },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pd = FourPoints();
    c.add(pd);
    // Starting at 0.1 with alpha 0.7 makes an untouched array show exactly that value, and shows
    // that reading colours leaves alpha alone.
    std::vector<ColorRGBA> colors(4, ColorRGBA(0.1f, 0.1f, 0.1f, 0.7f));
    MeshFromPolyData(pd, colors.data(), nullptr, nullptr);
    if (c.expected_red < 0) {
      EXPECT_EQ(colors[2], ColorRGBA(0.1f, 0.1f, 0.1f, 0.7f));
    } else {
      EXPECT_FLOAT_EQ(colors[2].r, c.expected_red);
      EXPECT_FLOAT_EQ(colors[2].b, c.expected_red);
      EXPECT_EQ(colors[2].a, 0.7f);
    }
  }
  auto pd = FourPoints();
  AddColorArray<vtkDoubleArray>(pd, "RGB", 3, 1);
  EXPECT_EQ(HasColorArray(pd), 1) << "by name, any type";
}

TEST_F(Bridge, OnlyValidTrianglesAreTakenAndCounted) {
  auto pd = FourPoints();
  vtkNew<vtkCellArray> polys;
  // With four points the valid ids are 0..3. The quad is skipped for its size and bad for its id
  // 4, so only tri1 and tri2 are kept, in order, and the count is 2.
  const vtkIdType quad[] = {0, 1, 2, 3}, bad[] = {0, 1, 4}, tri1[] = {0, 1, 2}, tri2[] = {3, 2, 1};
  polys->InsertNextCell(4, quad);
  polys->InsertNextCell(3, tri1);
  polys->InsertNextCell(3, bad);
  polys->InsertNextCell(3, tri2);
  pd->SetPolys(polys);
  std::vector<Triangle> tris(4, Triangle(-1, -1, -1));
  EXPECT_EQ(MeshFromPolyData(pd, nullptr, nullptr, tris.data()), 2);
  EXPECT_EQ(tris[0], Triangle(0, 1, 2));
  EXPECT_EQ(tris[1], Triangle(3, 2, 1));
  // Only two triangles are written, so the third slot keeps its -1 fill.
  EXPECT_EQ(tris[2], Triangle(-1, -1, -1));
}

TEST_F(Bridge, NonFiniteValuesNeverReachTheModel) {
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> pts;
  pts->InsertNextPoint(std::numeric_limits<double>::quiet_NaN(), 1, 2);
  pts->InsertNextPoint(3, std::numeric_limits<double>::infinity(), 4);
  pd->SetPoints(pts);
  AddColorArray<vtkFloatArray>(pd, "Colors", 3, std::numeric_limits<double>::quiet_NaN());
  std::vector<Vec3f> p(2);
  std::vector<ColorRGBA> c(2);
  MeshFromPolyData(pd, c.data(), p.data(), nullptr);
  // Each non-finite coordinate becomes 0 on its own, and the finite components beside it are kept.
  EXPECT_EQ(p[0], Vec3f(0, 1, 2));
  EXPECT_EQ(p[1], Vec3f(3, 0, 4));
  // The NaN colour gives 0 in r, g and b, while the default alpha of 1 stays.
  EXPECT_EQ(c[0], ColorRGBA(0, 0, 0, 1));
}

// Taking the arrays gives what the copy gives (invalid cells dropped,
// non-finite coordinates as 0) and leaves the poly data empty; arrays that
// someone else holds, or cells that are not all triangles, are refused.
TEST_F(Bridge, TakenArraysMatchTheCopyAndSharedOnesAreRefused) {
  const auto make = [] {
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> pts;  // single precision
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, std::numeric_limits<double>::infinity(), 0);
    pts->InsertNextPoint(0, 1, std::numeric_limits<double>::quiet_NaN());
    pts->InsertNextPoint(4, 5, 6);
    pts->InsertNextPoint(-0.0, 2, 3);  // the sign of zero kept
    pts->InsertNextPoint(7, 8, -std::numeric_limits<double>::infinity());
    pd->SetPoints(pts);
    vtkNew<vtkCellArray> polys;
    // Invalid ids (6, -1) dropped; valid ones whose bits or'ed together
    // reach the point count (5 | 3 | 2 = 7) kept.
    const vtkIdType cells[][3] = {{0, 1, 2}, {0, 1, 6}, {3, 2, 1}, {-1, 0, 1},
                                  {1, 3, 0}, {5, 3, 2}, {4, 5, 0}};
    for (const auto& c : cells) polys->InsertNextCell(3, c);
    pd->SetPolys(polys);
    return pd;
  };
  auto copied = make();
  std::vector<Vec3f> p(6);
  std::vector<Triangle> t(7);
  // The copy is the reference that the taken arrays must match.
  const int32_t count = MeshFromPolyData(copied, nullptr, p.data(), t.data());
  ASSERT_EQ(count, 5);

  auto taken = make();
  Vec3f* positions = nullptr;
  Triangle* triangles = nullptr;
  int32_t taken_count = -1;
  ASSERT_TRUE(TakeMeshFromPolyData(taken, positions, triangles, taken_count));
  EXPECT_EQ(taken_count, count);
  // A byte comparison also tells -0 from +0, so the taken positions must be exactly the copied
  // ones, including zeros put in for non-finite values.
  EXPECT_EQ(std::memcmp(positions, p.data(), p.size() * sizeof(Vec3f)), 0);
  EXPECT_TRUE(std::signbit(positions[4].x));
  for (int i = 0; i < count; ++i) EXPECT_EQ(triangles[i], t[size_t(i)]) << i;
  // After a successful take the poly data holds neither points nor polys.
  EXPECT_EQ(taken->GetNumberOfPoints(), 0);
  EXPECT_EQ(taken->GetNumberOfPolys(), 0);
  // They are the model's to free.
  ModelFree(positions);
  ModelFree(triangles);

  // Anything that someone else may still read, or that free() must not
  // release, is left where it is.
  std::vector<float> callers_memory(18);
  std::vector<vtkSmartPointer<vtkObject>> holders;
  const struct {
    const char* name;
    std::function<void(vtkPolyData*)> spoil;
  } refusals[] = {
      {"points another poly data shares",
       [&](vtkPolyData* pd) {
         auto other = vtkSmartPointer<vtkPolyData>::New();
         other->SetPoints(pd->GetPoints());
         holders.push_back(other);
       }},
      {"an array sharing the points' buffer",
       [&](vtkPolyData* pd) {
         auto twin = vtkSmartPointer<vtkFloatArray>::New();
         twin->ShallowCopy(pd->GetPoints()->GetData());
         holders.push_back(twin);
       }},
      {"points in the caller's memory",
       [&](vtkPolyData* pd) {
         auto* xyz = vtkFloatArray::SafeDownCast(pd->GetPoints()->GetData());
         std::copy(xyz->GetPointer(0), xyz->GetPointer(0) + 18, callers_memory.begin());
         xyz->SetArray(callers_memory.data(), 18, 1);
       }},
      {"32-bit cells", [](vtkPolyData* pd) { pd->GetPolys()->ConvertTo32BitStorage(); }},
      {"a quad among the triangles",
       [](vtkPolyData* pd) {
         const vtkIdType quad[] = {0, 1, 2, 3};
         pd->GetPolys()->InsertNextCell(4, quad);
       }},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto pd = make();
    r.spoil(pd);
    // The cell count is recorded so the test can check that a refused take leaves the cells as
    // they were.
    const vtkIdType polys = pd->GetNumberOfPolys();
    positions = nullptr;
    triangles = nullptr;
    EXPECT_FALSE(TakeMeshFromPolyData(pd, positions, triangles, taken_count));
    EXPECT_EQ(positions, nullptr);
    EXPECT_EQ(triangles, nullptr);
    EXPECT_EQ(pd->GetNumberOfPoints(), 6);
    EXPECT_EQ(pd->GetNumberOfPolys(), polys);
    // And the copy still reads it whole.
    EXPECT_EQ(MeshFromPolyData(pd, nullptr, p.data(), t.data()), count);
  }
}

// Long runs of valid cells (taken four at a time) around invalid ids of
// every kind, at every place in a group of four and at the ends, and cell
// sizes that add up to triangles without being triangles: the taken arrays
// are the copy's, or nothing is taken.
TEST_F(Bridge, TakenCellsMatchTheCopyAroundInvalidIds) {
  // Cell k uses ids (k % 7, (3k + 1) % 7, (5k + 2) % 7), e.g. cell 2 is (2, 0, 5). A spoiled cell
  // has its middle id replaced, so every spoiled cell is dropped from the copy.
  constexpr vtkIdType kPoints = 7;
  const vtkIdType big = vtkIdType(1) << 32;
  const struct {
    const char* name;
    std::vector<std::pair<int, vtkIdType>> spoiled;  // (cell, id put in its middle)
  } cases[] = {
      {"all valid", {}},
      {"the point count", {{0, kPoints}}},
      {"-1", {{5, -1}}},
      {"a valid low half above 32 bits", {{6, big + 1}}},
      {"the largest id", {{7, std::numeric_limits<vtkIdType>::max()}}},
      {"past the 32-bit range", {{9, vtkIdType(INT32_MAX) + 1}}},
      {"several, the last cell too", {{2, kPoints + 3}, {3, -big}, {21, kPoints}, {22, -5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto make = [&c] {
      auto pd = vtkSmartPointer<vtkPolyData>::New();
      vtkNew<vtkPoints> pts;
      for (vtkIdType i = 0; i < kPoints; ++i) pts->InsertNextPoint(double(i), 1.0, -double(i));
      pd->SetPoints(pts);
      vtkNew<vtkCellArray> polys;
      for (int cell = 0; cell < 23; ++cell) {
        vtkIdType ids[3] = {cell % kPoints, (cell * 3 + 1) % kPoints, (cell * 5 + 2) % kPoints};
        for (const auto& s : c.spoiled)
          if (s.first == cell) ids[1] = s.second;
        polys->InsertNextCell(3, ids);
      }
      pd->SetPolys(polys);
      return pd;
    };
    std::vector<Vec3f> p(kPoints);
    std::vector<Triangle> t(23);
    const int32_t count = MeshFromPolyData(make(), nullptr, p.data(), t.data());
    // Each case spoils distinct cells, so the copy keeps 23 less the number of spoiled cells.
    EXPECT_EQ(count, 23 - int32_t(c.spoiled.size()));
    Vec3f* positions = nullptr;
    Triangle* triangles = nullptr;
    int32_t taken_count = -1;
    // A fresh, identical poly data is built, because taking leaves its input empty.
    ASSERT_TRUE(TakeMeshFromPolyData(make(), positions, triangles, taken_count));
    ASSERT_EQ(taken_count, count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(triangles[i], t[size_t(i)]) << i;
    ModelFree(positions);
    ModelFree(triangles);
  }

  // Nine triangles' worth of ids in cells of 2 and 4 points among them.
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> pts;
  for (vtkIdType i = 0; i < kPoints; ++i) pts->InsertNextPoint(double(i), 0.0, 0.0);
  pd->SetPoints(pts);
  vtkNew<vtkCellArray> polys;
  // Seven triangles plus a pair and a quad give 21 + 2 + 4 = 27 ids, the same as nine triangles,
  // yet the take must be refused and all nine cells left in place.
  const vtkIdType tri[] = {0, 1, 2}, pair[] = {3, 4}, quad[] = {0, 2, 4, 6};
  for (int i = 0; i < 7; ++i) polys->InsertNextCell(3, tri);
  polys->InsertNextCell(2, pair);
  polys->InsertNextCell(4, quad);
  pd->SetPolys(polys);
  Vec3f* positions = nullptr;
  Triangle* triangles = nullptr;
  int32_t taken_count = -1;
  EXPECT_FALSE(TakeMeshFromPolyData(pd, positions, triangles, taken_count));
  EXPECT_EQ(positions, nullptr);
  EXPECT_EQ(pd->GetNumberOfPolys(), 9);
}

TEST_F(Bridge, UniformColoursPointsAndAppendedGrid) {
  auto pd = FourPoints();
  // The uniform colour is stored as the "Colors" scalars and read back as RGB, with c keeping its
  // default alpha of 1.
  SetUniformColors(pd, 0.1f, 0.2f, 0.3f);
  std::vector<ColorRGBA> c(4);
  MeshFromPolyData(pd, c.data(), nullptr, nullptr);
  EXPECT_EQ(c[3], ColorRGBA(0.1f, 0.2f, 0.3f, 1));
  EXPECT_STREQ(pd->GetPointData()->GetScalars()->GetName(), "Colors");

  const Vec3f moved[4] = {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}};
  SetPolyDataPoints(moved, 3, pd);  // wrong count: nothing
  EXPECT_EQ(pd->GetPoint(0)[0], 0.0);
  SetPolyDataPoints(moved, 4, pd);
  EXPECT_EQ(pd->GetPoint(3)[1], 6.0);
  std::vector<Vec3f> out(4);
  EXPECT_TRUE(PointsFromVtkPoints(pd->GetPoints(), out.data()));
  EXPECT_EQ(out[2], Vec3f(7, 7, 7));

  // Two clouds appended; the model arrays are sized for 5 of their 8 points.
  vtkNew<vtkAppendFilter> append;
  append->AddInputData(pd);
  append->AddInputData(FourPoints());
  append->Update();
  testing_support::LoadModel(testing_support::MeshData{std::vector<Vec3f>(5), {}});
  MeshRecord.Colors = static_cast<ColorRGBA*>(std::calloc(5, sizeof(ColorRGBA)));
  EXPECT_TRUE(MeshFromAppendedGrid(append));
  EXPECT_EQ(MeshRecord.Positions[1], Vec3f(8, 8, 8));
  EXPECT_EQ(MeshRecord.Positions[4], Vec3f(0, 0, 0));
}

TEST_F(Bridge, SplitAndStoreTheTwoPointGroups) {
  testing_support::MeshData m;
  for (int i = 0; i < 6; ++i) m.positions.push_back({float(i), 0, 0});
  testing_support::LoadModel(m);
  // A base vertex count of 4 splits the six points into a first group, x = 0..3, and a second
  // group, x = 4..5. Their colours are red and blue with alpha 0.5.
  MeshRecord.BaseVertexCount = 4;
  MeshRecord.Colors = static_cast<ColorRGBA*>(std::malloc(6 * sizeof(ColorRGBA)));
  for (int i = 0; i < 6; ++i) MeshRecord.Colors[i] = i < 4 ? ColorRGBA(1, 0, 0, 0.5f) : ColorRGBA(0, 0, 1, 0.5f);
  std::vector<Vec3f> a(4), b(2);
  SplitModelPoints(a.data(), b.data());
  EXPECT_EQ(a[3], Vec3f(3, 0, 0));
  EXPECT_EQ(b[0], Vec3f(4, 0, 0));
  // The first group lost two points; the second keeps the second part's colour.
  const Vec3f kept[2] = {{0, 0, 0}, {2, 0, 0}};
  // After storing two kept points and then the two second-group points, positions are x = 0, 2, 4
  // and 5. Colours are red for slots 0..1 and blue for 2..3, with alpha set to 1.
  StoreModelPointGroups(2, kept, b.data(), 2);
  EXPECT_EQ(MeshRecord.Positions[1], Vec3f(2, 0, 0));
  EXPECT_EQ(MeshRecord.Positions[2], Vec3f(4, 0, 0));
  EXPECT_EQ(MeshRecord.Colors[1], ColorRGBA(1, 0, 0, 1));
  EXPECT_EQ(MeshRecord.Colors[2], ColorRGBA(0, 0, 1, 1));
  EXPECT_EQ(MeshRecord.Colors[3], ColorRGBA(0, 0, 1, 1));
  // Without a first group nothing is written.
  StoreModelPointGroups(0, nullptr, kept, 2);
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(0, 0, 0));
  EXPECT_EQ(MeshRecord.Positions[3], Vec3f(5, 0, 0));
}

}  // namespace
