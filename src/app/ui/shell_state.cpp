/*
 * Defines the shell's globals that the header declares; every widget pointer starts null until the
 * main window is built.
 */
#include "app/ui/shell_state.h"

OpenGLRenderingWindow* MainWindow = nullptr;
Fl_Menu_Bar* MenuBar = nullptr;
Fl_Check_Button* ToolbarButtons[15] = {};
Fl_Value_Slider* DetailSlider = nullptr;
Fl_Progress* ProgressBar = nullptr;
DnDReceiver* DropTarget = nullptr;
Fl_Window* CameraPanel = nullptr;
Fl_Window* CameraPreviewWindow = nullptr;
Fl_Box* CameraPreviewBox = nullptr;
Fl_Window* GlutView = nullptr;
int GlutViewId = 0;

int MainWindowWidth = 1024;
int MainWindowHeight = 768;
int GlViewWidth = 1024;
// 45 is the menu bar (25) plus the bottom strip (20).
int GlViewHeight = 768 - 45;
int CameraPanelShown = 0;
char* MainStackBase = nullptr;

