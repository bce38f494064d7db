/*
 * Turns mouse, motion and key events into changes of the shared view state, and asks for a redraw
 * after each event. A button press sets a rotate, zoom or pan flag in DragState and records where
 * it began. FollowPointer then applies each movement to that drag, and the release clears the
 * flag. An Alt drag records a selection rectangle in GL coordinates instead. Keys that belong to
 * other parts run registered commands by name.
 */
#include "app/view/view_input.h"

#include <cctype>
#include <cstdio>

#include "model/command_registry.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"
#include "app/view/camera.h"
#include "app/view/normal_lines.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"

namespace {

// Cursor and picking go through hooks, so without an installed GL layer the cursor is left alone
// and every pick gives a default Vec3f.
void SetCursor(ViewCursor c) {
  if (ViewHooks().set_cursor) ViewHooks().set_cursor(c);
}

Vec3f PickAt(int x, int y) {
  if (ViewHooks().pick_model_point) return ViewHooks().pick_model_point(x, y);
  return {};
}

// The modifier set must match exactly: Ctrl held together with Shift does not count as Ctrl.
bool Only(int modifiers, int bit) { return modifiers == bit; }

// Window y runs downwards and the GL rectangle's y upwards: with ViewHeight 723, y = 0 becomes
// 722.
void UpdateSelectionCorner(int x, int y) {
  SelectionRect.CornerX = x;
  SelectionRect.CornerY = ViewHeight - y - 1;
}

void FlipRenderToggle(int index) { ChangeRenderToggle(index, !RenderToggle(index)); }

// Keys that run a command of another part; nothing while it is not built.
void RunNamedCommand(const char* name) { RunCommand(name); }

// The drag in progress follows the pointer to (x, y).
void FollowPointer(int x, int y) {
  // Only one drag applies per event, checked in the order rotate, zoom, pan; the selection corner
  // follows the pointer whichever drag is active.
  if (DragState.Rotating) {
    // Turns scale with pixel movement: 10 pixels to the right with SpinSpeed 0.5 adds 5 degrees to
    // RotY.
    ViewState.RotY += float(x - DragState.RotateLastX) * Settings.SpinSpeed;
    ViewState.RotX += float(y - DragState.RotateLastY) * Settings.SpinSpeed;
    DragState.RotateLastX = x;
    DragState.RotateLastY = y;
    if (SelectionDragging) UpdateSelectionCorner(x, y);
  } else if (DragState.Zooming) {
    ViewState.Zoom = DragZoom(ViewState.Zoom, CurrentModelSize(), y - DragState.ZoomLastY,
                              Settings.ZoomSpeed);
    DragState.ZoomLastX = x;
    DragState.ZoomLastY = y;
    if (SelectionDragging) UpdateSelectionCorner(x, y);
  } else if (DragState.Panning) {
    // While selecting, a pan drag only moves the selection corner and leaves the pan and its last
    // position untouched.
    if (SelectionDragging) {
      UpdateSelectionCorner(x, y);
    } else {
      // Pan per pixel grows with the model size: size 200 and PanSpeed 0.001 give 0.2 units per
      // pixel.
      const float k = static_cast<float>(CurrentModelSize() * Settings.PanSpeed);
      ViewState.PanX += float(x - DragState.PanLastX) * k;
      // PanY moves against window y: dragging down by 5 pixels lowers PanY by 5k.
      ViewState.PanY -= float(y - DragState.PanLastY) * k;
      DragState.PanLastX = x;
      DragState.PanLastY = y;
    }
  } else if (SelectionDragging) {
    UpdateSelectionCorner(x, y);
  }
  DragState.MotionLastX = x;
  DragState.MotionLastY = y;
}

}  // namespace

// Out-of-range indices and unchanged values return early, so no redraw is requested for them.
void SetRenderToggle(int index, bool on) {
  if (index < 0 || index >= kToggleCount) return;
  if (ToolbarToggles[index] == (on ? 1 : 0)) return;
  ToolbarToggles[index] = on ? 1 : 0;
  RequestViewRedraw();
}

bool RenderToggle(int index) {
  if (index < 0 || index >= kToggleCount) return false;
  return ToolbarToggles[index] != 0;
}

// The view's copy changes first, then HookSetToggle passes the change on to the main window.
void ChangeRenderToggle(int index, bool on) {
  SetRenderToggle(index, on);
  HookSetToggle(index, on);
}

// Calling this with the toggle already in that state still restarts or stops the spin, because
// only the toggle write returns early.
void AnimateToggleCallback(bool on) {
  SetRenderToggle(kToggleAnimate, on);
  if (on) {
    ViewState.AnimationAngle = ViewState.RotY;
    ViewState.Animating = 1;
  } else {
    ViewState.RotY = ViewState.AnimationAngle;
    ViewState.Animating = 0;
  }
}

