#include "app/ui/main_window.h"

#include <GL/glew.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Icon.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/glut.H>

#include <algorithm>
#include <cmath>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/progress.h"
#include "app/ui/bottom_toggles.h"
#include "app/ui/file_open.h"
#include "app/ui/main_menu.h"
#include "app/ui/options_dialog.h"
#include "app/ui/shell_state.h"
#include "imaging/ui/quorvel_icons.h"
#include "platform/dialogs.h"
#include "platform/folders.h"

// Last: the X11 headers define names such as None and Bool.
#include <FL/x.H>

namespace {

constexpr int kParked = -100000;

void CloseMainWindowCallback(Fl_Widget*, void*) {
  // Escape reaches a window's callback too; it must not end the program.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  ExitApplicationCallback();
}

void CloseCameraPanelCallback(Fl_Widget*, void*) {
  RunShellCommand([] { RunCommand("CloseCameraModuleCallback"); });
}

// The program icon: a fringe pattern, the mark of structured-light scanning.
const Fl_RGB_Image* ProgramIcon() {
  static unsigned char pixels[32 * 32 * 3];
  static Fl_RGB_Image* icon = nullptr;
  if (icon) return icon;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float fringe = 0.5f + 0.5f * std::cos(x * 0.6f + y * 0.15f);
      bool border = x < 2 || y < 2 || x > 29 || y > 29;
      unsigned char* p = pixels + (y * 32 + x) * 3;
      p[0] = border ? 30 : static_cast<unsigned char>(40 + 70 * fringe);
      p[1] = border ? 30 : static_cast<unsigned char>(60 + 90 * fringe);
      p[2] = border ? 60 : static_cast<unsigned char>(120 + 120 * fringe);
    }
  icon = new Fl_RGB_Image(pixels, 32, 32, 3);
  return icon;
}

// The view until the 3D view installs its display: the background gradient.
void DrawEmptyView() {
  glViewport(0, 0, GlViewWidth, GlViewHeight);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glColor3fv(Settings.BackgroundBottom);
  glVertex2f(0, 0);
  glVertex2f(1, 0);
  glColor3fv(Settings.BackgroundTop);
  glVertex2f(1, 1);
  glVertex2f(0, 1);
  glEnd();
  glPopAttrib();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// The richest OpenGL visual the display offers, from the one the view asks for.
int ViewDisplayMode() {
  const int wanted = FL_DOUBLE | FL_ACCUM | FL_ALPHA | FL_DEPTH | FL_STENCIL | FL_MULTISAMPLE;
  for (int drop : {0, int(FL_MULTISAMPLE), int(FL_MULTISAMPLE | FL_ACCUM),
                   int(FL_MULTISAMPLE | FL_ACCUM | FL_STENCIL | FL_ALPHA)})
    if (Fl_Gl_Window::can_do(wanted & ~drop)) return wanted & ~drop;
  return FL_DOUBLE | FL_RGB | FL_DEPTH;
}

}  // namespace

ViewCallbacks& View() {
  static ViewCallbacks callbacks;
  return callbacks;
}

OpenGLRenderingWindow::OpenGLRenderingWindow(int x, int y)
    : Fl_Double_Window(x, y, MainWindowWidth, MainWindowHeight, MainWindowTitle) {
  size_range(100, 100, 0, 0);
  resizable(this);
}

void OpenGLRenderingWindow::RecordSize(int w, int h) {
  MainWindowWidth = w;
  MainWindowHeight = h;
  GlViewWidth = CameraPanelShown ? w - kCameraPanelWidth : w;
  GlViewHeight = h - kMenuBarHeight - kBottomStripHeight;
  if (auto* view = dynamic_cast<Fl_Gl_Window*>(GlutView); view && view->shown()) {
    view->make_current();
    glViewport(0, 0, GlViewWidth, GlViewHeight);
  }
}

void OpenGLRenderingWindow::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  RecordSize(w, h);
  // Place the view now rather than from the reshape inside its next frame,
  // which would draw that frame at the scaled size.
  LayoutMainWindow();
}

void OpenGLRenderingWindow::SetSize(int w, int h) {
  resize(x(), y(), w, h);
  RecordSize(w, h);
}

int OpenGLRenderingWindow::handle(int event) { return Fl_Double_Window::handle(event); }

