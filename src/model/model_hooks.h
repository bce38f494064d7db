#pragma once
// What the model layer asks of the layers above it. The GUI installs these at
// start-up (the cutting simulator's core its work-piece size); until then (and
// in headless tests) they do nothing. Tests may install recording versions.
#include <cstdint>
#include <functional>
#include <string>

// Buffer objects that mirror the model arrays on the graphics card.
enum MeshBufferBits : unsigned {
  kBufferPositions = 1u << 0,
  kBufferVertexNormals = 1u << 1,
  kBufferIndices = 1u << 2,
  kBufferOffsetSurface = 1u << 3,
  kBufferGeneratedTexCoords = 1u << 4,
  kBufferTexCoords = 1u << 5,
  kBufferColors = 1u << 6,
  // positions, normals and indices: what most edits re-upload
  kBufferMesh = kBufferPositions | kBufferVertexNormals | kBufferIndices,
};

// Index of each bottom toggle.
enum ToolbarIndex : int {
  kToggleVNorm = 0,
  kToggleFNorm,
  kTogglePoints,
  kToggle3DAxis,
  kToggleShading,
  kToggleBBox,
  kToggleWireframe,
  kToggleMesh,
  kToggleHLines,
  kToggleInfo,
  kToggleGrids,
  kToggleEdges,
  kToggleBBdim,
  kToggleAnimate,
  kToggleDots,
  kToggleCount
};

struct ModelHooks {
  // The main window's full title (and icon label "SORVANE").
  std::function<void(const std::string& title)> apply_window_title;
  // Ticks or unticks a main-menu item by its path ("Rendering/Render/Colors").
  std::function<void(const std::string& menu_path, bool checked)> set_menu_check;
  // Sets a bottom toggle by index.
  std::function<void(int index, bool on)> set_toggle;
  // Re-uploads the given buffer objects from the model arrays.
  std::function<void(unsigned buffers)> upload_buffers;
  // Deletes all of the model's buffer objects.
  std::function<void()> delete_mesh_buffers;
  // Applies a named material ("Diffused", ...).
  std::function<void(const std::string& name)> apply_material;
  // Asks the 3D view for a new frame.
  std::function<void()> redraw;
  // Lets the toolkit handle pending events once, so that a long command's
  // status text is drawn before it starts.
  std::function<void()> process_events;
  // The cutting simulator's work-piece diameter and length, which a new
  // cylinder primitive hands over (|min y| + |max y|, |min x| + |max x|).
  std::function<void(float model_diameter, float model_length)> set_workpiece_size;
};

ModelHooks& Hooks();

// Convenience wrappers that skip absent hooks. Those that change what the
// view draws (toggles, buffers, materials) and the event processing end by
// asking for a frame (HookRedraw).
void HookSetMenuCheck(const std::string& path, bool checked);
void HookSetToggle(int index, bool on);
void HookUploadBuffers(unsigned buffers);
void HookDeleteMeshBuffers();
void HookApplyMaterial(const std::string& name);
void HookRedraw();
void HookProcessEvents();
void HookSetWorkpieceSize(float model_diameter, float model_length);

// How many uploads so far carried the positions (HookUploadBuffers with
// kBufferPositions). Every edit of the positions ends with one, so a cache
// built on the positions (the cutting simulator's triangle blocks) notices
// edits made by others when the count moves.
uint64_t PositionUploadCount();
