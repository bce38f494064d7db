#pragma once
// Process-wide state of the application shell: the main window and its
// widgets, the sizes the layout keeps, and the start-up values the shell reads.
// Only the GUI thread touches it.
#include "settings/state.h"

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
// Address of a local of main: the winding repair stops recursing at a fixed
// distance from it.
extern char* MainStackBase;


inline constexpr int kCameraPanelWidth = 235;
inline constexpr int kMenuBarHeight = 25;
inline constexpr int kBottomStripHeight = 20;
