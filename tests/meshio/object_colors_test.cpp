/*
 * Checks how object records colour the vertex runs of a loaded model, through the global mesh
 * record, object list, scene-object list and palette. The fixture replaces the model hooks with
 * recorders of buffer uploads and menu-check changes. TearDown restores the hooks, frees both
 * lists and resets the model, so each test starts from an empty system. A test builds a point
 * model with MakeModel, then an object list with MakeList whose records name consecutive vertex
 * runs. It then calls ApplyObjectColors or ApplyRandomMaterials and compares the colours vertex by
 * vertex. Random colours are checked by reseeding rand and drawing RandomUnitFloat in the same
 * order.
 */
#include "meshio/object_colors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/command_registry.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/object_palette.h"
#include "model/scene_objects.h"
#include "meshio/state.h"
#include "support/model_fixtures.h"

namespace {

// A point model of n vertices with no colours, the counts as loaded, and an
// object list of the given vertex counts and colours (unset: r = g = b = -1).
class ObjectColors : public testing::Test {
 protected:
  // The palette is filled before any test reads ObjectPalette for its expected colours, and the
  // whole hook set is saved so TearDown can put it back unchanged.
  void SetUp() override {
    InitObjectPalette();
    saved_ = Hooks();
    Hooks().upload_buffers = [this](unsigned b) { uploads_.push_back(b); };
    Hooks().set_menu_check = [this](const std::string& p, bool on) { checks_.push_back({p, on}); };
  }
  // The recorders capture this, so the saved hooks go back before the fixture is gone; the list is
  // freed here because MakeList allocates it with new[].
  void TearDown() override {
    Hooks() = saved_;
    delete[] MeshObjectList;
    MeshObjectList = nullptr;
    MeshObjectListSize = MeshObjectCount = 0;
    FreeSceneObjectList();
    SceneObjectCount = 0;
    ResetSystem(true);
  }
  // (The reset this starts with sets the scene-object count to 0.)
  void MakeModel(int n) {
    // n points spaced along x, one per vertex, with no triangles.
    testing_support::MeshData points;
    for (int i = 0; i < n; ++i) points.positions.push_back(Vec3f(float(i), 0, 0));
    testing_support::LoadModel(points);
    // The base counts are set to what was loaded; ApplyRandomMaterials compares them with the
    // lists and does nothing when they differ, as a test below shows by changing them.
    MeshRecord.BaseVertexCount = n;
    MeshRecord.BaseTriangleCount = 0;
    // Loading may upload buffers or toggle menus; only what the call under test does is kept.
    uploads_.clear();
    checks_.clear();
  }
  // Allocated size and count both equal the record count; a record's VertexCount is the length of
  // its run, and the runs follow each other in list order from vertex 0.
  static void MakeList(const std::vector<std::pair<int, ColorRGBA>>& records) {
    delete[] MeshObjectList;
    MeshObjectList = new MeshObject[records.size()];
    MeshObjectListSize = MeshObjectCount = int32_t(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      MeshObjectList[i].VertexCount = records[i].first;
      MeshObjectList[i].Color = records[i].second;
    }
  }
  // All three channels at -1 is the unset marker; Opaque forces alpha 1, as the written vertex
  // colours have.
  static ColorRGBA Unset() { return ColorRGBA(-1, -1, -1, 1); }
  static ColorRGBA Opaque(const ColorRGBA& c) { return ColorRGBA(c.r, c.g, c.b, 1); }