DnDReceiver::DnDReceiver(int x, int y, int w, int h) : Fl_Box(x, y, w, h) { box(FL_NO_BOX); }

int DnDReceiver::handle(int event) {
  switch (event) {
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
      return 1;
    case FL_PASTE: {
      std::string text(Fl::event_text() ? Fl::event_text() : "", Fl::event_length());
      RunShellCommand([&] { OpenDroppedText(text); });
      return 1;
    }
    default:
      return Fl_Box::handle(event);
  }
}

void SetColourTheme() {
  Fl::set_color(FL_BACKGROUND_COLOR, 50, 50, 50);
  Fl::set_color(FL_BACKGROUND2_COLOR, 160, 160, 160);
  Fl::set_color(FL_FOREGROUND_COLOR, 0, 0, 0);
  for (int i = 0; i < 24; ++i) {
    unsigned char g = static_cast<unsigned char>(i * 135 / 23);
    Fl::set_color(static_cast<Fl_Color>(32 + i), g, g, g);
  }
  Fl::set_color(FL_SELECTION_COLOR, 200, 200, 200);
}

int HandleSwitchArgument(int, char** argv, int& index) {
  if (argv[index] && std::string(argv[index]) == "-switch") {
    index += 1;
    return 1;
  }
  return 0;
}

unsigned BackgroundWidgetColor(const float rgb[3]) {
  auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  unsigned char r = byte(rgb[0]), g = byte(rgb[1]), b = byte(rgb[2]);
  if (r == 0 && g == 0 && b == 0) return FL_BLACK;
  return fl_rgb_color(r, g, b);
}

void ApplyStartupTheme(int theme) {
  switch (theme) {
    case 0:
      Fl::scheme("none");
      if (ProgressBar) ProgressBar->box(FL_DOWN_BOX);
      if (DetailSlider) DetailSlider->box(FL_DOWN_BOX);
      if (MenuBar) MenuBar->box(FL_GLEAM_UP_BOX);
      break;
    case 1:
      Fl::scheme("gtk+");
      if (MenuBar) MenuBar->box(FL_GLEAM_UP_BOX);
      break;
    case 2:
      Fl::scheme("plastic");
      if (ProgressBar) ProgressBar->box(FL_GTK_DOWN_BOX);
      if (DetailSlider) DetailSlider->box(FL_GTK_DOWN_BOX);
      if (MenuBar) MenuBar->box(FL_GLEAM_UP_BOX);
      break;
    case 3:
      Fl::scheme("gleam");
      break;
    default:
      break;
  }
}

void ScreenWorkArea(int& x, int& y, int& w, int& h) { Fl::screen_work_area(x, y, w, h); }

WindowBox StartupWindowBox(int sw, int sh) {
  if (sh < 864) return {5, 30, sw - 10, sh - 30};
  int w = std::min(1024, sw - 24);
  int h = 768, hc = 768;
  if (sh - 100 < 768) {
    h = sh - 40;
    hc = sh - 60;
  }
  return {(sw - w) / 2, (sh - hc) / 2, w, h};
}

WindowBox MainWindowSizeBox(int sw, int sh, int height, int width) {
  width = std::min(width, sw - 24);
  int y;
  if (height > sh - 100) {
    height = sh - 40;
    y = 30;
  } else {
    y = (sh - height) / 2;
  }
  return {(sw - width) / 2, y, width, height};
}

void SetMainWindowSize(int height, int width) {
  if (!MainWindow) return;
  int sx, sy, sw, sh;
  ScreenWorkArea(sx, sy, sw, sh);
  WindowBox box = MainWindowSizeBox(sw, sh, height, width);
  MainWindow->resize(box.x, box.y, box.w, box.h);
}

void MaximizeMainWindow() {
  if (!MainWindow) return;
  int sx, sy, sw, sh;
  ScreenWorkArea(sx, sy, sw, sh);
  MainWindow->resize(5, 30, sw - 10, sh - 30);
}

