#pragma once
// The display callback of the 3D view: one frame of background, camera, the
// model in the mode the bottom toggles select, the overlays, the registered
// steps of other subsystems, and the information texts. Nothing of the model
// is drawn until ModelLoaded is set; the background, axes, cube and texts are.

void DisplayScene();
// The toggle step of the frame (render state, flat or smooth mode, culling).
void ApplyRenderToggles();
// Counts the frame and draws the "FPS: ..." line.
void DrawFps();
