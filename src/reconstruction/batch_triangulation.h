#pragma once
// Rendering > Batch Process > Triangulate > "2D": every scene object becomes a
// triangle mesh in its own frame, and the joined meshes become the model.
#include <cstdint>

// Each object's points are mapped back through the inverse of its transform,
// triangulated by GenerateMeshFromPoints (mode with ix, iy, iz and a, b, c, d
// as its four real parameters), mapped forward again and shown through fresh
// point normals. The model is replaced when the joined meshes have at least 2
// points and one triangle; false otherwise (the objects keep their meshes),
// for an empty list, a first object without points, and after a caught
// library failure (#11).
bool BatchTriangulate2D(int mode, float a, float b, float c, int32_t ix, int32_t iy, int32_t iz,
                        double d);
