// The main window with the real 3D view in this process under Xvfb: the
// Help menu's windows (System Information against glxinfo and /proc, one
// window per item, fresh values after OK, an empty box for a missing
// picture, folders handed to xdg-open as one argument) and the screen
// recorder (Skip Frames over a counted number of frames, the view's size,
// grey without colour, a resize during the recording, a cancelled chooser,
// a new pick completing the file), its videos read back with ffprobe.
#include <gtest/gtest.h>
#include <stdlib.h>

// First: GLEW must come before any other OpenGL header.
#include "app/view/gl_includes.h"
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "app/capture/screen_capture.h"
#include "app/ui/help_windows.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/progress_bar.h"
#include "app/ui/shell_state.h"
#include "app/ui/startup.h"
#include "app/view/view.h"
#include "app/view/view_commands.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "imaging/ui/quorvel_icons.h"
#include "imaging/ui/quorvel_screen_recorder.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "imaging/ui/window_procs.h"
#include "model/command_registry.h"
#include "support/read_only_folders.h"
#include "support/scripted_dialogs.h"

// Last: the X11 headers define names such as None and Bool.
#include <FL/x.H>

#include "x_driver.h"

namespace {

std::string folder;
testing_support::ScriptedDialogs* dialogs = nullptr;
// Frames drawn while the recorder records.
int recording_frames = 0;
// While set, every frame ends with a white bottom row under three black
// ones, drawn before the recorder takes the frame.
bool mark_bottom_row = false;

void MarkBottomRow() {
  if (!mark_bottom_row) return;
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(1, 1, 1, 1);
  glScissor(0, 0, ViewWidth, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 1);
  glScissor(0, 1, ViewWidth, 3);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

void Pump(double seconds) {
  for (double t = 0; t < seconds; t += 0.01) Fl::wait(0.01);
}

// Handles events until the condition holds (at most 15 s).
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1500 && !done(); ++i) Fl::wait(0.01);
  return done();
}

// Draws exactly n frames (no events are handled in between).
void DrawFrames(int n) {
  for (int i = 0; i < n; ++i) {
    GlutView->redraw();
    Fl::flush();
  }
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// "key: value" or "key = value" lines of a tool's output.
std::string Field(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(key);
    if (at == std::string::npos) continue;
    std::string v = line.substr(at + key.size());
    v.erase(0, v.find_first_not_of(" :=\t"));
    return v;
  }
  return {};
}

// ffprobe's view of a video's first stream, frames counted by decoding.
std::map<std::string, std::string> Probe(const std::string& path) {
  const std::string out = Output(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" + path + "'");
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

void Click(const Fl_Widget* w) {
  const Fl_Window* top = w->top_window();
  int ox = 0, oy = 0;
  w->top_window_offset(ox, oy);
  const int x = top->x_root() + ox + w->w() / 2, y = top->y_root() + oy + w->h() / 2;
  Fl::flush();
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                         " click 1").c_str()),
            0);
  Pump(0.3);
}

// The read-only field with that label (labels keep their trailing blanks).
const char* FieldValue(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* c = group->child(i);
    if (auto* out = dynamic_cast<Fl_Output*>(c); out && out->label() && std::strcmp(out->label(), label) == 0)
      return out->value();
    if (auto* g = c->as_group())
      if (const char* v = FieldValue(g, label)) return v;
  }
  return nullptr;
}

void Pick(const std::string& path) {
  Fl_Menu_Item* item = FindMainMenuItem(path);
  ASSERT_NE(item, nullptr) << path;
  ASSERT_TRUE(item->active()) << path << " is greyed out";
  MenuBar->picked(item);
  Pump(0.3);
}