void HandleMouse(int button, int state, int x, int y, int modifiers) {
  const bool down = state == kButtonDown;
  const double s = CurrentModelSize();
  // A release may come with moves of its own: the toolkit folds the moves it
  // reads in one batch with the release (behind a long frame, as a large
  // model's is) into the release and sends none of them. The drag ends where
  // the pointer was let go; a drag that another one held back (two buttons
  // down) starts from there, so that letting go of both moves nothing more.
  if (!down && button <= kRightButton) {
    FollowPointer(x, y);
    DragState.RotateLastX = DragState.ZoomLastX = DragState.PanLastX = x;
    DragState.RotateLastY = DragState.ZoomLastY = DragState.PanLastY = y;
  }
  switch (button) {
    case kLeftButton:
      // Alt alone starts a selection instead of a rotation, anchored where the button went down.
      if (Only(modifiers, kModAlt)) {
        if (down) {
          SetCursor(ViewCursor::WestEast);
          SelectionRect.AnchorX = x;
          SelectionRect.AnchorY = ViewHeight - y - 1;
          UpdateSelectionCorner(x, y);
          SelectionDragging = 1;
        } else {
          SetCursor(ViewCursor::Default);
          SelectionDragging = 0;
        }
        break;
      }
      if (down) {
        // Ctrl adds a pick of the model point under the pointer, and the click then still starts a
        // rotation.
        if (Only(modifiers, kModCtrl)) {
          SetCursor(ViewCursor::Cross);
          CutPickPoint = PickAt(x, y);
          if (ViewHooks().cut_point_picked) ViewHooks().cut_point_picked();
        }
        SetCursor(ViewCursor::WestEast);
        DragState.Rotating = 1;
        DragState.RotateLastX = x;
        DragState.RotateLastY = y;
      } else {
        SetCursor(ViewCursor::Default);
        DragState.Rotating = 0;
      }
      break;
    case kMiddleButton:
      if (Only(modifiers, kModCtrl)) {
        if (down) {
          SetCursor(ViewCursor::NorthSouth);
          DragState.Zooming = 1;
          DragState.ZoomLastX = x;
          DragState.ZoomLastY = y;
        } else {
          SetCursor(ViewCursor::Default);
          DragState.Zooming = 0;
          DragState.Panning = 0;
        }
      } else if (down) {
        DragState.Panning = 1;
        DragState.PanLastX = x;
        DragState.PanLastY = y;
      } else {
        DragState.Panning = 0;
      }
      break;
    case kRightButton:
      if (down) {
        SetCursor(ViewCursor::NorthSouth);
        DragState.Zooming = 1;
        DragState.ZoomLastX = x;
        DragState.ZoomLastY = y;
      } else {
        SetCursor(ViewCursor::Default);
        DragState.Zooming = 0;
        DragState.Panning = 0;
      }
      break;
    case kWheelUp:
      if (down) {
        // Zooming in goes through ClampZoomInFront; zooming out by the wheel adds the step with no
        // clamp.
        ViewState.Zoom = ClampZoomInFront(ViewState.Zoom - WheelZoomStep(ViewState.Zoom, s), s);
        std::printf("%f\n", ViewState.Zoom);
      }
      break;
    case kWheelDown:
      if (down) {
        ViewState.Zoom += WheelZoomStep(ViewState.Zoom, s);
        std::printf("%f\n", ViewState.Zoom);
      }
      break;
    default:
      break;
  }
  RequestViewRedraw();
}

void HandleMotion(int x, int y) {
  FollowPointer(x, y);
  RequestViewRedraw();
}

