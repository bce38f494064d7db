/*
 * Connects the simulator to the 3D view. InstallCncView sets the hooks through which the core
 * reads render toggles and rebuilds normal lines, and registers the motion and retract passes in
 * the idle loop. It also adds display steps that draw the translucent offset surface, upload
 * moving vertex positions and draw the cutters. The cutter models are freed on reset and on mesh
 * clearing.
 */
#include "cnc/ui/cnc_view.h"

#include "app/view/gl_includes.h"
#include "app/view/mesh_buffers.h"
#include "app/view/normal_lines.h"
#include "app/view/scene_drawing.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "cnc/motion.h"
#include "cnc/state.h"
#include "cnc/ui/cutter_drawing.h"
#include "cnc/ui/cutting_tools.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"

void DrawOffsetSurfaceShell() {
  const MeshRecordState& m = MeshRecord;
  // Written as !(x > 0), the test also rejects a NaN thickness.
  if (!CncState.OffsetSurfaceShown || !(CncState.OffsetThickness > 0.0f) || !m.OffsetSurface ||
      !m.FaceNormals || !m.Triangles || m.TriangleCount <= 0)
    return;
  // All GL state is saved and restored around the draw. Lighting and texturing are off, so the
  // colour is flat, and depth writes are off, so the half-transparent shell hides nothing drawn
  // after it.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glColor4f(0.321f, 0.687f, 0.694f, 0.5f);
  DrawOffsetSurface();
  glPopAttrib();
}

void InstallCncView() {
  CncHooks.toggle_on = [](int toggle) { return RenderToggle(toggle); };
  CncHooks.rebuild_normal_lines = [] {
    if (RenderToggle(kToggleVNorm)) BuildVertexNormalLines();
    if (RenderToggle(kToggleFNorm)) BuildFaceNormalLines();
  };
  RegisterIdleStep(IdleSlot::CuttingSimulation, "cnc: simulation pass", SimulationPass);
  RegisterIdleStep(IdleSlot::Retract, "cnc: retract", [](float) { return RetractPass(); });
  RegisterDisplayStep(DisplaySlot::OffsetSurface, "cnc: offset surface", DrawOffsetSurfaceShell);
  RegisterDisplayStep(DisplaySlot::AfterMeshEdges, "cnc: running positions", [] {
    // While simulating, positions are uploaded every frame, so the view follows the changing
    // vertices.
    if (CncState.SimulationOn && MeshRecord.Positions)
      UpdateArrayBuffer(MeshBuffers.Position, MeshRecord.VertexCount, MeshRecord.Positions);
  });
  RegisterDisplayStep(DisplaySlot::CuttingTools, "cnc: cutters", DrawCutterSection);
  RegisterResetStep(ResetSlot::Simulator, "cnc: cutter models", [](bool) { FreeCuttingTools(); });
  RegisterClearMeshStep("cnc: cutter models", FreeCuttingTools);
}