void EnsureMainWindow() {
  if (MainWindow) return;
  char pattern[] = "/tmp/sorvane-help-gui-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = pattern;
  for (const std::string d : {"/home", "/home/Documents", "/home/Documents/SORVANE SCANNER", "/bin"})
    ASSERT_EQ(mkdir((folder + d).c_str(), 0700), 0);
  setenv("HOME", (folder + "/home").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  static testing_support::ScopedScriptedDialogs scripted;
  dialogs = &*scripted;
  Fl::lock();
  InstallProgressBarSink();
  InstallFltkModelHooks();
  InstallViewHooks();
  RegisterViewSteps();
  RegisterViewCommands();
  RegisterDisplayStep(DisplaySlot::FrameEnd, "test: bottom row marked", MarkBottomRow);
  RegisterScreenCaptureCommands();
  RegisterHelpCommands();
  View().init = InitView;
  View().set_size = SetViewSize;
  View().toggle_changed = SetRenderToggle;
  RegisterDisplayStep(DisplaySlot::FrameEnd, "test: frames recorded", [] {
    if (ScreenRecorder && ScreenRecorder->Recording()) ++recording_frames;
  });
  static char name[] = "help_recorder_window_test";
  static char* argv[] = {name, nullptr};
  CreateMainWindow(std::nullopt, 1, argv);
  RefreshMainMenuAvailability();
  Pump(1.0);
}

TEST(SystemInformation, ShowsWhatGlxinfoAndProcShow) {
  EnsureMainWindow();
  Pick("Help/System Information");
  ASSERT_NE(SystemInformationWindow, nullptr);
  Fl_Double_Window* window = SystemInformationWindow;
  EXPECT_TRUE(window->shown());

  const std::string glx = Output("glxinfo -l 2>/dev/null");
  ASSERT_FALSE(glx.empty()) << "glxinfo";
  EXPECT_STREQ(FieldValue(window, "Vendor:                   "),
               Field(glx, "OpenGL vendor string").c_str());
  EXPECT_STREQ(FieldValue(window, "Renderer:                "),
               Field(glx, "OpenGL renderer string").c_str());
  EXPECT_STREQ(FieldValue(window, "OpenGL version:     "), Field(glx, "OpenGL version string").c_str());
  EXPECT_STREQ(FieldValue(window, "GLSL:                      "),
               Field(glx, "OpenGL shading language version string").c_str());
  EXPECT_STREQ(FieldValue(window, "GL_MAX_TEXTURE_SIZE:                                "),
               Field(glx, "GL_MAX_TEXTURE_SIZE").c_str());
  EXPECT_NE(std::string(FieldValue(window, "Renderer:                ")).find("llvmpipe"),
            std::string::npos);

  const std::string meminfo = Output("cat /proc/meminfo");
  const long long total_kb = std::atoll(Field(meminfo, "MemTotal").c_str());
  EXPECT_STREQ(FieldValue(window, "Total memory:          "),
               (std::to_string(total_kb / 1024) + " MB").c_str());
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_STREQ(FieldValue(window, "Vendor:                  "),
               Field(Output("cat /proc/cpuinfo"), "vendor_id").c_str());
#endif
  const std::string in_use = FieldValue(window, "Memory in use:        ");
  ASSERT_FALSE(in_use.empty());
  EXPECT_EQ(in_use.back(), '%');

  // A second pick shows no second window.
  Pick("Help/System Information");
  EXPECT_EQ(SystemInformationWindow, window);
  gui_test::XServer x;
  EXPECT_EQ(x.Find("System Information").size(), 1u);

  // OK, then a pick: a fresh window with the memory as it is now.
  const int used_before = std::atoi(FieldValue(window, "Memory used by KvqS:       "));
  std::vector<char> ballast(256u << 20, 1);
  Fl_Widget* ok = nullptr;
  for (int i = 0; i < window->children(); ++i)
    if (window->child(i)->label() && std::strcmp(window->child(i)->label(), "OK") == 0)
      ok = window->child(i);
  ASSERT_NE(ok, nullptr);
  Click(ok);
  EXPECT_TRUE(PumpUntil([] { return SystemInformationWindow == nullptr; }));
  Pick("Help/System Information");
  ASSERT_NE(SystemInformationWindow, nullptr);
  const int used_after =
      std::atoi(FieldValue(SystemInformationWindow, "Memory used by KvqS:       "));
  EXPECT_GE(used_after - used_before, 200) << "fresh values";
  EXPECT_EQ(ballast[ballast.size() / 2], 1);
  CloseSystemInformationCallback(nullptr, nullptr);
}

Fl_Box* PictureBox(Fl_Double_Window* window) {
  for (int i = 0; i < window->children(); ++i)
    if (auto* box = dynamic_cast<Fl_Box*>(window->child(i)); box && box->w() >= 350 && box->h() >= 260)
      if (box->box() != FL_DOWN_FRAME) return box;
  return nullptr;
}

TEST(HelpWindows, PicturesAboutAndFolders) {
  EnsureMainWindow();
  // No pictures in the user-data folder: the boxes stay empty.
  Pick("Help/Keyboard Shortcuts");
  ASSERT_NE(KeyboardShortcutsWindow, nullptr);
  ASSERT_NE(PictureBox(KeyboardShortcutsWindow), nullptr);
  EXPECT_EQ(PictureBox(KeyboardShortcutsWindow)->image(), nullptr);
  Pick("Help/Mouse Controls");
  ASSERT_NE(MouseControlsWindow, nullptr);
  EXPECT_EQ(PictureBox(MouseControlsWindow)->image(), nullptr);
  CloseKeyboardShortcutsCallback(nullptr, nullptr);
  CloseMouseControlsCallback(nullptr, nullptr);

  // With the pictures the start command puts there.
  const std::string images = folder + "/home/Documents/SORVANE SCANNER/Images";
  ASSERT_EQ(mkdir(images.c_str(), 0700), 0);
  ASSERT_EQ(std::system(("cp " SORVANE_DATA "/Images/*.png '" + images + "'").c_str()), 0);
  Pick("Help/Keyboard Shortcuts");
  ASSERT_NE(KeyboardShortcutsWindow, nullptr);
  Fl_Image* picture = PictureBox(KeyboardShortcutsWindow)->image();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->w(), 800);
  EXPECT_EQ(picture->h(), 534);
  CloseKeyboardShortcutsCallback(nullptr, nullptr);

  Pick("Help/About");
  ASSERT_NE(AboutWindow, nullptr);
  EXPECT_STREQ(AboutWindow->label(), "About");
  EXPECT_EQ(AboutWindow->w(), 759);
  Fl_Double_Window* about = AboutWindow;
  Pick("Help/About");
  EXPECT_EQ(AboutWindow, about);
  CloseAboutCallback(nullptr, nullptr);
  EXPECT_EQ(AboutWindow, nullptr);

  // A folder goes to the file manager as one argument, blank and all.
  const std::string args = folder + "/xdg-open.args";
  std::ofstream(folder + "/bin/xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << args << ".part'\nmv '" << args
      << ".part' '" << args << "'\n";
  ASSERT_EQ(chmod((folder + "/bin/xdg-open").c_str(), 0755), 0);
  setenv("PATH", (folder + "/bin:" + getenv("PATH")).c_str(), 1);
  Pick("Help/Captured Images");
  std::string recorded;
  for (int i = 0; i < 100 && recorded.empty(); ++i) {
    Pump(0.05);
    recorded = gui_test::ReadFile(args);
  }
  EXPECT_EQ(recorded, "1\n" + folder + "/home/Documents/SORVANE SCANNER/CapturedImages\n");

  // Documentation: "Ok" (the others say "OK"); no ReadMe.txt beside this
  // program, so the browser is empty.
  Pick("Help/Documentation");
  ASSERT_NE(DocumentationWindow, nullptr);
  Fl_Browser* browser = nullptr;
  bool ok_button = false;
  for (int i = 0; i < DocumentationWindow->children(); ++i) {
    if (auto* b = dynamic_cast<Fl_Browser*>(DocumentationWindow->child(i))) browser = b;
    const char* label = DocumentationWindow->child(i)->label();
    ok_button = ok_button || (label && std::strcmp(label, "Ok") == 0);
  }
  EXPECT_TRUE(ok_button);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->size(), 0);
  CloseDocumentationCallback(nullptr, nullptr);
  EXPECT_EQ(DocumentationWindow, nullptr);
}

