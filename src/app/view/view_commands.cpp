/*
 * Binds command names in the command registry to view actions. The three normal and animate toggle
 * commands pass the view's copy of their toggle to the matching callback. The value commands take
 * an int from the caller, and the remaining command flips the spin axis directly.
 */
#include "app/view/view_commands.h"

#include "model/command_registry.h"
#include "model/model_hooks.h"
#include "app/view/camera.h"
#include "app/view/normal_lines.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"

void RegisterViewCommands() {
  // The toggle commands run after the toggle's new state reached the view's
  // copy (widget callback or menu item), so they read that copy.
  RegisterCommand("VertexNormalToggleCallback",
                  [] { VertexNormalToggleCallback(ToolbarToggles[kToggleVNorm] != 0); });
  RegisterCommand("FaceNormalToggleCallback",
                  [] { FaceNormalToggleCallback(ToolbarToggles[kToggleFNorm] != 0); });
  RegisterCommand("AnimateToggleCallback",
                  [] { AnimateToggleCallback(ToolbarToggles[kToggleAnimate] != 0); });
  RegisterCommand("ReverseAnimationDirection",
                  [] { ViewState.SpinAxisSign = -ViewState.SpinAxisSign; });
  // Only 0 through the integer value of ViewPreset::Left become a preset; any other number is
  // dropped without effect.
  RegisterValueCommand("SetViewPreset", [](int preset) {
    if (preset >= 0 && preset <= static_cast<int>(ViewPreset::Left))
      SelectViewPreset(static_cast<ViewPreset>(preset));
  });
  // Any nonzero value is stored as 1, here and in the two commands below.
  RegisterValueCommand("SetParallelProjection", [](int on) { ViewState.Parallel = on ? 1 : 0; });
  RegisterValueCommand("ShowTriangleIds", [](int on) { TriangleIdsShown = on ? 1 : 0; });
  RegisterValueCommand("ShowSilhouetteEdges", [](int on) { SilhouetteShown = on ? 1 : 0; });
}
