#include "model/model_hooks.h"

namespace {
ModelHooks hooks;
uint64_t position_uploads = 0;
}

ModelHooks& Hooks() { return hooks; }

void HookSetMenuCheck(const std::string& path, bool checked) {
  if (hooks.set_menu_check) hooks.set_menu_check(path, checked);
}
// What changes the model's drawing asks the view for a frame here, so that
// no editing command has to remember it.
void HookSetToggle(int index, bool on) {
  if (hooks.set_toggle) hooks.set_toggle(index, on);
  HookRedraw();
}
void HookUploadBuffers(unsigned buffers) {
  if (buffers & kBufferPositions) ++position_uploads;
  if (hooks.upload_buffers) hooks.upload_buffers(buffers);
  HookRedraw();
}
void HookDeleteMeshBuffers() {
  if (hooks.delete_mesh_buffers) hooks.delete_mesh_buffers();
  HookRedraw();
}
void HookApplyMaterial(const std::string& name) {
  if (hooks.apply_material) hooks.apply_material(name);
  HookRedraw();
}
void HookRedraw() {
  if (hooks.redraw) hooks.redraw();
}
void HookProcessEvents() {
  // The events are handled so that the view shows the state as it is now
  // (a long command's status text): that frame is asked for first.
  HookRedraw();
  if (hooks.process_events) hooks.process_events();
}
void HookSetWorkpieceSize(float model_diameter, float model_length) {
  if (hooks.set_workpiece_size) hooks.set_workpiece_size(model_diameter, model_length);
}
uint64_t PositionUploadCount() { return position_uploads; }
