#pragma once
// Rigid and scaling changes of the current model in place (Rendering >
// Translate, Rotate, Scale and Mirror): translation, rotation and scaling of
// the whole model or of one part of an appended model, the translation of a
// bounding-box extreme to the origin, the fit into the box of half-size 1 and
// the three mirrors. While batch-imported scene objects exist, translation
// and rotation move them (and the model through their refill) instead.
//
// Each command refuses while scanning (the "Warning" box kScanningOnText).
// After every change of positions the bounds, centre and extent are current,
// the border segments, face and vertex normals are recomputed and the mesh
// buffers re-uploaded. A reflection (a mirror, a negative scale) also
// reverses the winding of the triangles it reflects, so a closed outward mesh
// stays outward.
#include <cstdint>

inline constexpr const char* kScanningOnText =
    "Real-time surface scanning is ON, please stop it first.";

// The vertices a dialog acts on: all, the first part (below
// MeshRecord.BaseVertexCount) or the appended part (from it up to the count).
enum class ModelPart { All, Old, New };

// The part from the dialog's two check boxes: "Old Mesh" wins over "New Mesh".
ModelPart PartFromChecks(bool old_mesh, bool new_mesh);

// Adds (x, y, z) (double, added to the float coordinates), or with scene
// objects TransformSceneObjects(false, x, y, z, 0).
void TranslateModel(ModelPart part, double x, double y, double z);
// Turns by minus each angle about X, then Y, then Z (degrees; clockwise seen
// from the positive end of the axis). Scene objects turn the same way.
void RotateModel(ModelPart part, double x_degrees, double y_degrees, double z_degrees);
// Multiplies the coordinates by the factor (single precision).
void ScaleModel(ModelPart part, double factor);
// Subtracts the stored bound from one coordinate of every vertex: type 0 to 2
// the minimum's x, y, z, 3 to 5 the maximum's. Other types do nothing.
void TranslateExtremeToOrigin(int type);
// Moves the stored box's centre to the origin and scales by 2 / its largest
// side. A box of size 0 moves nothing. False only when refused while
// scanning (the menu command then leaves the view alone too).
bool FitModelInUnitBox();
// Negates x (axis 0, plane YZ), y (1, plane XZ) or z (2, plane XY).
void MirrorModel(int axis);
void MirrorYZCallback();
void MirrorXZCallback();
void MirrorXYCallback();


// Registers the mirrors, the fit's model part ("FitModelInUnitBox") and the
// value command "TranslateExtremeToOrigin" (0 to 5) that the menu runs.
void RegisterTransformCommands();
