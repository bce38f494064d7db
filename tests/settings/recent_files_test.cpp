/*
 * Exercises the recent-file list. InitRecentFiles fills ten entries from sample paths and then
 * from the first lines of the settings file. PushRecentFile shifts the entries down and puts a
 * path at the head. RecentFileLabel escapes an entry for a menu, and OpenRecentFile or the
 * OpenRecentFileN command imports an entry. The fixture swaps in a progress sink that counts End
 * calls, and hooks that count label refreshes and log each import with its centre argument, so
 * each test can check the list, the imports, the progress bar and any dialog together.
 */
#include "settings/recent_files.h"

#include <utility>
#include <vector>

#include "model/command_registry.h"
#include "model/progress.h"
#include "settings/settings_commands.h"
#include "settings_fixture.h"
#include "support/scripted_dialogs.h"

namespace {

using Entries = std::array<std::string, kRecentFileCount>;

// Progress sink that ignores everything but End, whose count shows whether an open finished its
// progress bar.
class RecordingProgress : public ProgressSink {
 public:
  void Begin() override {}
  void Show(float, const std::string&) override {}
  void End() override { ++ends; }
  int ends = 0;
};

class RecentFilesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The sink that was in place is kept so TearDown can put it back, and this test's sink never
    // outlives the fixture.
    previous_sink_ = InstallProgressSink(&progress_);
    // The base SetUp resets all settings hooks, so the label-refresh hook has to be installed
    // after it or it would be wiped.
    GetSettingsHooks().refresh_recent_file_labels = [this] { ++label_refreshes_; };
  }
  void TearDown() override {
    InstallProgressSink(previous_sink_);
    SettingsTest::TearDown();
  }

  // An importer that records its calls and succeeds for the given paths.
  void InstallImporter(std::vector<std::string> readable, int32_t triangles = 12) {
    // readable is captured by value, so the caller's vector need not outlive the call. Each call
    // is logged before the match, failing ones too. A match sets the mesh's triangle count and
    // returns 1; anything else returns 0.
    GetSettingsHooks().import_file = [this, readable, triangles](const std::string& path,
                                                                 int centre) {
      imports_.push_back({path, centre});
      for (const auto& r : readable)
        if (r == path) {
          MeshRecord.TriangleCount = triangles;
          return 1;
        }
      return 0;
    };
  }

  // Sample paths sit under the user-data folder, which the fixture points at its temporary folder.
  std::string Sample(const char* name) const { return UserDataFolder + "Samples/models/" + name; }

  RecordingProgress progress_;
  ProgressSink* previous_sink_ = nullptr;
  int label_refreshes_ = 0;
  std::vector<std::pair<std::string, int>> imports_;
};

TEST_F(RecentFilesTest, WithoutAFileTheListHoldsTheSamples) {
  // The fresh folder has no settings.ini, yet the call returns 1, fills all ten entries from the
  // samples and refreshes the labels once.
  EXPECT_EQ(InitRecentFiles(PathOf("settings.ini")), 1);
  const Entries expected = {Sample("ScannedCup.ply"),   Sample("lion.lwo"),
                            Sample("mech_0.xyz"),       Sample("bunny.iv"),
                            Sample("cow.dae"),          Sample("apple_0.asc"),
                            Sample("3Dface_c.obj"),     Sample("wheel.ctm"),
                            Sample("CylinderForCNC.3ds"), Sample("glass.off")};
  EXPECT_EQ(RecentFiles, expected);
  EXPECT_EQ(label_refreshes_, 1);
  // Entry 9 has no ampersand or at sign, so its label is the path unchanged.
  EXPECT_STREQ(RecentFileLabel(9), expected[9].c_str());
}

