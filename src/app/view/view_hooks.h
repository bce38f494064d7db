#pragma once
// What the 3D view asks of its surroundings, and the places in the frame and
// the idle pass where other subsystems hang their own work (the simulator's
// cutters, the scanners' point updates, picking overlays, the recorder).
// Everything here is empty until someone installs or registers it.
#include <functional>
#include <string>

#include "model/types.h"

enum class ViewCursor { Default, Cross, WestEast, NorthSouth };

struct ViewHooksRecord {
  // Installed by the GL layer of the view (tests install their own).
  std::function<void()> redraw;
  std::function<void(ViewCursor)> set_cursor;
  // The model point under a window pixel, (0, 0, 0) on the background.
  std::function<Vec3f(int x, int y)> pick_model_point;

  // Installed by the mesh-processing windows.
  std::function<void()> cut_point_picked;  // a Ctrl + left click stored CutPickPoint
  std::function<void(float delta)> adjust_cut_plane_angle;  // Ctrl + Up / Down

  // Installed by the cutting simulator: flat mode stops its normal worker.
  std::function<void()> flat_mode_entered;

  // Counters shown by the information overlay (absent: 0).
  std::function<int()> removed_triangle_count;
  std::function<int()> removed_vertex_count;
  std::function<int()> picked_triangle_count;
  std::function<int()> picked_vertex_count;
  // Imported objects; falls back to the scene-object count when 0.
  std::function<int()> mesh_object_count;
  std::function<int()> scene_object_count;
};
ViewHooksRecord& ViewHooks();

// Places in the frame where registered steps run, in frame order.
enum class DisplaySlot : int {
  PointsOverlays,  // points mode, inside the scene transform: picked vertices, selection
  MeshBegin,       // before the mesh is drawn: shader program, section clip planes
  MeshEnd,         // after it: clip planes off, shader off
  ScanPoints,      // the scanner's live points over the mesh
  OffsetSurface,   // the simulator's offset surface
  AfterMeshEdges,  // the simulator's per-frame position upload
  MeshOverlays,    // picked triangles, triangle selection
  CuttingTools,    // mesh mode, or no model loaded
  ScenePlanes,     // cutting-plane and section-plane overlays
  FrameEnd,        // after everything is drawn, before the buffers swap: the recorder
};
// Registers (or, under the same name, replaces) a step.
void RegisterDisplayStep(DisplaySlot slot, const std::string& name, std::function<void()> step);
void RemoveDisplayStep(const std::string& name);
void RunDisplaySteps(DisplaySlot slot);

// Places in the idle pass; each step gets the milliseconds since the last pass
// that moved something (0 after a rest) and says whether it moved something
// the view shows, or needs the next frame: then the pass asks for a frame and
// keeps running; when no step did, the view rests.
enum class IdleSlot : int {
  CuttingSimulation = 4,
  Retract = 5,
  VirtualScanner = 7,
  RealTimeScanner = 8,
  Recorder = 9,  // frames at the view's pace for the screen recorder
};
void RegisterIdleStep(IdleSlot slot, const std::string& name, std::function<bool(float dt_ms)> step);
void RemoveIdleStep(const std::string& name);
// True when a step of the slot moved something.
bool RunIdleSteps(IdleSlot slot, float dt_ms);

// What brings frames of its own at its own pace (the real-time scanner asks
// for one per processed set, the live camera in the view one per camera
// frame): while one says so, the idle pass does not redraw; the cube turns
// on and shows in those frames.
void RegisterFrameSource(const std::string& name, std::function<bool()> bringing);
void RemoveFrameSource(const std::string& name);
bool AnyFrameSource();

// The view's redraw request (nothing until installed).
void RequestViewRedraw();