  ModelHooks saved_;
  // One entry per upload call, holding the buffer mask passed.
  std::vector<unsigned> uploads_;
  // Menu path and checked state of each change, in call order.
  std::vector<std::pair<std::string, bool>> checks_;
};

TEST_F(ObjectColors, EachRecordColoursItsRunFromItsColourThePaletteOrChance) {
  MakeModel(9);
  // A coloured first record keeps its colour (alpha written as 1); the second
  // takes palette entry 1, not 0; an empty record shifts nothing.
  MakeList({{2, ColorRGBA(0.2f, 0.3f, 0.4f, 0.5f)}, {3, Unset()}, {0, Unset()}, {4, Unset()}});
  // Runs: vertices 0-1 from record 0, 2-4 from record 1, none from record 2 and 5-8 from record 3,
  // so the palette index follows the record's position, 3, not the number of unset records before
  // it.
  ApplyObjectColors(1, 4);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  const ColorRGBA expected[9] = {
      ColorRGBA(0.2f, 0.3f, 0.4f, 1), ColorRGBA(0.2f, 0.3f, 0.4f, 1), Opaque(ObjectPalette[1]),
      Opaque(ObjectPalette[1]),       Opaque(ObjectPalette[1]),       Opaque(ObjectPalette[3]),
      Opaque(ObjectPalette[3]),       Opaque(ObjectPalette[3]),       Opaque(ObjectPalette[3])};
  for (int v = 0; v < 9; ++v) EXPECT_EQ(MeshRecord.Colors[v], expected[v]) << v;
  EXPECT_EQ(MeshObjectList[1].Color, Opaque(ObjectPalette[1]));  // stored back
  // A record that had its own colour keeps its alpha of 0.5 in the list; only the vertex colours
  // written are opaque.
  EXPECT_EQ(MeshObjectList[0].Color, ColorRGBA(0.2f, 0.3f, 0.4f, 0.5f));
  EXPECT_EQ(ColorsShown, 1);
  EXPECT_EQ(uploads_, std::vector<unsigned>{kBufferColors});
  // The colours menu item is unchecked, then checked once the colours are written, and the colour
  // buffer is uploaded once.
  EXPECT_EQ(checks_, (std::vector<std::pair<std::string, bool>>{{kColorsMenuPath, false},
                                                                {kColorsMenuPath, true}}));
  // A second call keeps the stored colours.
  ApplyObjectColors(1, 4);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(MeshRecord.Colors[v], expected[v]) << v;
}

TEST_F(ObjectColors, HundredFiftyObjectsTakeThePaletteThenRandomColours) {
  MakeModel(150);
  MakeList(std::vector<std::pair<int, ColorRGBA>>(150, {1, Unset()}));
  // Seeding before the call and again before the check makes the draws match: palette entries draw
  // nothing, so the first draw belongs to object 100.
  std::srand(11);
  ApplyObjectColors(1, 150);
  std::srand(11);
  for (int i = 0; i < 150; ++i) {
    // Index 0 only keeps the palette index in range for i of 100 and above; those values are
    // replaced below.
    ColorRGBA expected = Opaque(ObjectPalette[i < 100 ? i : 0]);
    if (i >= 100) {
      const float r = RandomUnitFloat(), g = RandomUnitFloat(), b = RandomUnitFloat();
      expected = ColorRGBA(r, g, b, 1);
    }
    EXPECT_EQ(MeshRecord.Colors[i], expected) << i;
  }
}

// Traces: 5 vertices with runs 3 and 4 colour 0-2 and 3-4; 6 vertices with 5 objects asked use
// only the two listed records; runs 2, 2, 7 over 4 vertices leave the third run nothing to write.
TEST_F(ObjectColors, WritesStopAtTheVertexCountAndTheListsEnd) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<int> runs;
    int count;  // objects asked for
  } cases[] = {
      {"runs longer than the colour array", 5, {3, 4}, 2},
      {"more objects asked than the list holds", 6, {3, 3}, 5},
      {"one run past the end", 4, {2, 2, 7}, 3},
  };
  for (const Case& c : cases) {
    MakeModel(c.vertices);
    std::vector<std::pair<int, ColorRGBA>> records;
    for (int r : c.runs) records.push_back({r, Unset()});
    MakeList(records);
    ApplyObjectColors(1, c.count);
    ASSERT_NE(MeshRecord.Colors, nullptr) << c.name;
    // The check walks the runs with the same cap at the vertex count.
    int v = 0;
    for (size_t r = 0; r < c.runs.size(); ++r)
      for (int k = 0; k < c.runs[r] && v < c.vertices; ++k, ++v)
        EXPECT_EQ(MeshRecord.Colors[v], Opaque(ObjectPalette[r])) << c.name << " " << v;
  }
}