TEST_F(RecentFilesTest, TheFirstTenLinesOfTheFileReplaceTheSamples) {
  std::string text;
  // Twelve paths are written; only the first ten become entries, and the dot size line after them
  // is never taken as an entry.
  for (int k = 0; k < 12; ++k) text += "/scans/s" + std::to_string(k) + ".ply\r\n";
  text += "dot size : 3\r\n";
  WriteFile("settings.ini", text);
  InitRecentFiles(PathOf("settings.ini"));
  EXPECT_EQ(RecentFiles[0], "/scans/s0.ply");  // line ends stripped, CR included
  EXPECT_EQ(RecentFiles[9], "/scans/s9.ply");
}

TEST_F(RecentFilesTest, AShortFileReplacesOnlyTheFirstEntries) {
  // Three lines, each ended: the fourth entry is reached at the end of the
  // file and becomes empty; the others keep their samples.
  WriteFile("settings.ini", "/a.ply\r\n\r\n/c.ply\r\n");
  InitRecentFiles(PathOf("settings.ini"));
  EXPECT_EQ(RecentFiles[0], "/a.ply");
  EXPECT_EQ(RecentFiles[1], "");
  EXPECT_EQ(RecentFiles[2], "/c.ply");
  EXPECT_EQ(RecentFiles[3], "");
  EXPECT_EQ(RecentFiles[4], Sample("cow.dae"));

  // Without the last line end the fourth entry keeps its sample.
  WriteFile("settings.ini", "/a.ply\n/b.ply\n/c.ply");
  // Each call starts again from the samples: entry 3, emptied by the first read, holds its sample
  // again.
  InitRecentFiles(PathOf("settings.ini"));
  EXPECT_EQ(RecentFiles[2], "/c.ply");
  EXPECT_EQ(RecentFiles[3], Sample("bunny.iv"));
}

TEST_F(RecentFilesTest, RepeatedOpensStackUpNewestFirst) {
  PushRecentFile("/a.ply");
  PushRecentFile("/b.obj");
  PushRecentFile("/a.ply");  // not searched for: stands twice
  EXPECT_EQ(RecentFiles[0], "/a.ply");
  EXPECT_EQ(RecentFiles[1], "/b.obj");
  EXPECT_EQ(RecentFiles[2], "/a.ply");
  EXPECT_EQ(RecentFiles[3], "");
  EXPECT_EQ(MeshRecord.CurrentPath, "/a.ply");
  // Each push refreshes the labels once, and the latest push also becomes the mesh's current path.
  EXPECT_EQ(label_refreshes_, 3);

  // The eleventh push drops the oldest (the first "/a.ply"), the twelfth the
  // next oldest.
  for (int k = 0; k < 8; ++k) PushRecentFile("/f" + std::to_string(k));
  EXPECT_EQ(RecentFiles[0], "/f7");
  EXPECT_EQ(RecentFiles[8], "/a.ply");
  EXPECT_EQ(RecentFiles[9], "/b.obj");
  PushRecentFile("/g");
  EXPECT_EQ(RecentFiles[1], "/f7");
  EXPECT_EQ(RecentFiles[9], "/a.ply");
}

TEST_F(RecentFilesTest, PushingAnEntryOfTheListItselfSurvivesTheShift) {
  for (int k = 9; k >= 0; --k) PushRecentFile("/e" + std::to_string(k));
  // The argument is a reference into slot 5, which the shift overwrites with /e4. The head must
  // still read /e5, so the value has to be taken before the entries move.
  PushRecentFile(RecentFiles[5]);
  const Entries expected = {"/e5", "/e0", "/e1", "/e2", "/e3", "/e4", "/e5", "/e6", "/e7", "/e8"};
  EXPECT_EQ(RecentFiles, expected);
  EXPECT_EQ(MeshRecord.CurrentPath, "/e5");
}

TEST_F(RecentFilesTest, MenuLabelsShowAmpersandsAndAtSignsLiterally) {
  PushRecentFile("/scans/R&D @home/cup.ply");
  EXPECT_STREQ(RecentFileLabel(0), "/scans/R&&D @@home/cup.ply");
  EXPECT_STREQ(RecentFileLabel(1), "");
  // Slot 1 is empty and index 10 is past the ten entries; both give an empty label.
  EXPECT_STREQ(RecentFileLabel(10), "");
}

