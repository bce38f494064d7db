#pragma once
// The parts of every frame that need no OpenGL: the render state copied from
// the bottom toggles, the status line, the information texts, the frame-rate
// counter, and the idle pass.
#include <string>
#include <vector>

// Steps 1 and 3 to 5 of the frame's toggle handling. "Wireframe" switches
// "Mesh" off; "Shading" selects smooth or flat mode and the status line; the
// copies (BoxShown, ...) follow the toggles. Returns the back-face culling of
// the previous frame, which the frame applies (so "HLines" acts one frame later).
struct RenderToggleResult {
  bool wireframe = false;
  bool cull_back_faces = false;
};
RenderToggleResult UpdateRenderStateFromToggles();

// One line of the information overlay: text and its height above the bottom.
struct OverlayLine {
  std::string text;
  int y = 0;
};
// The counts and the status line while "Info" is on, in drawing order; the
// busy flags are applied to StatusText first.
std::vector<OverlayLine> InfoOverlayLines();

// Counts one frame at time t (seconds) drawn while something moves; once
// more than a second has passed, the text becomes "FPS: %4.2f" of the frames
// since the last update. A frame drawn at rest (one asked for by a change)
// counts for nothing: the text keeps its last figure and the next run of
// moving frames starts the count afresh, so that time at rest never enters.
void AdvanceFpsCounter(float t, bool moving);

// The idle pass: animation, information cube, the registered simulator and
// scanner steps with the milliseconds since the last pass that moved
// something, then, when something moved, a redraw unless a frame source
// brings frames of its own. Returns whether something moved; when nothing
// did the view rests (no frame is asked for, the clock stands still).
bool IdleUpdate();

// Something moves: the last idle pass moved something, a frame source brings
// frames, or the pointer drags the view.
bool ViewInMotion();
