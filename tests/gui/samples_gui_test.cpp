// The samples as a new user meets them: a home without the user-data folder,
// the start command's layout step (scripts/lay_out_user_data.sh) run on it,
// then the real program under Xvfb opens each of the ten entries File >
// Recent Files starts with, from the menu. Each must open: its name in the
// window title, no box, a model drawn; the settings file written at the exit
// lists all ten, newest first. The layout step run again keeps a file the
// user changed and puts back one the user removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_window_test.h"

namespace {

using gui_test::Eventually;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
// The list as the program starts it, in the user-data folder.
const std::vector<std::string> kSampleModels = {
    "ScannedCup.ply", "lion.lwo",     "mech_0.xyz", "bunny.iv",           "cow.dae",
    "apple_0.asc",    "3Dface_c.obj", "wheel.ctm",  "CylinderForCNC.3ds", "glass.off",
};

class Samples : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    gui_test::ProgramFolders folders;
    ASSERT_TRUE(folders.Make("sorvane-samples-gui"));
    folder_ = folders.folder;
    env_ = folders.env;
    // A new user's home: no user-data folder yet.
    data_ = folder_ + "/home/Documents/SORVANE SCANNER/";
    ASSERT_EQ(rmdir(data_.c_str()), 0);
    ASSERT_EQ(chdir((folder_ + "/files").c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override { QuitAndRemoveFolders(); }
  // The start command's layout step in this home; what it printed.
  std::string LayOut() {
    const std::string printed = folder_ + "/layout.txt";
    EXPECT_EQ(gui_test::RunWithEnvironment(
                  env_, "'" SORVANE_LAY_OUT_SCRIPT "' > '" + printed + "'"),
              0);
    return gui_test::ReadFile(printed);
  }
  std::string Sample(const std::string& name) const { return data_ + "Samples/models/" + name; }

  // The user-data folder, with its slash.
  std::string data_;
};

TEST_F(Samples, EveryRecentFileOpensOnAFreshUserDataFolder) {
  EXPECT_EQ(LayOut(), data_.substr(0, data_.size() - 1) + "\n");
  for (const std::string& name : kSampleModels) {
    struct stat s {};
    EXPECT_EQ(stat(Sample(name).c_str(), &s), 0) << name << " not laid out";
  }

  StartProgram();
  if (HasFatalFailure()) return;
  AwayFromDialogs();
  const gui_test::Pixels empty = Settled([&] { return ViewPatch(300, 300); });

  // The tenth item each time: an opened file moves to the top, so the ten
  // come in turn from the last to the first.
  for (int k = 9; k >= 0; --k) {
    const std::string& name = kSampleModels[size_t(k)];
    SCOPED_TRACE(name);
    ASSERT_TRUE(x_.PickFromMenuBar(window_, "Down Down Down Down Down Down Right",
                                   "Down Down Down Down Down Down Down Down Down Return"))
        << "File > Recent Files > item 10 not picked";
    EXPECT_TRUE(x_.WaitFor(kTitle + " - " + name, 30)) << "the title does not name it";
    AwayFromDialogs();
    const gui_test::Pixels shown = Settled([&] { return ViewPatch(300, 300); });
    int changed = 0;
    for (size_t i = 0; i < shown.p.size() && i < empty.p.size(); ++i)
      changed += shown.p[i] != empty.p[i];
    // A point cloud leaves "Points" ticked for the meshes after it: the box
    // then shows as its 8 corners.
    EXPECT_GT(changed, 20) << "no model drawn";
    for (const char* title : {"Error", "Warning", "Done", "Memory"}) {
      EXPECT_TRUE(x_.Find(title).empty()) << "a \"" << title << "\" box";
      for (Window box : x_.Find(title)) x_.KeyOver(box, "Return");
    }
  }

  // Each open put its file at the top of the list.
  AwayFromDialogs();
  Xdo("key alt+q");
  ASSERT_EQ(program_->WaitExit(30), 0);
  program_.reset();
  std::istringstream settings(gui_test::ReadFile(data_ + "settings.ini"));
  std::vector<std::string> recent;
  for (std::string line; recent.size() < 10 && std::getline(settings, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    recent.push_back(line);
  }
  std::vector<std::string> expected;
  for (const std::string& name : kSampleModels) expected.push_back(Sample(name));
  EXPECT_EQ(recent, expected);

  // Laid out again: a changed sample stays as the user left it, a removed
  // one comes back.
  const std::string settings_txt = data_ + "Samples/fringe_images/sphere/settings.txt";
  const std::string original = gui_test::ReadFile(Sample("glass.off"));
  ASSERT_TRUE(gui_test::WriteText(settings_txt, "P: 20\n"));
  ASSERT_EQ(std::remove(Sample("glass.off").c_str()), 0);
  LayOut();
  EXPECT_EQ(gui_test::ReadFile(settings_txt), "P: 20\n");
  EXPECT_EQ(gui_test::ReadFile(Sample("glass.off")), original);
}

}  // namespace