TEST_F(RecentFilesTest, OpeningAnItemImportsItsFileAndMovesItToTheHead) {
  InstallImporter({"/m/two.ply"});
  RecentFiles = {"/m/one.ply", "/m/two.ply", "/m/three.ply"};
  RegisterSettingsCommands();
  // Command numbers count from 1, so OpenRecentFile2 opens slot 1.
  ASSERT_TRUE(RunCommand("OpenRecentFile2"));
  ASSERT_EQ(imports_.size(), 1u);
  EXPECT_EQ(imports_[0], (std::pair<std::string, int>{"/m/two.ply", 1}));  // moved to its barycentre
  // The opened path is pushed to the head as a new entry, and its old slot stays, so it appears
  // twice.
  const Entries expected = {"/m/two.ply", "/m/one.ply", "/m/two.ply", "/m/three.ply"};
  EXPECT_EQ(RecentFiles, expected);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(progress_.ends, 1);
}

TEST_F(RecentFilesTest, AFailedOpenLeavesTheListAndAnEmptyItemDoesNothing) {
  testing_support::ScopedScriptedDialogs dialogs;
  InstallImporter({});
  RecentFiles = {"/m/missing.ply", ""};
  const Entries before = RecentFiles;

  // An unreadable path still calls the importer and ends the progress bar, but pushes nothing and
  // leaves ModelLoaded at 0.
  OpenRecentFile(1);
  EXPECT_EQ(imports_.size(), 1u);
  EXPECT_EQ(RecentFiles, before);
  EXPECT_EQ(ModelLoaded, 0);
  EXPECT_EQ(progress_.ends, 1);  // the bar ends full even after a failure

  OpenRecentFile(2);  // empty entry: no import, the progress bar left alone
  EXPECT_EQ(imports_.size(), 1u);
  EXPECT_EQ(progress_.ends, 1);
  EXPECT_TRUE(dialogs->boxes.empty());

  // No reader installed at all: the open fails the same way.
  GetSettingsHooks().import_file = nullptr;
  OpenRecentFile(1);
  EXPECT_EQ(RecentFiles, before);
  EXPECT_EQ(progress_.ends, 2);
}

TEST_F(RecentFilesTest, AHugeMeshGetsTheShaderSuggestion) {
  // Runs once with a Yes answer and once with no answer scripted. The shading toggle is set either
  // way, and only Yes loads the default shader.
  for (const bool accept : {true, false}) {
    testing_support::ScopedScriptedDialogs dialogs;
    if (accept) dialogs->answers = {platform::Answer::Yes};
    std::vector<std::pair<int, bool>> toggles;
    Hooks().set_toggle = [&](int i, bool on) { toggles.push_back({i, on}); };
    int shader_loads = 0;
    GetSettingsHooks().load_default_shader = [&] { ++shader_loads; };
    // 1000001 triangles is one over the million that triggers the question.
    InstallImporter({"/big.ply"}, 1000001);
    RecentFiles[0] = "/big.ply";

    OpenRecentFile(1);
    EXPECT_EQ(toggles, (std::vector<std::pair<int, bool>>{{kToggleShading, true}}));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, testing_support::RecordedBox::Question);
    EXPECT_EQ(dialogs->boxes[0].title, "Warning");
    EXPECT_EQ(dialogs->boxes[0].text,
              "Mesh is too large having more than 1 million triangles. It is recommended to "
              "enable the OGL Shaders for maximum performance. Do you want to enable?");
    EXPECT_EQ(shader_loads, accept ? 1 : 0);
    EXPECT_EQ(ModelLoaded, 1);
  }

  // Exactly 1,000,000 triangles asks nothing.
  testing_support::ScopedScriptedDialogs dialogs;
  // The check is strictly greater than a million; slot 0 still holds /big.ply from the loop.
  InstallImporter({"/big.ply"}, 1000000);
  OpenRecentFile(1);
  EXPECT_TRUE(dialogs->boxes.empty());
}

}  // namespace
