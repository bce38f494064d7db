#include "model/model_hooks.h"

namespace {
ModelHooks hooks;
uint64_t position_uploads = 0;
}

ModelHooks& Hooks() { return hooks; }

void HookSetMenuCheck(const std::string& path, bool checked) {
  if (hooks.set_menu_check) hooks.set_menu_check(path, checked);
}
void HookSetToggle(int index, bool on) {
  if (hooks.set_toggle) hooks.set_toggle(index, on);
}
void HookUploadBuffers(unsigned buffers) {
  if (buffers & kBufferPositions) ++position_uploads;
  if (hooks.upload_buffers) hooks.upload_buffers(buffers);
}
void HookDeleteMeshBuffers() {
  if (hooks.delete_mesh_buffers) hooks.delete_mesh_buffers();
}
void HookApplyMaterial(const std::string& name) {
  if (hooks.apply_material) hooks.apply_material(name);
}
void HookRedraw() {
  if (hooks.redraw) hooks.redraw();
}
void HookProcessEvents() {
  if (hooks.process_events) hooks.process_events();
}
void HookSetWorkpieceSize(float model_diameter, float model_length) {
  if (hooks.set_workpiece_size) hooks.set_workpiece_size(model_diameter, model_length);
}
uint64_t PositionUploadCount() { return position_uploads; }
