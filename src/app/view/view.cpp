#include "app/view/view.h"

#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>

#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "app/view/display.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/lighting_dialog.h"
#include "app/view/material.h"
#include "app/view/mesh_buffers.h"
#include "app/view/render_state.h"
#include "app/view/textures.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"

namespace {

int Modifiers() {
  const int state = glutGetModifiers();
  int m = 0;
  if (state & GLUT_ACTIVE_SHIFT) m |= kModShift;
  if (state & GLUT_ACTIVE_CTRL) m |= kModCtrl;
  if (state & GLUT_ACTIVE_ALT) m |= kModAlt;
  return m;
}

void RedrawView() {
  if (ViewWindow) ViewWindow->redraw();
}

void SetViewCursor(ViewCursor c) {
  if (!ViewWindow) return;
  Fl_Cursor shape = FL_CURSOR_DEFAULT;
  switch (c) {
    case ViewCursor::Default: shape = FL_CURSOR_DEFAULT; break;
    case ViewCursor::Cross: shape = FL_CURSOR_CROSS; break;
    case ViewCursor::WestEast: shape = FL_CURSOR_WE; break;
    case ViewCursor::NorthSouth: shape = FL_CURSOR_NS; break;
  }
  ViewWindow->cursor(shape, FL_BLACK, FL_WHITE);
}

// While a frame source brings frames the idle pass runs at a display's
// refresh rate (the information cube keeps the pace of a synchronised loop);
// the event loop sleeps in between instead of turning idly.
constexpr double kRestingPassSeconds = 1.0 / 60.0;

void RestingPass(void*) {
  IdleUpdate();
  if (!AnyFrameSource())
    glutIdleFunc(IdleCallback);
  else
    Fl::repeat_timeout(kRestingPassSeconds, RestingPass);
}

// Runs on every turn of the event loop, before it would wait. At rest the
// idle pass is not installed and the loop sleeps until an event, a wake-up or
// a timer; whatever woke it may have started something that moves (the
// animation, the simulator, a scanner, the recorder), so the loop tries one
// pass, which stays installed for as long as it moves something.
void ArmIdlePass(void*) {
  if (!Fl::has_timeout(RestingPass)) glutIdleFunc(IdleCallback);
}

void DeleteModelTexture() {
  if (ModelTexture != 0 && MakeViewCurrent()) DeleteTexture(ModelTexture);
  ModelTexture = 0;
}

}  // namespace

void InstallViewHooks() {
  ModelHooks& h = Hooks();
  h.upload_buffers = [](unsigned buffers) {
    // Without a context the draw path uploads what it finds stale.
    if (MakeViewCurrent()) UploadMeshBuffers(buffers);
  };
  h.delete_mesh_buffers = [] {
    MakeViewCurrent();
    DeleteMeshBuffers();
  };
  h.redraw = RedrawView;
  h.apply_material = [](const std::string& name) { ApplyNamedMaterial(name); };
  ViewHooksRecord& v = ViewHooks();
  v.redraw = RedrawView;
  v.set_cursor = SetViewCursor;
  v.pick_model_point = [](int x, int y) {
    if (!MakeViewCurrent()) return Vec3f();
    DrawOwedFrame();
    return PickModelPoint(x, y);
  };
}

void RegisterViewSteps() {
  RegisterResetStep(ResetSlot::Display, "view display state", [](bool) { ResetDisplayState(); });
  RegisterResetStep(ResetSlot::View, "view camera", [](bool) { ResetCameraState(); });
  RegisterResetStep(ResetSlot::Lighting, "view lighting", [](bool) {
    ResetLighting();
    RefreshLightingDialog();
  });
  RegisterResetStep(ResetSlot::Images, "view model texture", [](bool) { DeleteModelTexture(); });
  RegisterClearMeshStep("view", [] {
    DeleteModelTexture();
    Transparency = 0;
    UvTextureActive = 0;
    ResetLighting();
    RefreshLightingDialog();
    ViewState.PlainProjection = 1;
  });
}

bool InitView() {
  ViewWindow = glut_window;
  if (!ViewWindow) return false;
  ViewWindow->make_current();
  glewExperimental = GL_TRUE;
  ViewGlReady = glewInit() == GLEW_OK ? 1 : 0;
  InitGlState();
  // glewExperimental marks a version as present whenever its entry points
  // resolve, so the driver's own version string decides.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const bool gl20 = version && std::atoi(version) >= 2;
  BuffersEnabled = (ViewGlReady && gl20) ? 1 : 0;
  SetViewSize(ViewWindow->w(), ViewWindow->h());
  glutDisplayFunc(DisplayScene);
  glutMouseFunc(MouseCallback);
  glutMotionFunc(MotionCallback);
  glutSpecialFunc(SpecialKeyCallback);
  glutKeyboardFunc(KeyboardCallback);
  if (!Fl::has_check(ArmIdlePass)) Fl::add_check(ArmIdlePass);
  return BuffersEnabled != 0;
}

void SetViewSize(int width, int height) {
  ViewWidth = width > 0 ? width : 1;
  ViewHeight = height > 0 ? height : 1;
}

void SetPointDetail(int step) {
  PointDetailStep = step < 1 ? 1 : (step > 100 ? 100 : step);
  RequestViewRedraw();
}

void MouseCallback(int button, int state, int x, int y) {
  HandleMouse(button, state, x, y, Modifiers());
}

void MotionCallback(int x, int y) { HandleMotion(x, y); }

void SpecialKeyCallback(int key, int x, int y) {
  int code = -1;
  switch (key) {
    case GLUT_KEY_LEFT: code = kKeyLeft; break;
    case GLUT_KEY_RIGHT: code = kKeyRight; break;
    case GLUT_KEY_UP: code = kKeyUp; break;
    case GLUT_KEY_DOWN: code = kKeyDown; break;
    case GLUT_KEY_PAGE_UP: code = kKeyPageUp; break;
    case GLUT_KEY_PAGE_DOWN: code = kKeyPageDown; break;
    default: break;
  }
  if (code >= 0) HandleSpecialKey(code, x, y, Modifiers());
}

void KeyboardCallback(unsigned char key, int x, int y) { HandleKeyboard(key, x, y, Modifiers()); }

void IdleCallback() {
  const bool moved = IdleUpdate();
  if (AnyFrameSource()) {
    glutIdleFunc(nullptr);
    if (!Fl::has_timeout(RestingPass)) Fl::add_timeout(kRestingPassSeconds, RestingPass);
    return;
  }
  // Nothing moves: the loop may sleep until something happens.
  if (!moved) glutIdleFunc(nullptr);
}
