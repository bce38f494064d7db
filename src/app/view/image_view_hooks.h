#pragma once
// The 3D view's side of the 2D image module: textures made from its
// pictures (scaled to 8 bits as every texture upload is), the largest
// texture the driver takes, the texturing state of a picture on a flat grid
// and the lights it is shown under; the live camera on the grid as a frame
// source of the view.
void InstallImagingViewHooks();
