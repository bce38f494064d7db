// The real program (shell, settings, mesh files, the 3D view with its
// windows and texturing) with a line protocol on standard input for the GUI
// tests that
// drive it through xdotool. Each request is answered with one line on
// standard output that starts with "reply " (the program prints other lines
// there too):
//   "state"   -> key=value pairs: scheme and boxes, lights, background,
//                camera, the open tool windows and their widgets
//   "menu"    -> the menu bar's titles: "title=screen x" pairs and y=
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Value_Slider.H>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "settings/settings_commands.h"
#include "settings/state.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "app/ui/startup.h"
#include "app/view/background_dialog.h"
#include "app/view/camera.h"
#include "app/view/controls_window.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/lighting_dialog.h"
#include "app/view/texturing.h"
#include "app/view/view.h"
#include "app/view/view_commands.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "app/view/view_windows.h"
#include "meshio/meshio_commands.h"
#include "meshio/state.h"
#include "meshio/ui/meshio_gui_hooks.h"

namespace {

// Only the three box types the tests compare get names ("down", "gtk_down", "gleam_up"); any other
// type is reported as its integer value, so an unexpected box still shows up in the reply instead
// of matching by accident.
std::string BoxName(Fl_Boxtype b) {
  if (b == FL_DOWN_BOX) return "down";
  if (b == FL_GTK_DOWN_BOX) return "gtk_down";
  if (b == FL_GLEAM_UP_BOX) return "gleam_up";
  return std::to_string(int(b));
}

// Reads the toolkit's palette entry for c and writes it as "r:g:b" with no spaces, so it stays one
// token of the reply; the default bottom colour, for example, shows as "114:127:229".
std::string Rgb(Fl_Color c) {
  unsigned char r = 0, g = 0, b = 0;
  Fl::get_color(c, r, g, b);
  return std::to_string(r) + ":" + std::to_string(g) + ":" + std::to_string(b);
}

template <class T>
std::string List(const T* values, int n) {
  std::ostringstream s;
  for (int i = 0; i < n; ++i) s << (i ? "," : "") << values[i];
  return s.str();
}

// Screen position of a window's client area.
std::string At(const Fl_Window* w) {
  // x_root and y_root are screen coordinates, which the tests add offsets to when they click with
  // xdotool.
  return std::to_string(w->x_root()) + "," + std::to_string(w->y_root());
}

// Builds one line of space-separated key=value pairs, so no value may contain a space. A widget
// that does not exist yet leaves its key out rather than giving it a default value.
std::string State() {
  std::ostringstream s;
  s << "scheme=" << (Fl::scheme() ? Fl::scheme() : "none") << " theme=" << Settings.StartupTheme;
  if (ProgressBar) s << " progress_box=" << BoxName(ProgressBar->box());
  if (DetailSlider) s << " slider_box=" << BoxName(DetailSlider->box());
  if (MenuBar) s << " menubar_box=" << BoxName(MenuBar->box());
  if (ProgressBar) s << " progress_color=" << Rgb(ProgressBar->selection_color());
  if (DetailSlider) s << " slider_color=" << Rgb(DetailSlider->color());
  if (MainWindow) s << " window_color=" << Rgb(MainWindow->color()) << " main=" << At(MainWindow);
  if (GlutView) s << " view=" << At(GlutView) << "," << GlutView->w() << "," << GlutView->h();
  s << " lights=" << List(LightEnabled, 5) << " two_sided=" << TwoSidedLighting;
  // The GL state is read only when the view's context can be made current; otherwise diffuse0 and
  // gl_two_sided are left out. Both the TwoSidedLighting flag and GL's own setting are reported,
  // so a test can check that they agree.
  if (MakeViewCurrent()) {
    float d[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, d);
    s << " diffuse0=" << List(d, 4);
    GLint two = -1;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two);
    s << " gl_two_sided=" << two;
  }
  s << " top=" << List(Settings.BackgroundTop, 3) << " bottom=" << List(Settings.BackgroundBottom, 3)
    << " bgtex=" << BackgroundTexture;
  s << " zoom=" << ViewState.Zoom << " panx=" << ViewState.PanX << " pany=" << ViewState.PanY
    << " rotx=" << ViewState.RotX << " roty=" << ViewState.RotY << " rotz=" << ViewState.RotZ
    << " size=" << CurrentModelSize();

