#pragma once
// Process-wide state of the application shell: the main window and its
// widgets, the sizes the layout keeps, and the start-up values the shell reads.
// Only the GUI thread touches it.
class Fl_Box;
class Fl_Check_Button;
class Fl_Menu_Bar;
class Fl_Progress;
class Fl_Value_Slider;
class Fl_Window;
class OpenGLRenderingWindow;
class DnDReceiver;

extern OpenGLRenderingWindow* MainWindow;
extern Fl_Menu_Bar* MenuBar;
extern Fl_Check_Button* ToolbarButtons[15];
extern Fl_Value_Slider* DetailSlider;
extern Fl_Progress* ProgressBar;
extern DnDReceiver* DropTarget;
extern Fl_Window* CameraPanel;
extern Fl_Window* CameraPreviewWindow;
extern Fl_Box* CameraPreviewBox;
// The OpenGL view made by the GLUT emulation, and its GLUT window id.
extern Fl_Window* GlutView;
extern int GlutViewId;

extern int MainWindowWidth;   // 1024 at load, then every resize
extern int MainWindowHeight;  // 768 at load
extern int GlViewWidth;
extern int GlViewHeight;
// Set while the camera module's side panel takes the right edge of the view.
extern int CameraPanelShown;
// 1 when the driver offers OpenGL 2.0 (buffer objects and shaders).
extern int BuffersEnabled;
// Address of a local of main: the winding repair stops recursing at a fixed
// distance from it.
extern char* MainStackBase;

// The settings the shell reads while it builds the main window; the settings
// file code fills them before (defaults otherwise).
struct ShellSettings {
  float BackgroundTop[3] = {0.0f, 0.0f, 0.0f};
  float BackgroundBottom[3] = {0.45f, 0.5f, 0.9f};
  int StartupTheme = 3;          // 0 none, 1 gtk+, 2 plastic, 3 gleam
  int StartupWindowSize = 100;   // index of a window size; 100: none
};
extern ShellSettings Settings;

inline constexpr int kCameraPanelWidth = 235;
inline constexpr int kMenuBarHeight = 25;
inline constexpr int kBottomStripHeight = 20;
