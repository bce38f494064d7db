/*
 * Turns the bottom toggles into RenderState fields and the status line, produces the information
 * overlay texts, counts frames per second, and runs the idle pass. UpdateRenderStateFromToggles
 * reads CullBackFaces before overwriting it, so its result carries the previous frame's value.
 * InfoOverlayLines reads the hook counters and MeshRecord counts, and updates StatusText from the
 * busy flags before emitting it. IdleUpdate advances the angles and registered idle steps on a
 * shared millisecond clock; ViewInMotion reports the motion state that this pass leaves behind.
 */
#include "app/view/render_state.h"

#include <cstdio>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "settings/state.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "platform/clock.h"

namespace {

// A counter hook that is not set counts as 0, which leaves its overlay line out.
int Count(const std::function<int()>& f) { return f ? f() : 0; }

// snprintf truncates output to 63 characters plus the terminator.
std::string Format(const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

}  // namespace

RenderToggleResult UpdateRenderStateFromToggles() {
  RenderToggleResult r;
  r.wireframe = RenderToggle(kToggleWireframe);
  // Wireframe clears MeshEdgesShown and switches the Mesh toggle off, so the copy below reads Mesh
  // as off.
  if (r.wireframe) {
    RenderState.MeshEdgesShown = 0;
    if (RenderToggle(kToggleMesh)) ChangeRenderToggle(kToggleMesh, false);
  }
  // Read before CullBackFaces is rewritten from HLines below, which is why the returned value is
  // one frame old.
  r.cull_back_faces = RenderState.CullBackFaces != 0;

  const bool has_vertices = MeshRecord.VertexCount > 0;
  // Without vertices, neither FlatMode nor StatusText is touched, and both keep their last values.
  if (has_vertices) {
    if (RenderToggle(kToggleShading)) {
      FlatMode = 0;
      StatusText = "Smooth shading is running.";
    } else {
      if (ModelLoaded == 1)
        StatusText = "Flat shading is running.";
      else if (RemovingDuplicates)
        StatusText = "Removing duplicate vertices...";
      else
        StatusText = "Reading file...";
      if (ViewHooks().flat_mode_entered) ViewHooks().flat_mode_entered();
      FlatMode = 1;
    }
  }
  // Overrides the shading text set just above while adjacency is being computed for a stale mesh.
  if (AdjacencyBusy && MeshRecord.TriangleAdjacencyStale)
    StatusText =
        "Computation of adjacent info is running. This is One-Time process. (Please wait...)";

  RenderState.BoxShown = RenderToggle(kToggleBBox);
  RenderState.VertexNormalsShown = RenderToggle(kToggleVNorm);
  RenderState.FaceNormalsShown = RenderToggle(kToggleFNorm);
  RenderState.MeshEdgesShown = RenderToggle(kToggleMesh);
  RenderState.CullBackFaces = !RenderToggle(kToggleHLines);
  RenderState.InfoShown = RenderToggle(kToggleInfo);
  RenderState.BorderEdgesShown = RenderToggle(kToggleEdges);
  return r;
}

std::vector<OverlayLine> InfoOverlayLines() {
  std::vector<OverlayLine> lines;
  if (!RenderState.InfoShown) return lines;
  const ViewHooksRecord& h = ViewHooks();
  // Heights are fixed and step down by 15 from 215 to 125, with the status line at 5. A line left
  // out leaves a gap rather than moving the others.
  if (int n = Count(h.removed_triangle_count); n > 0)
    lines.push_back({Format("Removed Triangles: %d", n), 215});
  if (int n = Count(h.removed_vertex_count); n > 0)
    lines.push_back({Format("Removed Vertices: %d", n), 200});
  if (int n = Count(h.picked_triangle_count); n > 0)
    lines.push_back({Format("Picked Triangles: %d", n), 185});
  if (int n = Count(h.picked_vertex_count); n > 0)
    lines.push_back({Format("Picked Vertices: %d", n), 170});
  if (MeshRecord.VertexCount > 0) lines.push_back({Format("Vertices: %d", MeshRecord.VertexCount), 155});
  if (MeshRecord.TriangleCount > 0)
    lines.push_back({Format("Faces: %d", MeshRecord.TriangleCount), 140});
  int objects = Count(h.mesh_object_count);
  // Falls back to the scene's object count when the mesh reports fewer than one object.
  if (objects < 1) objects = Count(h.scene_object_count);
  if (objects > 0) lines.push_back({Format("Objects: %d", objects), 125});
  // A busy text stays after its flag clears until the render state writes another.
  if (const char* busy = BusyStatusText(BusyFlags)) StatusText = busy;
  lines.push_back({StatusText, 5});
  return lines;
}

void AdvanceFpsCounter(float t, bool moving) {
  if (!moving) {
    // At rest the count is dropped but Text is kept, so the last figure stays on screen.
    FpsCounter.Started = false;
    FpsCounter.Frames = 0;
    return;
  }
  if (!FpsCounter.Started) {
    FpsCounter.Started = true;
    FpsCounter.LastTime = t;
  }
  ++FpsCounter.Frames;
  // Example: a run starts at t=10.0. When the 36th frame arrives at t=11.2, the text becomes
  // 36/1.2 = "FPS: 30.00".
  if (t - FpsCounter.LastTime > 1.0f) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "FPS: %4.2f", FpsCounter.Frames / (t - FpsCounter.LastTime));
    FpsCounter.Text = buffer;
    FpsCounter.LastTime = t;
    FpsCounter.Frames = 0;
  }
}

bool IdleUpdate() {
  bool moved = false;
  if (ViewState.Animating) {
    ViewState.AnimationAngle += Settings.AnimationSpeed;
    // Subtracts 360 once per pass, which keeps the angle near [0, 360] for steps of up to 360.
    if (ViewState.AnimationAngle > 360.0f) ViewState.AnimationAngle -= 360.0f;
    moved = true;
  }
  // The cube turns with the passes that run, but is no reason to run one.
  if (RenderState.InfoShown) {
    ViewState.CubeAngle += 0.1f;
    if (ViewState.CubeAngle > 360.0f) ViewState.CubeAngle -= 360.0f;
  }
  const double now = platform::MonotonicSeconds() * 1000.0;
  // dt is 0 on the first pass after a rest, so the steps never receive the time spent resting.
  const float dt = IdleClock.Running ? static_cast<float>(now - IdleClock.LastTickMs) : 0.0f;
  moved |= RunIdleSteps(IdleSlot::CuttingSimulation, dt);
  moved |= RunIdleSteps(IdleSlot::Retract, dt);
  // dt was already taken, so the steps after this store receive the same dt as the ones before.
  IdleClock.LastTickMs = now;
  moved |= RunIdleSteps(IdleSlot::VirtualScanner, dt);
  moved |= RunIdleSteps(IdleSlot::RealTimeScanner, dt);
  moved |= RunIdleSteps(IdleSlot::Recorder, dt);
  // The next pass gets a real dt only if this one moved something.
  IdleClock.Running = moved;
  // A pass that moved something asks for its frame, except while the
  // real-time scanner brings frames: then each processed set asks for its
  // own, and redrawing between them would only take the core from the
  // capture. A pass that moved nothing asks for none: the view rests.
  if (moved && !AnyFrameSource()) RequestViewRedraw();
  return moved;
}

bool ViewInMotion() {
  return IdleClock.Running || AnyFrameSource() || DragState.Rotating || DragState.Zooming ||
         DragState.Panning;
}