void LayoutMainWindow() {
  if (GlutView) {
    GlutView->position(0, kMenuBarHeight);
    GlutView->size(GlViewWidth, GlViewHeight);
  }
  if (MenuBar && MainWindow) {
    MenuBar->resize(0, 0, MainWindow->w(), kMenuBarHeight);
    MenuBar->redraw();
  }
  if (CameraPanel && MainWindow) {
    if (CameraPanelShown)
      CameraPanel->resize(MainWindow->w() - kCameraPanelWidth, kMenuBarHeight, kCameraPanelWidth,
                          GlViewHeight - 5);
    else
      CameraPanel->position(kParked, kParked);
  }
  // The camera module places its preview window while its preview runs.
  if (!RunCommand("PlaceCameraPreview") && CameraPreviewWindow)
    CameraPreviewWindow->position(kParked, kParked);
}

void ReshapeView(int w, int h) {
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  if (View().set_size) {
    // The view sets its own viewport and projection every frame.
    View().set_size(w, h);
    LayoutMainWindow();
    return;
  }
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<float>(w) / static_cast<float>(h), 0.1, 5000000.0);
  gluLookAt(0, 0, 210, 0, 0, 0, 0, 1, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  LayoutMainWindow();
}

void CreateMainWindow(const std::optional<std::string>& file, int argc, char** argv) {
  // 1. An empty model's box; the screen.
  MeshRecord.Extent = MeshRecord.BoundsMax = MeshRecord.BoundsMin = MeshRecord.Center = Vec3f();
  int sx, sy, sw, sh;
  ScreenWorkArea(sx, sy, sw, sh);
  int x = (sw - MainWindowWidth) / 2, y = (sh - MainWindowHeight) / 2;

  // 2. Visuals and the light widget background.
  Fl_File_Icon::load_system_icons();
  Fl::visual(FL_INDEX | FL_DOUBLE | FL_ALPHA | FL_MULTISAMPLE);
  Fl::gl_visual(FL_DOUBLE | FL_ACCUM | FL_ALPHA | FL_DEPTH | FL_STENCIL | FL_MULTISAMPLE);
  Fl::set_color(FL_BACKGROUND_COLOR, 240, 240, 240);

  // 3. The window.
  const Fl_Color widget_colour = BackgroundWidgetColor(Settings.BackgroundBottom);
  MainWindow = new OpenGLRenderingWindow(x, y);
  MainWindow->color(widget_colour);
  MainWindow->callback(CloseMainWindowCallback);
  SetOptionsDialogOwner(MainWindow);
  MainWindow->resize(MainWindow->x(), MainWindow->y(), MainWindow->w(), MainWindow->h());
  MainWindow->resizable(MainWindow);
  MainWindow->icon(ProgramIcon());
  // The icon every window of the program can ask for by its resource id.
  Quorvel::SetIconResource(Quorvel::kApplicationIconId, ProgramIcon());
  MainWindow->xclass("sorvane");

  // 4. Detail slider.
  DetailSlider = new Fl_Value_Slider(MainWindowWidth - 70, MainWindowHeight - 20, 70, 20);
  DetailSlider->color(widget_colour);
  DetailSlider->labelcolor(FL_WHITE);
  DetailSlider->value(1);
  DetailSlider->bounds(1, 100);
  DetailSlider->tooltip(
      "This slider's value will adjust the rendering detail of the points.\nNote: 'Points' check "
      "button must be ON.");
  DetailSlider->type(FL_HOR_SLIDER);
  DetailSlider->step(1);

  // 5. Bottom toggles.
  CreateBottomToggles();

  // 6. Progress bar.
  ProgressBar = new Fl_Progress(MainWindowWidth - 1022, MainWindowHeight - 20, 100, 20);
  ProgressBar->minimum(0);
  ProgressBar->maximum(1);
  ProgressBar->color(FL_BLACK);
  ProgressBar->selection_color(widget_colour);

  // 7. Menu bar.
  MenuBar = new Fl_Menu_Bar(0, 0, MainWindowWidth, kMenuBarHeight);
  MenuBar->box(FL_GLEAM_UP_BOX);
  MenuBar->textfont(0);
  MenuBar->textsize(12);
  MenuBar->selection_color(138);
  MenuBar->color(fl_rgb_color(240, 240, 240));
  InstallMainMenu(MenuBar);

  // 8. Folders, settings and the recent files.
  const std::string settings_path = platform::UserDataFolder() + "settings.ini";
  if (const PathCommand* read = FindPathCommand("ReadSettings")) (*read)(settings_path, 0);
  if (const PathCommand* recent = FindPathCommand("InitRecentFiles")) (*recent)(settings_path, 0);

  // 9. Theme.
  ApplyStartupTheme(Settings.StartupTheme);

  // 10. Drop target over the whole window.
  DropTarget = new DnDReceiver(0, 0, MainWindowWidth, MainWindowHeight);

  // 11, 12. Camera preview and side panel, parked until the camera module shows them.
  CameraPreviewWindow = new Fl_Window(kParked, kParked, 200, 200);
  CameraPreviewWindow->color(FL_BLACK);
  CameraPreviewBox = new Fl_Box(0, 0, 200, 200);
  CameraPreviewBox->box(FL_FLAT_BOX);
  CameraPreviewBox->color(FL_BLACK);
  CameraPreviewWindow->end();
  CameraPanel = new Fl_Window(kParked, kParked, kCameraPanelWidth, 595, "Live Camera Module");
  CameraPanel->color(fl_rgb_color(240, 240, 240));
  CameraPanel->callback(CloseCameraPanelCallback);
  RunCommand("BuildCameraPanel");
  CameraPanel->end();
  MainWindow->begin();

  // 13. The toolkit's own switches, and "-switch".
  int index = 1;
  Fl::args(argc, argv, index, HandleSwitchArgument);

  // 14. The OpenGL view inside the window.
  GlViewWidth = MainWindowWidth;
  GlViewHeight = MainWindowHeight - kMenuBarHeight - kBottomStripHeight;
  glutInitWindowSize(GlViewWidth, GlViewHeight);
  glutInitWindowPosition(0, kMenuBarHeight);
  glutInitDisplayMode(ViewDisplayMode());
  GlutViewId = glutCreateWindow(const_cast<char*>(MainWindowTitle));
  GlutView = glut_window;
  // The drop target goes last, above the view: the window offers a drag to
  // its children from the last one, and the view would refuse it.
  MainWindow->add(DropTarget);
  MainWindow->end();

  // 17. Start-up size, given before the window is mapped: a view whose
  // OpenGL drawable is resized before its first frame keeps the first size.
  const bool default_size = Settings.StartupWindowSize == 100;
  const WindowBox box = StartupWindowBox(sw, sh);
  if (default_size)
    MainWindow->resize(box.x, box.y, box.w, box.h);
  else
    RunValueCommand("ApplyStartupWindowSize", Settings.StartupWindowSize);
  MainWindow->show(argc, argv);
  // The toolkit keeps a room for a border below a new window and so lifts a
  // window that reaches the screen's bottom by a pixel; put it back.
  if (default_size && fl_display) XMoveWindow(fl_display, fl_xid(MainWindow), box.x, box.y);

  // 15. OpenGL: extensions first, so nothing makes buffers before they are known.
  glut_window->make_current();
  bool gl20 = false;
  if (View().init) {
    gl20 = View().init();
  } else {
    const GLenum glew_status = glewInit();
    gl20 = glew_status == GLEW_OK && GLEW_VERSION_2_0;
    if (View().init_gl_state) View().init_gl_state();
    glutDisplayFunc(View().display ? View().display : DrawEmptyView);
    if (View().mouse) glutMouseFunc(View().mouse);
    if (View().motion) glutMotionFunc(View().motion);
    if (View().special_key) glutSpecialFunc(View().special_key);
    if (View().keyboard) glutKeyboardFunc(View().keyboard);
    if (View().idle) glutIdleFunc(View().idle);
  }
  glutReshapeFunc(ReshapeView);

  // 16. The updater (step 17 came before the window was shown).
  RunCommand("win_sparkle_init");

  // 18. The command-line file.
  if (file) {
    RunShellCommand([&] { OpenModelFile(*file); });
  } else {
    ProgressEnd();
  }

  // 19. OpenGL 2.0 for buffer objects and shaders.
  if (!gl20) {
    Hooks().set_toggle(kToggleShading, false);
    platform::ShowInformation("Information",
                              "OpenGL driver version of THIS PC may not support many rendering "
                              "features such as VBO. OpenGL >= 2.0 is required.");
  }
}

int BuildMainWindow(const std::optional<std::string>& file, int argc, char** argv) {
  CreateMainWindow(file, argc, argv);
  return Fl::run();
}
