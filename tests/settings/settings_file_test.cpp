/*
 * Tests how settings are written to and read back from settings.ini. A write emits the ten
 * recent-file entries as lines, then one "key : value" line per setting and toggle, each ended
 * with CRLF. ReadSettings parses such lines in any order, checking the range of each key and
 * falling back to defaults. FakeToolbar stands in for the GUI's toggle buttons through the
 * settings and model hooks, so tests can see which toggles the reader ticks and whether the
 * animation starts. Further tests check that a failed write keeps the old file and leaves no
 * temporary file, and that the save command and File > Exit both write the file.
 */
#include "settings/settings_file.h"

#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "settings/settings_commands.h"
#include "settings_fixture.h"

namespace {

// The bottom toggles of a window, as the GUI's hooks would serve them.
struct FakeToolbar {
  // Toggle states, seeded from the initial states so the toolbar starts as a fresh window's would.
  std::array<bool, kToggleCount> on{};
  // Indices passed to set_toggle, in call order.
  std::vector<int> set_calls;
  int animation_starts = 0;

  // The hooks capture this, so a FakeToolbar must stay alive while settings calls run; the fixture
  // resets the hooks in TearDown.
  FakeToolbar() {
    for (int i = 0; i < kToggleCount; ++i) on[i] = kInitialToggleStates[i] != 0;
    GetSettingsHooks().toggle_state = [this](int i) { return on[i]; };
    GetSettingsHooks().start_animation = [this] { ++animation_starts; };
    Hooks().set_toggle = [this](int i, bool v) {
      on[i] = v;
      set_calls.push_back(i);
    };
  }
};

// Key lines written for a default SettingsRecord and the initial toggle states, in file order
// after the recent-file lines. The values here are the defaults that a bad value falls back to in
// the tests below, such as dot size 5.5, grid size 30.01, zoom speed 0.006, window size 100 and
// theme 3.
const char* const kDefaultSettingsLines =
    "vertex normal length : 48\r\n"
    "face normal length : 48\r\n"
    "dot size : 5.5\r\n"
    "point size : 1.5\r\n"
    "3d axis size : 1\r\n"
    "grid size : 30.01\r\n"
    "grid length : 10\r\n"
    "animation speed : 0.2\r\n"
    "zoom speed : 0.006\r\n"
    "spin speed : 0.2\r\n"
    "pan speed : 0.001\r\n"
    "image to mesh resolution : 20\r\n"
    "Background Color Top : 0 0 0\r\n"
    "Background Color Bottom : 0.45 0.5 0.9\r\n"
    "is animate on : 0\r\n"
    "is edges on : 0\r\n"
    "is 3daxis on : 1\r\n"
    "is smooth on : 0\r\n"
    "is hiddenlines on : 1\r\n"
    "is grids on : 0\r\n"
    "is cube on : 1\r\n"
    "Set Default StartUp Window Size : 100\r\n"
    "Set Default StartUp Window Theme : 3\r\n";

TEST_F(SettingsTest, DefaultsAreWrittenByteForByte) {
  // Slot 1 is empty and slot 2 holds an ampersand. An empty entry becomes an empty line, and
  // entries are written as stored, without menu escaping.
  RecentFiles = {"/home/ann/Documents/SORVANE SCANNER/Samples/models/ScannedCup.ply",
                 "",
                 "/tmp/x & y.stl",
                 "/r/3.ply",
                 "/r/4.ply",
                 "/r/5.ply",
                 "/r/6.ply",
                 "/r/7.ply",
                 "/r/8.ply",
                 "/r/9.ply"};
  WriteSettings();
  EXPECT_EQ(ReadFile("settings.ini"),
            std::string("/home/ann/Documents/SORVANE SCANNER/Samples/models/ScannedCup.ply\r\n"
                        "\r\n"
                        "/tmp/x & y.stl\r\n"
                        "/r/3.ply\r\n/r/4.ply\r\n/r/5.ply\r\n/r/6.ply\r\n/r/7.ply\r\n/r/8.ply\r\n"
                        "/r/9.ply\r\n") +
                kDefaultSettingsLines);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsTest, KnownStateRoundTripsToFiveSignificantDigits) {
  // The toolbar must exist before SettingsFileText, which reads the toggle states through its
  // hook.
  FakeToolbar toolbar;
  Settings.VertexNormalLength = 12.5f;
  Settings.FaceNormalLength = 100000.0f;
  Settings.DotSize = 7.25f;
  Settings.PointSize = 0.001f;
  Settings.AxisSize = 0.0f;
  Settings.GridSize = 64.0f;
  Settings.GridLength = 123456.0f;
  Settings.AnimationSpeed = 359.99f;
  Settings.ZoomSpeed = 0.0123456f;
  Settings.SpinSpeed = 1.0f;
  Settings.PanSpeed = 0.00042f;
  Settings.ImageToMeshResolution = 3.0f;
  Settings.BackgroundTop[0] = 0.1f;
  Settings.BackgroundTop[1] = 0.2f;
  Settings.BackgroundTop[2] = 0.3f;
  Settings.BackgroundBottom[0] = 1.0f;
  Settings.BackgroundBottom[1] = 0.0f;
  Settings.BackgroundBottom[2] = 0.999f;
  Settings.StartupWindowSize = 1;
  Settings.StartupTheme = 0;
  toolbar.on[kToggleAnimate] = true;
  toolbar.on[kToggleEdges] = true;
  toolbar.on[kToggle3DAxis] = false;
  toolbar.on[kToggleShading] = true;
  toolbar.on[kToggleHLines] = false;
  toolbar.on[kToggleGrids] = true;
  toolbar.on[kToggleInfo] = false;
  RecentFiles[0] = "/scans/cup.ply";

  // Numbers keep five significant digits and switch to exponent form from 1e+05 up: 123456 becomes
  // 1.2346e+05 and 0.0123456 becomes 0.012346, while 12.5 and 359.99 print as they are. The value
  // read back, 123460, prints as 1.2346e+05 again, so a second write gives the same bytes.
  const std::string text = SettingsFileText();
  const std::string expected_keys =
      "vertex normal length : 12.5\r\n"
      "face normal length : 1e+05\r\n"
      "dot size : 7.25\r\n"
      "point size : 0.001\r\n"
      "3d axis size : 0\r\n"
      "grid size : 64\r\n"
      "grid length : 1.2346e+05\r\n"
      "animation speed : 359.99\r\n"
      "zoom speed : 0.012346\r\n"
      "spin speed : 1\r\n"
      "pan speed : 0.00042\r\n"
      "image to mesh resolution : 3\r\n"
      "Background Color Top : 0.1 0.2 0.3\r\n"
      "Background Color Bottom : 1 0 0.999\r\n"
      "is animate on : 1\r\n"
      "is edges on : 1\r\n"
      "is 3daxis on : 0\r\n"
      "is smooth on : 1\r\n"
      "is hiddenlines on : 0\r\n"
      "is grids on : 1\r\n"
      "is cube on : 0\r\n"
      "Set Default StartUp Window Size : 1\r\n"
      "Set Default StartUp Window Theme : 0\r\n";
  std::string expected_text = "/scans/cup.ply\r\n";
  for (int k = 1; k < 10; ++k) expected_text += "\r\n";  // nine empty entries
  EXPECT_EQ(text, expected_text + expected_keys);
  ASSERT_TRUE(WriteSettingsFile(PathOf("settings.ini")));

  // A fresh start reads it back.
  Settings = SettingsRecord();
  for (int i = 0; i < kToggleCount; ++i) toolbar.on[i] = kInitialToggleStates[i] != 0;
  ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
  EXPECT_EQ(Settings.VertexNormalLength, 12.5f);
  EXPECT_EQ(Settings.FaceNormalLength, 100000.0f);
  EXPECT_EQ(Settings.DotSize, 7.25f);
  EXPECT_EQ(Settings.PointSize, 0.001f);
  EXPECT_EQ(Settings.AxisSize, 0.0f);
  EXPECT_EQ(Settings.GridSize, 64.0f);
  EXPECT_EQ(Settings.GridLength, 123460.0f);  // 5 significant digits
  EXPECT_EQ(Settings.AnimationSpeed, 359.99f);
  EXPECT_EQ(Settings.ZoomSpeed, 0.012346f);
  EXPECT_EQ(Settings.SpinSpeed, 1.0f);
  EXPECT_EQ(Settings.PanSpeed, 0.00042f);
  EXPECT_EQ(Settings.ImageToMeshResolution, 3.0f);
  EXPECT_EQ(Settings.BackgroundTop[2], 0.3f);
  EXPECT_EQ(Settings.BackgroundBottom[2], 0.999f);
  EXPECT_EQ(Settings.StartupWindowSize, 1);
  EXPECT_EQ(Settings.StartupTheme, 0);
  EXPECT_TRUE(toolbar.on[kToggleAnimate]);
  EXPECT_TRUE(toolbar.on[kToggleEdges]);
  EXPECT_FALSE(toolbar.on[kToggle3DAxis]);
  EXPECT_TRUE(toolbar.on[kToggleShading]);
  EXPECT_FALSE(toolbar.on[kToggleHLines]);
  EXPECT_TRUE(toolbar.on[kToggleGrids]);
  EXPECT_FALSE(toolbar.on[kToggleInfo]);
  // The stored Animate of 1 started the animation once.
  EXPECT_EQ(toolbar.animation_starts, 1);
  // Writing again gives the same bytes.
  EXPECT_EQ(SettingsFileText(), text);
}

TEST_F(SettingsTest, HeadlessRunsKeepTheStoredTogglesThemselves) {
  // No FakeToolbar is made, so no toggle hooks are set. The file text then takes toggle states
  // from what ReadSettings stored, and a toggle absent from the file keeps its initial state, as
  // 3daxis does.
  WriteFile("settings.ini", "is grids on : 1\r\nis cube on : 0\r\n");
  ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
  const std::string text = SettingsFileText();
  EXPECT_NE(text.find("is grids on : 1\r\n"), std::string::npos);
  EXPECT_NE(text.find("is cube on : 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("is 3daxis on : 1\r\n"), std::string::npos);
}

// Every field set to a value that is neither its default nor what the lines
// below write, so that "ignored" and "fell back to the default" differ.
void PresetNonDefaults() {
  Settings.DotSize = 9.0f;
  Settings.GridSize = 64.0f;
  Settings.ZoomSpeed = 0.5f;
  Settings.BackgroundTop[0] = Settings.BackgroundTop[1] = Settings.BackgroundTop[2] = 0.5f;
  Settings.StartupWindowSize = 5;
  Settings.StartupTheme = 1;
  // Grids starts off, so presetting it on tells a line that was ignored apart from a bad value
  // that fell back to the initial state.
  SettingsToggleStates[kToggleGrids] = 1;
}

TEST_F(SettingsTest, MalformedNumberLines) {
  struct Row {
    const char* line;
    // Member pointer, so one table can check different float fields through Settings.*field.
    float SettingsRecord::*field;
    float expected;
  };
  // The rows show the rules. A key must start the line and match case, and white space inside it
  // matches any run or none. A colon must follow the key, and text after a valid number is
  // ignored. A known key with an unusable value resets the field to its default rather than
  // keeping the preset. Grid size takes 100000 but not 1e30, and zoom speed takes 0 but not 1.5.
  const Row rows[] = {
      {"dot size : 7", &SettingsRecord::DotSize, 7.0f},
      {"dot size:7", &SettingsRecord::DotSize, 7.0f},  // blanks match no white space too
      {"dotsize:7", &SettingsRecord::DotSize, 7.0f},
      {"dot \t size  :\t7\r", &SettingsRecord::DotSize, 7.0f},
      {"dot size : 7abc", &SettingsRecord::DotSize, 7.0f},  // the number's tail is ignored
      {"dot size : 1e2", &SettingsRecord::DotSize, 100.0f},
      {" dot size : 7", &SettingsRecord::DotSize, 9.0f},  // not at the first character: ignored
      {"Dot size : 7", &SettingsRecord::DotSize, 9.0f},   // keys are case-sensitive
      {"dot size = 7", &SettingsRecord::DotSize, 9.0f},
      {"dot size : abc", &SettingsRecord::DotSize, 5.5f},  // known key, bad value: default
      {"dot size : ", &SettingsRecord::DotSize, 5.5f},
      {"dot size : nan", &SettingsRecord::DotSize, 5.5f},
      {"dot size : inf", &SettingsRecord::DotSize, 5.5f},
      {"dot size : -1", &SettingsRecord::DotSize, 5.5f},
      {"grid size : 0", &SettingsRecord::GridSize, 30.01f},  // would stall the grid drawing
      {"grid size : -3", &SettingsRecord::GridSize, 30.01f},
      {"grid size : 1e30", &SettingsRecord::GridSize, 30.01f},
      {"grid size : 100000", &SettingsRecord::GridSize, 100000.0f},
      {"zoom speed : 1.5", &SettingsRecord::ZoomSpeed, 0.006f},
      {"zoom speed : 0", &SettingsRecord::ZoomSpeed, 0.0f},
      {"zoom level : 0.2", &SettingsRecord::ZoomSpeed, 0.5f},  // unknown key
  };
  for (const Row& r : rows) {
    // Presetting before every row keeps each row independent of the one before it.
    PresetNonDefaults();
    WriteFile("settings.ini", std::string(r.line) + "\r\n");
    ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
    // The line is streamed into the failure message so a failing row names itself.
    EXPECT_EQ(Settings.*r.field, r.expected) << '"' << r.line << '"';
  }
}

TEST_F(SettingsTest, MalformedColourToggleAndIntegerLines) {
  struct ColourRow {
    const char* line;
    std::array<float, 3> expected;
  };
  // Colour lines need three numbers separated by white space, and a fourth is ignored. A missing,
  // comma-separated or out-of-range component resets all three to the default 0 0 0 rather than
  // keeping the preset 0.5.
  const ColourRow colours[] = {
      {"Background Color Top : 0.1 0.2 0.3", {0.1f, 0.2f, 0.3f}},
      {"Background Color Top:0.1\t0.2   0.3 0.4", {0.1f, 0.2f, 0.3f}},
      {"Background Color Top : 0.1 0.2", {0, 0, 0}},  // fewer than three: default
      {"Background Color Top : 0.1, 0.2, 0.3", {0, 0, 0}},
      {"Background Color Top : 0.1 2 0.3", {0, 0, 0}},
      {"Background Colour Top : 0.1 0.2 0.3", {0.5f, 0.5f, 0.5f}},
  };
  for (const ColourRow& r : colours) {
    PresetNonDefaults();
    // These lines end with LF alone, which the reader takes as it takes CRLF.
    WriteFile("settings.ini", std::string(r.line) + "\n");
    ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Settings.BackgroundTop[i], r.expected[i]) << r.line;
  }

  struct ToggleRow {
    const char* line;
    bool on;
  };
  // A toggle value is truncated to an integer and then tested for non-zero, so 0.9 and -0.5 become
  // 0 and are off while 2 and -1 are on. An unparsable x and an out-of-range 1e40 give the initial
  // state, which is off for grids.
  const ToggleRow toggles[] = {
      {"is grids on : 1", true},   {"is grids on : 0", false}, {"is grids on : 0.9", false},
      {"is grids on : 2", true},   {"is grids on : -1", true}, {"is grids on : -0.5", false},
      {"is grids on : x", false},  // bad value: the toggle's initial state
      {"is grids on : 1e40", false},
  };
  for (const ToggleRow& r : toggles) {
    PresetNonDefaults();
    WriteFile("settings.ini", std::string(r.line) + "\r\n");
    ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
    EXPECT_EQ(SettingsToggleStates[kToggleGrids] != 0, r.on) << r.line;
  }

  struct IntRow {
    const char* line;
    int32_t SettingsRecord::*field;
    int32_t expected;
  };
  // Integers are truncated too: 19.7 gives 19 and is kept, as are 0 and 100, while 20, -1 and 3e9
  // fall back to 100. Theme 7 and nan fall back to 3.
  const IntRow ints[] = {
      {"Set Default StartUp Window Size : 19.7", &SettingsRecord::StartupWindowSize, 19},
      {"Set Default StartUp Window Size : 0", &SettingsRecord::StartupWindowSize, 0},
      {"Set Default StartUp Window Size : 100", &SettingsRecord::StartupWindowSize, 100},
      {"Set Default StartUp Window Size : 20", &SettingsRecord::StartupWindowSize, 100},
      {"Set Default StartUp Window Size : -1", &SettingsRecord::StartupWindowSize, 100},
      {"Set Default StartUp Window Size : 3e9", &SettingsRecord::StartupWindowSize, 100},
      {"Set Default StartUp Window Theme : 2", &SettingsRecord::StartupTheme, 2},
      {"Set Default StartUp Window Theme : 3.9", &SettingsRecord::StartupTheme, 3},
      {"Set Default StartUp Window Theme : 7", &SettingsRecord::StartupTheme, 3},
      {"Set Default StartUp Window Theme : nan", &SettingsRecord::StartupTheme, 3},
  };
  for (const IntRow& r : ints) {
    PresetNonDefaults();
    WriteFile("settings.ini", std::string(r.line) + "\r\n");
    ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
    EXPECT_EQ(Settings.*r.field, r.expected) << r.line;
  }
}

TEST_F(SettingsTest, AnyOrderLaterLinesWinAndTheRestIsStillApplied) {
  // A long path is one line: its tail is never read as a key of its own.
  // (254 bytes before the key: where a reader of 254-byte pieces would cut.)
  const std::string long_path = "/" + std::string(253, 'x') + "grid length : 9";
  // The lines mix LF and CRLF ends with blank and keyless lines. The second grid length line wins
  // over the first, and the bad dot size resets to its default without stopping the lines after
  // it.
  WriteFile("settings.ini",
            "/a.ply\n"
            "grid length : 3\r\n"
            "rubbish line\n"
            "\n"
            "dot size : oops\r\n"
            "point size : 2.5\n"
            "grid length : 4\r\n" +
                long_path + "\r\n");
  // Preset to 9, so the 5.5 below can only come from the bad value's fallback.
  Settings.DotSize = 9.0f;
  ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
  EXPECT_EQ(Settings.GridLength, 4.0f);
  EXPECT_EQ(Settings.PointSize, 2.5f);
  EXPECT_EQ(Settings.DotSize, 5.5f);
}

TEST_F(SettingsTest, MissingFileChangesNothing) {
  Settings.DotSize = 9.0f;
  // A missing file returns false before any field is touched.
  EXPECT_FALSE(ReadSettings(PathOf("settings.ini")));
  EXPECT_EQ(Settings.DotSize, 9.0f);
}

TEST_F(SettingsTest, StoredTogglesTickWithoutCallbacksExceptAnimate) {
  FakeToolbar toolbar;
  std::vector<std::array<float, 3>> colours;
  GetSettingsHooks().set_widgets_background_color = [&](float r, float g, float b) {
    colours.push_back({r, g, b});
  };
  // Only the toggles present in the file reach set_toggle, in file order, and the bottom colour
  // goes to its widgets hook once.
  WriteFile("settings.ini",
            "is animate on : 0\r\nis grids on : 1\r\nBackground Color Bottom : 0.999 0.5 0.25\r\n");
  ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
  EXPECT_EQ(toolbar.set_calls, (std::vector<int>{kToggleAnimate, kToggleGrids}));
  EXPECT_EQ(toolbar.animation_starts, 0);  // a stored 0 only leaves Animate unticked
  EXPECT_TRUE(toolbar.on[kToggleGrids]);
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours[0], (std::array<float, 3>{0.999f, 0.5f, 0.25f}));

  // A stored 1 ticks Animate and also starts the animation through its hook.
  WriteFile("settings.ini", "is animate on : 1\r\n");
  ASSERT_TRUE(ReadSettings(PathOf("settings.ini")));
  EXPECT_TRUE(toolbar.on[kToggleAnimate]);
  EXPECT_EQ(toolbar.animation_starts, 1);
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  WriteFile("settings.ini", "old content\r\n");
  // A disk that fills up part-way: the file-size limit stops the write.
  struct rlimit old_limit;
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring the signal
  // makes the oversized write fail with an error instead.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore = {}, old_action = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit small = old_limit;
  // 100 bytes is less than the key lines alone, so the write is cut off part-way.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteSettingsFile(PathOf("settings.ini"));
  // The limit and the handler are put back right after the one write, before any expectation
  // produces output.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile("settings.ini"), "old content\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});

  // A folder in the way of the file: nothing replaced, nothing left over.
  std::filesystem::remove(PathOf("settings.ini"));
  // The folder gets a child so the test can also check the folder was neither removed nor emptied.
  std::filesystem::create_directories(PathOf("settings.ini/keep"));
  EXPECT_FALSE(WriteSettingsFile(PathOf("settings.ini")));
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("settings.ini/keep")));
  // The listing holds only the folder named settings.ini, so nothing was left beside it.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsTest, WriteSettingsGivesUpSilentlyWithoutItsFolder) {
  // This folder is never created, and the empty listing shows that WriteSettings neither made it
  // nor wrote a file into the test folder.
  UserDataFolder = PathOf("missing/");
  WriteSettings();  // the program never creates the folder
  EXPECT_TRUE(FolderEntries().empty());
  UserDataFolder.clear();  // no user-data folder: nothing is written anywhere
  WriteSettings();
  EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(SettingsTest, SaveSettingsCommandAndExitWriteTheFile) {
  // File > Exit ends the process, so it runs in a death test's child, which
  // runs this test again from the start: it works in the parent's folder.
  if (const char* parent_folder = std::getenv("SORVANE_SETTINGS_EXIT_FOLDER")) {
    // In the child, SetUp has made its own temporary folder. That folder is removed and the
    // parent's is adopted, so the child writes where the parent will read.
    std::filesystem::remove_all(folder_);
    folder_ = parent_folder;
    UserDataFolder = folder_ + "/";
  }
  RegisterSettingsCommands();
  Settings.DotSize = 8.0f;
  // After RegisterSettingsCommands, the command is found by name and writes the file at once.
  ASSERT_TRUE(RunCommand("WriteSettings"));
  EXPECT_NE(ReadFile("settings.ini").find("dot size : 8\r\n"), std::string::npos);

  // File > Exit writes the settings, then ends the process with code 0.
  setenv("SORVANE_SETTINGS_EXIT_FOLDER", folder_.c_str(), 1);
  // 6.5 differs from the 8 written above, so finding it shows that the exit path wrote the file.
  Settings.DotSize = 6.5f;
  EXPECT_EXIT(ExitApplicationCallback(), ::testing::ExitedWithCode(0), "");
  unsetenv("SORVANE_SETTINGS_EXIT_FOLDER");
  EXPECT_NE(ReadFile("settings.ini").find("dot size : 6.5\r\n"), std::string::npos);
}

}  // namespace