  // Each tool window reports 1 or 0 for open, and gives its position and widget values only while
  // it is open.
  const LightingDialogWidgets& l = LightingDialog();
  s << " lighting=" << (l.window ? 1 : 0);
  if (l.window) {
    int on[5];
    for (int i = 0; i < 5; ++i) on[i] = l.lights[i]->value();
    s << " lighting_at=" << At(l.window) << " lighting_buttons=" << List(on, 5)
      << " lighting_two_sided=" << int(l.two_sided->value());
  }
  const ControlsWindowWidgets& c = ControlsWindow();
  s << " controls=" << (c.window ? 1 : 0);
  if (c.window)
    s << " controls_at=" << At(c.window) << " zoom_range=" << c.zoom->minimum() << ","
      << c.zoom->maximum() << " panx_range=" << c.pan_x->minimum() << "," << c.pan_x->maximum()
      << " pany_range=" << c.pan_y->minimum() << "," << c.pan_y->maximum()
      << " dial_y=" << c.rot_y->value();
  const BackgroundDialogWidgets& b = BackgroundDialog();
  s << " background=" << (b.window ? 1 : 0);
  if (b.window)
    s << " background_at=" << At(b.window) << " set_image_active=" << int(b.set_image->active());
  return s.str();
}

// Where Fl_Menu_Bar draws its titles: from x + 6, each as wide as its label
// measures plus 16.
std::string MenuTitles() {
  std::ostringstream s;
  // "none" when there is no menu bar or it has no items.
  if (!MenuBar || !MenuBar->menu()) return "none";
  // x walks the titles left to right from 6 pixels in; a title whose label measures 30 pixels
  // moves the next one 46 pixels to the right.
  int x = MenuBar->x() + 6;
  const int root_x = MainWindow ? MainWindow->x_root() : 0;
  for (const Fl_Menu_Item* m = MenuBar->menu(); m && m->text; m = m->next()) {
    const int w = m->measure(nullptr, MenuBar) + 16;
    std::string label = m->text;
    // Spaces become underscores so that a title such as a two-word one stays a single key.
    for (char& ch : label)
      if (ch == ' ') ch = '_';
    s << label << "=" << (root_x + x) << " ";
    x += w;
  }
  // The menu bar's vertical centre on the screen, where every title can be clicked.
  s << "y=" << ((MainWindow ? MainWindow->y_root() : 0) + MenuBar->y() + MenuBar->h() / 2);
  return s.str();
}

// Holds bytes already read that do not yet end in a newline, from one call to the next.
std::string pending;

void Answer(const std::string& request) {
  std::string reply;
  if (request == "state")
    reply = State();
  else if (request == "menu")
    reply = MenuTitles();
  else
    reply = "unknown " + request;
  // The "reply " prefix lets the test skip the program's other output. The flush is needed because
  // stdout is a pipe and therefore buffered, so without it the answer could wait in the buffer
  // until the test times out.
  std::printf("reply %s\n", reply.c_str());
  std::fflush(stdout);
}

// The event loop calls this when fd 0 is readable. On end of file or an error the handler is
// removed, so the loop does not keep calling it for a closed pipe. Every complete line is
// answered, and a partial line waits in pending.
void StdinReady(FL_SOCKET fd, void*) {
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) {
    Fl::remove_fd(fd);
    return;
  }
  pending.append(buffer, size_t(n));
  for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    Answer(line);
  }
}

}  // namespace

// The commands, hooks and view callbacks are all set up before SorvaneMain runs the program.
// Because stdin is watched with add_fd, requests are answered from inside the program's own event
// loop, between its redraws.
int main(int argc, char** argv) {
  RegisterShellCommands();
  RegisterSettingsCommands();
  RegisterMeshioResetSteps();
  RegisterMeshioCommands();
  InstallMeshioGuiHooks();
  InstallViewHooks();
  RegisterViewSteps();
  RegisterViewCommands();
  RegisterViewWindowCommands();
  RegisterTexturingCommands();
  View().init = InitView;
  View().set_size = SetViewSize;
  View().toggle_changed = SetRenderToggle;
  Fl::add_fd(0, FL_READ, StdinReady);
  return SorvaneMain(argc, argv);
}