// The motif functions a window asks the window manager for.
long MotifFunctions(Fl_Window* w) {
  Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long functions = -1;
  if (XGetWindowProperty(fl_display, fl_xid(w), motif, 0, 5, False, motif, &type, &format, &count,
                         &after, &data) == Success && data && count >= 2)
    functions = reinterpret_cast<long*>(data)[1];
  if (data) XFree(data);
  return functions;
}

// The width of the first icon a window hands the window manager.
long IconWidth(Fl_Window* w) {
  Atom icon = XInternAtom(fl_display, "_NET_WM_ICON", False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long width = 0;
  if (XGetWindowProperty(fl_display, fl_xid(w), icon, 0, 2, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success && data && count >= 1)
    width = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return width;
}

TEST(WindowProcs, ActOnTheNamedWindowOfThisProgram) {
  EnsureMainWindow();
  EXPECT_FALSE(Quorvel::SetImageWindowIcon("Camera Viewer - Live Video"));
  EXPECT_FALSE(Quorvel::DisableCameraViewerClose());
  Fl_Window viewer(10, 10, 200, 150, "Camera Viewer - Live Video");
  viewer.resizable(&viewer);
  viewer.end();
  viewer.show();
  Pump(0.3);
  EXPECT_TRUE(Quorvel::SetImageWindowIcon("Camera Viewer - Live Video"));
  ASSERT_NE(Quorvel::FindIconResource(Quorvel::kApplicationIconId), nullptr)
      << "the program registers its icon as resource 101";
  Pump(0.2);
  EXPECT_EQ(IconWidth(&viewer), 32) << "the window shows the program's 32 x 32 icon";
  EXPECT_TRUE(Quorvel::DisableCameraViewerClose());
  const long functions = MotifFunctions(&viewer);
  ASSERT_GE(functions, 0);
  EXPECT_EQ(functions & (1L << 5), 0) << "no close";
  EXPECT_EQ(functions & (1L << 4), 0) << "no maximise";
  EXPECT_NE(functions & (1L << 3), 0) << "minimise stays";

  // Another process's id leaves the window alone and goes on.
  Quorvel::ApplyAlwaysOnTop(&viewer, true);
  EXPECT_TRUE(Quorvel::ClearTopmostProc(&viewer, getpid() + 1));
  EXPECT_TRUE(Quorvel::IsMarkedAlwaysOnTop(&viewer));
  EXPECT_FALSE(Quorvel::ClearTopmostProc(&viewer, getpid()));
  EXPECT_FALSE(Quorvel::IsMarkedAlwaysOnTop(&viewer));
  // The walk stops at the first window the procedure acts on.
  static int visited = 0;
  Quorvel::EnumerateTopLevelWindows([](Fl_Window*, int) {
    ++visited;
    return false;
  });
  EXPECT_EQ(visited, 1);
  viewer.hide();
}

class Recorder : public ::testing::Test {
 protected:
  void SetUp() override { EnsureMainWindow(); }
  // Lights Start Recording with the chooser answering path (empty: cancel).
  void Start(const std::string& path, bool click = false) {
    dialogs->file_answers.push_back(path.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{path});
    recording_frames = 0;
    if (click) {
      Click(ScreenRecorder->StartButton);
      // The click has reached the button once the chooser took its answer.
      EXPECT_TRUE(PumpUntil([] { return dialogs->file_answers.empty(); }));
    } else {
      ScreenRecorder->StartButton->value(1);
      ScreenRecorder->StartButton->do_callback();
    }
  }
  void Stop() {
    ScreenRecorder->StartButton->value(0);
    ScreenRecorder->StartButton->do_callback();
  }
  std::string Video(const std::string& name) const { return folder + "/" + name; }
};

TEST_F(Recorder, SkipTwentyOverTwoHundredFramesRecordsTen) {
  RunCommand("ShowScreenRecorder");
  ASSERT_NE(ScreenRecorder, nullptr);
  Pump(0.5);
  EXPECT_EQ(static_cast<int>(ScreenRecorder->SkipFramesSpinner->value()), 20);

  // A cancelled chooser leaves the button unlit.
  Start("", true);
  EXPECT_EQ(ScreenRecorder->StartButton->value(), 0);
  EXPECT_STREQ(ScreenRecorder->StartButton->label(), "Start Recording");

  // A view of odd width and height (as every preset window size gives).
  MainWindow->resize(MainWindow->x(), MainWindow->y(), MainWindow->w() + 1 - ViewWidth % 2,
                     MainWindow->h() + 1 - ViewHeight % 2);
  ASSERT_TRUE(PumpUntil([] { return ViewWidth % 2 == 1 && ViewHeight % 2 == 1; }))
      << ViewWidth << " x " << ViewHeight;
  mark_bottom_row = true;
  Start(Video("take"), true);
  ASSERT_TRUE(ScreenRecorder->Recording());
  EXPECT_STREQ(ScreenRecorder->StartButton->label(), "Stop Recording");
  const int width = ViewWidth, height = ViewHeight;
  ASSERT_LE(recording_frames, 200);
  DrawFrames(200 - recording_frames);
  EXPECT_EQ(recording_frames, 200);
  Stop();
  mark_bottom_row = false;
  EXPECT_STREQ(ScreenRecorder->StartButton->label(), "Start Recording");
  auto p = Probe(Video("take.avi"));
  EXPECT_EQ(p["nb_read_frames"], "10");
  EXPECT_EQ(p["codec_name"], "mjpeg");
  EXPECT_EQ(p["r_frame_rate"], "10/1");
  // A Motion JPEG stream's sizes are even: the next even ones, so that the
  // whole view is in every frame.
  EXPECT_EQ(p["width"], std::to_string(width + 1)) << "the view is " << width << " wide";
  EXPECT_EQ(p["height"], std::to_string(height + 1)) << "the view is " << height << " high";
  // The view's white bottom row, under its three black ones, in the last frame.
  cv::VideoCapture in(Video("take.avi"), cv::CAP_FFMPEG);
  ASSERT_TRUE(in.isOpened());
  cv::Mat last;
  for (cv::Mat f; in.read(f);) last = f.clone();
  ASSERT_FALSE(last.empty());
  ASSERT_GE(last.rows, height);
  const cv::Rect bottom(0, height - 1, width, 1), above(0, height - 3, width, 1);
  EXPECT_GT(cv::mean(last(bottom))[1], 200) << "the view's bottom row";
  EXPECT_LT(cv::mean(last(above))[1], 60) << "the black rows above it";
}

TEST_F(Recorder, WithoutColourTheVideoIsGrey) {
  ScreenRecorder->ColorButton->value(0);
  ScreenRecorder->SkipFramesSpinner->value(1);
  Start(Video("grey"));
  DrawFrames(5);
  Stop();
  ScreenRecorder->ColorButton->value(1);
  ScreenRecorder->SkipFramesSpinner->value(20);
  cv::VideoCapture in(Video("grey.avi"), cv::CAP_FFMPEG);
  ASSERT_TRUE(in.isOpened());
  int frames = 0;
  for (cv::Mat f; in.read(f); ++frames) {
    std::vector<cv::Mat> c;
    cv::split(f, c);
    EXPECT_LE(cv::norm(c[0], c[2], cv::NORM_INF), 3) << "blue equals red";
    EXPECT_GT(cv::mean(c[1])[0], 20) << "not black";
  }
  EXPECT_EQ(frames, 5);
}

TEST_F(Recorder, AResizeDuringTheRecordingLosesNoFrame) {
  Start(Video("resized"));
  const int width = ViewWidth, height = ViewHeight;
  DrawFrames(100);
  MainWindow->resize(MainWindow->x(), MainWindow->y(), MainWindow->w() - 101, MainWindow->h() - 37);
  Pump(0.5);
  ASSERT_NE(ViewWidth, width);
  DrawFrames(std::max(0, 200 - recording_frames));
  const int frames = recording_frames;
  Stop();
  auto p = Probe(Video("resized.avi"));
  EXPECT_EQ(p["nb_read_frames"], std::to_string(frames / 20));
  EXPECT_EQ(p["width"], std::to_string((width + 1) & ~1)) << "the size it was opened with";
  EXPECT_EQ(p["height"], std::to_string((height + 1) & ~1));
}

// A video that cannot be made (its folder missing, a regular file in the
// folder's place, which stops root too, or a read-only folder) is said,
// naming it, and the button stays unlit; a cancelled choice says nothing.
TEST_F(Recorder, AVideoThatCannotBeMadeIsSaid) {
  ASSERT_NE(ScreenRecorder, nullptr);
  std::ofstream(Video("plain")) << "x";
  std::vector<std::string> places = {"missing", "plain"};
  if (testing_support::ReadOnlyFoldersRefuse()) {
    mkdir(Video("locked").c_str(), 0500);
    places.push_back("locked");
  }
  for (const std::string& place : places) {
    dialogs->Clear();
    Start(Video(place + "/take"));
    EXPECT_EQ(ScreenRecorder->StartButton->value(), 0) << place;
    EXPECT_FALSE(ScreenRecorder->Recording()) << place;
    const std::string video = Video(place + "/take.avi");
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|" + platform::WriteFailureText(video)});
  }
  dialogs->Clear();
  Start("");
  EXPECT_TRUE(dialogs->MessageLog().empty());
}

TEST_F(Recorder, ANewPickCompletesTheRunningFile) {
  Start(Video("unfinished"));
  DrawFrames(60);
  const int frames = recording_frames;
  Quorvel::VXE_OglScreenRecorder* old = ScreenRecorder;
  RunCommand("ShowScreenRecorder");
  Pump(0.3);
  EXPECT_NE(ScreenRecorder, nullptr);
  EXPECT_EQ(ScreenRecorder->StartButton->value(), 0);
  (void)old;
  auto p = Probe(Video("unfinished.avi"));
  EXPECT_EQ(p["nb_read_frames"], std::to_string(frames / 20)) << "the file is complete";
}

}  // namespace
