#pragma once
// The face- and vertex-normal line overlays ("FNorm", "VNorm"): two points per
// triangle (from the centroid) or per vertex, as long as the model's extent
// divided by the setting. Built by the toggles; lines built for another model
// (other counts or arrays) are rebuilt from the current arrays before drawing,
// so the overlay never reads past the model it shows.

void BuildFaceNormalLines();
void BuildVertexNormalLines();

// The toggles' own callbacks (also set the view's copy of the toggle).
void FaceNormalToggleCallback(bool on);
void VertexNormalToggleCallback(bool on);

// Before drawing: rebuilds shown lines whose model changed, drops lines the
// current model cannot have (no triangles).
void RefreshNormalLines();