void HandleSpecialKey(int key, int x, int y, int modifiers) {
  const double s = CurrentModelSize();
  // Arrow and page keys pan by a hundredth of the model size: size 200 gives 2 units per press.
  const float step = static_cast<float>(s / 100.0);
  const bool ctrl = Only(modifiers, kModCtrl);
  // Keeps Zoom above minus the model size: with size 10, a Zoom of -10 or less becomes -9.9, so S
  // + Zoom, the camera distance, is 0.1 rather than zero or negative.
  auto clamp_keys = [s] {
    if (-s >= double(ViewState.Zoom)) ViewState.Zoom = static_cast<float>(0.1 - s);
  };
  switch (key) {
    case kKeyLeft:
      if (!ctrl) ViewState.PanX -= step;
      break;
    case kKeyRight:
      if (!ctrl) ViewState.PanX += step;
      break;
    case kKeyPageUp:
      if (!ctrl) ViewState.PanY += step;
      break;
    case kKeyPageDown:
      if (!ctrl) ViewState.PanY -= step;
      break;
    case kKeyUp:
      if (ctrl) {
        // Ctrl + Up and Ctrl + Down turn the cut plane by 0.05 through the mesh-processing hook,
        // and do nothing if it is not installed.
        if (ViewHooks().adjust_cut_plane_angle) ViewHooks().adjust_cut_plane_angle(0.05f);
      } else {
        // Up moves in by an eightieth of the model size: size 80 gives 1 unit per press.
        ViewState.Zoom -= static_cast<float>(s / 80.0);
        clamp_keys();
      }
      break;
    case kKeyDown:
      if (ctrl) {
        if (ViewHooks().adjust_cut_plane_angle) ViewHooks().adjust_cut_plane_angle(-0.05f);
      } else {
        ViewState.Zoom += static_cast<float>(s / 80.0);
        clamp_keys();
      }
      break;
    default:
      break;
  }
  RequestViewRedraw();
}

void HandleKeyboard(unsigned char key, int x, int y, int modifiers) {
  // Letters are lowered first, so 'R' and 'r' both arrive as 'r', and only the modifier set picks
  // the table.
  const int c = std::tolower(key);
  // Each table needs its modifier set exactly; any other combination only requests a redraw.
  if (modifiers == 0) {
    switch (c) {
      case 'a': ViewState.RotY -= 1.0f; break;
      case 'd': ViewState.RotY += 1.0f; break;
      case 'w': ViewState.RotX -= 1.0f; break;
      case 's': ViewState.RotX += 1.0f; break;
      case 'p': FlipRenderToggle(kTogglePoints); break;
      case 'e': FlipRenderToggle(kToggleEdges); break;
      case 'l': FlipRenderToggle(kToggleWireframe); break;
      case 'r':
        // The flip changes the toggle; the callback then finds it already set and only starts or
        // stops the spin from RotY.
        FlipRenderToggle(kToggleAnimate);
        AnimateToggleCallback(RenderToggle(kToggleAnimate));
        break;
      case 'g': FlipRenderToggle(kToggleGrids); break;
      case 'h': FlipRenderToggle(kToggleHLines); break;
      case 'b': FlipRenderToggle(kToggleBBox); break;
      case 't': FlipRenderToggle(kToggleDots); break;
      case 'm': FlipRenderToggle(kToggleMesh); break;
      case 'c': FlipRenderToggle(kToggleInfo); break;
      case 'o': ViewState.Parallel = !ViewState.Parallel; break;
      case '0': SelectViewPreset(ViewPreset::ResetView); break;
      case '1': SelectViewPreset(ViewPreset::Top); break;
      case '2': SelectViewPreset(ViewPreset::Bottom); break;
      case '3': SelectViewPreset(ViewPreset::Front); break;
      case '4': SelectViewPreset(ViewPreset::Back); break;
      case '5': SelectViewPreset(ViewPreset::Right); break;
      case '6': SelectViewPreset(ViewPreset::Left); break;
      default: break;
    }
  } else if (modifiers == kModShift) {
    switch (c) {
      case 'r': ViewState.SpinAxisSign = -ViewState.SpinAxisSign; break;
      case 's': RunNamedCommand("WriteSettings"); break;
      case 'v': RunNamedCommand("SetScreenAsBackgroundCallback"); break;
      case 'z': RunNamedCommand("RevertToOriginalImageCallback"); break;
      default: break;
    }
  } else if (modifiers == kModAlt) {
    switch (c) {
      case 'n': NewProject(); break;
      case 'i': RunNamedCommand("ImportCallback"); break;
      case 'o': RunNamedCommand("ImportWithoutBarycenterCallback"); break;
      case 'a': RunNamedCommand("AppendCallback"); break;
      case 'r': RunNamedCommand("ReloadCallback"); break;
      case 'x': RunNamedCommand("ExportCallback"); break;
      case 's': RunNamedCommand("SaveScreenshotCallback"); break;
      case 'p': RunNamedCommand("ShowOptionsDialog"); break;
      // The same as File > Exit: settings written, exit code 0.
      case 'q': ExitApplicationCallback();
      case 'w': RunNamedCommand("SetScreenAsWallpaperCallback"); break;
      case 'b': RunNamedCommand("SetImageAsBackgroundCallback"); break;
      case 'u': RunNamedCommand("UnloadBackgroundImageCallback"); break;
      case '9': RunNamedCommand("SaveImageWithFilterCallback"); break;
      default: break;
    }
  }
  RequestViewRedraw();
}
