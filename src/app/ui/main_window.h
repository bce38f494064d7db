#pragma once
// The main window: menu bar, OpenGL view, bottom strip with the progress bar,
// fifteen display toggles and the detail slider; its builder, layout and the
// window-size helpers.
#include <optional>
#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

class OpenGLRenderingWindow : public Fl_Double_Window {
 public:
  // At (x, y) with size MainWindowWidth x MainWindowHeight and the main title.
  OpenGLRenderingWindow(int x, int y);
  void resize(int x, int y, int w, int h) override;
  int handle(int event) override;
  virtual void SetSize(int w, int h);

 private:
  void RecordSize(int w, int h);
};

// Accepts files dropped on the main window.
class DnDReceiver : public Fl_Box {
 public:
  DnDReceiver(int x, int y, int w, int h);
  int handle(int event) override;
};

// What the 3D view installs before the main window is built. Absent entries
// leave the view with the plain background and no input handling.
struct ViewCallbacks {
  // The 3D view, called with its GL window current: GLEW, the view's GL state
  // and its own GLUT callbacks. Returns whether OpenGL 2.0 is there. When set,
  // the callbacks below except set_size and toggle_changed are not used.
  bool (*init)() = nullptr;
  // The view's size in pixels, from every reshape.
  void (*set_size)(int w, int h) = nullptr;
  // A bottom toggle changed (its widget, a menu item or the set_toggle hook).
  void (*toggle_changed)(int index, bool on) = nullptr;
  void (*init_gl_state)() = nullptr;
  void (*display)() = nullptr;
  void (*idle)() = nullptr;
  void (*mouse)(int button, int state, int x, int y) = nullptr;
  void (*motion)(int x, int y) = nullptr;
  void (*special_key)(int key, int x, int y) = nullptr;
  void (*keyboard)(unsigned char key, int x, int y) = nullptr;
};
ViewCallbacks& View();

// The colour map set before any window exists.
void SetColourTheme();

// Builds everything, opens the file, runs the event loop; returns its result.
int BuildMainWindow(const std::optional<std::string>& file, int argc, char** argv);
// The same without running the event loop (the GUI tests drive the loop).
void CreateMainWindow(const std::optional<std::string>& file, int argc, char** argv);

// Extra argument handler for the toolkit's parser: consumes "-switch".
int HandleSwitchArgument(int argc, char** argv, int& index);

// The GLUT reshape callback of the view.
void ReshapeView(int w, int h);
// Puts the view, menu bar, camera panel and preview into their places.
void LayoutMainWindow();

struct WindowBox {
  int x, y, w, h;
  bool operator==(const WindowBox& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// The default start-up placement on a work area of sw x sh.
WindowBox StartupWindowBox(int sw, int sh);
// Where SetMainWindowSize puts a window of the asked size on sw x sh.
WindowBox MainWindowSizeBox(int sw, int sh, int height, int width);
// Resizes the main window to the asked size, centred and clamped to the screen.
void SetMainWindowSize(int height, int width);
void MaximizeMainWindow();
// The screen's work area as the toolkit reports it.
void ScreenWorkArea(int& x, int& y, int& w, int& h);

// Applies a start-up theme index (0 none, 1 gtk+, 2 plastic, 3 gleam).
void ApplyStartupTheme(int theme);
// The widget colour of the bottom background colour (black for 0, 0, 0).
unsigned BackgroundWidgetColor(const float rgb[3]);
