/*
 * Drives the real 3D view inside a test process. OpenView creates the GLUT window once through the
 * toolkit, installs the view's hooks and steps, and registers a display step at the end of each
 * frame that copies the back buffer into a shared Frame, but only while the capture flag is set.
 * RenderFrame raises that flag around one forced redraw and flush, so frames drawn while events
 * are pumped are never read back. Frame's helpers measure the pixels above a brightness threshold.
 * ShowModel opens the view itself, then loads a mesh and resets the scene before drawing once.
 */
#include "view_harness.h"

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/view.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
// Last: Xlib defines macros (Status, None) that clash with names above.
#include <FL/x.H>

namespace view_harness {

namespace {

// Makes OpenView's setup run only once per process.
bool opened = false;
// Set only inside RenderFrame, so redraws caused by pumped events leave captured untouched.
bool capture = false;
Frame captured;

// Keeps the view's stored size and the GL viewport in step; the capture step takes its frame size
// from the viewport.
void Reshape(int w, int h) {
  SetViewSize(w, h);
  glViewport(0, 0, w, h);
}

}  // namespace

void OpenView() {
  if (opened) return;
  opened = true;
  InstallViewHooks();
  RegisterViewSteps();
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(kWidth, kHeight);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
  glutCreateWindow(const_cast<char*>("view test"));
  // Lets the toolkit handle the window's creation events before the view is initialised.
  PumpEvents(0.2);
  InitView();
  glutReshapeFunc(Reshape);
  RegisterDisplayStep(DisplaySlot::FrameEnd, "test capture", [] {
    if (!capture) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    captured.width = viewport[2];
    captured.height = viewport[3];
    captured.rgb.assign(size_t(captured.width) * captured.height * 3, 0);
    // Rows are width * 3 bytes, which need not be a multiple of 4; with the default alignment a
    // 401-pixel row (1203 bytes) would be padded past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The step runs before the swap, so the finished frame is still in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, captured.width, captured.height, GL_RGB, GL_UNSIGNED_BYTE,
                 captured.rgb.data());
  });
  // Waits at most 50 x 0.05 s for the window to be shown, then a further 0.3 s.
  for (int i = 0; i < 50 && !ViewWindow->shown(); ++i) PumpEvents(0.05);
  PumpEvents(0.3);
}

bool Frame::Lit(int x, int y, int threshold) const {
  const unsigned char* p = At(x, y);
  return p[0] > threshold || p[1] > threshold || p[2] > threshold;
}

int Frame::CountLit(int threshold) const {
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) n += Lit(x, y, threshold);
  return n;
}

double Frame::CentroidX(int threshold) const {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (Lit(x, y, threshold)) {
        sum += x;
        ++n;
      }
  // Gives -1 when no pixel is lit.
  return n ? sum / n : -1;
}

double Frame::CentroidY(int threshold) const {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (Lit(x, y, threshold)) {
        sum += y;
        ++n;
      }
  return n ? sum / n : -1;
}

int Frame::LitWidth(int threshold) const {
  int first = width, last = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (Lit(x, y, threshold)) {
        if (x < first) first = x;
        if (x > last) last = x;
      }
  // Lit pixels in columns 10 and 19 give 10; no lit pixel gives 0.
  return last < 0 ? 0 : last - first + 1;
}

Frame RenderFrame() {
  capture = true;
  // If the flush draws nothing, the result is an empty frame of width 0.
  captured = Frame();
  ViewWindow->redraw();
  // Draws the pending redraw now, so the capture step runs while capture is still true.
  Fl::flush();
  capture = false;
  return captured;
}

void PumpEvents(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

bool Xdotool(const std::string& arguments) {
  const std::string id = std::to_string(static_cast<unsigned long>(fl_xid(ViewWindow)));
  size_t start = 0;
  bool ok = true;
  // The <= lets the text after the last '|' run as a step; an empty argument still runs one empty
  // step.
  while (start <= arguments.size()) {
    size_t end = arguments.find('|', start);
    if (end == std::string::npos) end = arguments.size();
    std::string step = arguments.substr(start, end - start);
    for (size_t p = step.find("%W"); p != std::string::npos; p = step.find("%W"))
      step.replace(p, 2, id);
    Fl::flush();
    // Once a step fails, ok stays false and the short-circuit skips running the later steps,
    // though events are still pumped.
    ok = ok && std::system(("xdotool " + step).c_str()) == 0;
    // Each step's events are handled before the next one is sent: a drag
    // sent in one go reaches the toolkit without its motion.
    PumpEvents(0.15);
    start = end + 1;
  }
  return ok;
}

void ShowModel(const testing_support::MeshData& mesh) {
  OpenView();
  testing_support::LoadModel(mesh);
  ModelLoaded = 1;
  HookUploadBuffers(kBufferMesh);
  ViewState = ViewStateRecord();
  DragState = DragStateRecord();
  Settings = SettingsRecord();
  Settings.BackgroundTop[0] = Settings.BackgroundTop[1] = Settings.BackgroundTop[2] = 0;
  Settings.BackgroundBottom[0] = Settings.BackgroundBottom[1] =
      Settings.BackgroundBottom[2] = 0;
  Settings.AxisSize = 0.0f;
  // All toggles off, then only the hidden-line one on.
  for (int i = 0; i < kToggleCount; ++i) SetRenderToggle(i, false);
  SetRenderToggle(kToggleHLines, true);
  SilhouetteShown = 0;
  TriangleIdsShown = 0;
  ColorsShown = 0;
  PointDetailStep = 1;
  RenderFrame();  // the render state follows the toggles from here on
}

}  // namespace view_harness