TEST_F(ObjectColors, OneObjectOrNoModelGetsNoColours) {
  MakeModel(4);
  MakeList({{4, Unset()}});
  // A single object gets no colours and leaves the colours menu alone.
  ApplyObjectColors(1, 1);
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  EXPECT_TRUE(checks_.empty());
  // No model is loaded after this reset, so even a two-object list is ignored.
  ResetSystem(true);
  MakeList({{2, Unset()}, {2, Unset()}});
  checks_.clear();  // the reset's
  ApplyObjectColors(1, 2);
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  EXPECT_TRUE(checks_.empty());
}

TEST_F(ObjectColors, RandomMaterialsRecolourEveryObjectOfAValidList) {
  MakeModel(6);
  // Both records already have colours; random materials replace them with one draw of three values
  // per object, in list order, with alpha 1.
  MakeList({{3, ColorRGBA(1, 0, 0, 1)}, {3, ColorRGBA(0, 1, 0, 1)}});
  std::srand(3);
  ApplyRandomMaterials();
  std::srand(3);
  for (int r = 0; r < 2; ++r) {
    const float red = RandomUnitFloat(), green = RandomUnitFloat(), blue = RandomUnitFloat();
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(MeshRecord.Colors[3 * r + k], ColorRGBA(red, green, blue, 1)) << r;
  }
}

TEST_F(ObjectColors, RandomMaterialsDoNothingOnOneObjectOrAfterTheCountsChanged) {
  struct Case {
    const char* name;
    int objects;
    bool counts_changed;
  } cases[] = {{"one object", 1, false}, {"vertices appended", 2, true}};
  for (const Case& c : cases) {
    MakeModel(6);
    // 6 / objects gives runs of 6 or of 3, so the runs cover the model; only the object count or
    // the changed base count decides the outcome.
    std::vector<std::pair<int, ColorRGBA>> records(size_t(c.objects), {6 / c.objects, Unset()});
    MakeList(records);
    // 4 no longer matches the 6 vertices loaded.
    if (c.counts_changed) MeshRecord.BaseVertexCount = 4;
    ApplyRandomMaterials();
    EXPECT_EQ(MeshRecord.Colors, nullptr) << c.name;
  }
  // The same for scene objects.
  MakeModel(6);
  NewSceneObjectList(2);
  SceneObjectCount = 2;
  // 5 differs from the 6 loaded, so the scene-object path also writes nothing.
  MeshRecord.BaseVertexCount = 5;
  ApplyRandomMaterials();
  EXPECT_EQ(MeshRecord.Colors, nullptr);
}

TEST_F(ObjectColors, SceneObjectsColourTheirRunsAndLeaveTheObjectListAlone) {
  MakeModel(7);
  MakeList({{7, ColorRGBA(0.5f, 0.5f, 0.5f, 1)}});  // a single-object list
  // Two scene objects with point counts 3 and 4, giving the runs 0-2 and 3-6 of the 7 vertices.
  NewSceneObjectList(2);
  SceneObjectCount = 2;
  const int sizes[2] = {3, 4};
  for (int i = 0; i < 2; ++i) {
    vtkNew<vtkPoints> pts;
    for (int p = 0; p < sizes[i]; ++p) pts->InsertNextPoint(i, p, 0);
    // Each run's length comes from its object's point count.
    SceneObjectList[i].PolyData->SetPoints(pts);
  }
  std::srand(5);
  ApplyRandomMaterials();
  std::srand(5);
  int v = 0;
  for (int i = 0; i < 2; ++i) {
    const float r = RandomUnitFloat(), g = RandomUnitFloat(), b = RandomUnitFloat();
    for (int k = 0; k < sizes[i]; ++k, ++v) EXPECT_EQ(MeshRecord.Colors[v], ColorRGBA(r, g, b, 1));
  }
  // The single-object list is neither replaced nor recoloured.
  ASSERT_NE(MeshObjectList, nullptr);
  EXPECT_EQ(MeshObjectListSize, 1);
  EXPECT_EQ(MeshObjectList[0].Color, ColorRGBA(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(ObjectColors, CommandsAreRegistered) {
  // Registration is checked by name only.
  RegisterObjectColorCommands();
  EXPECT_TRUE(CommandExists("ApplyRandomMaterials"));
  EXPECT_TRUE(CommandExists("InitObjectPalette"));
}

}  // namespace
