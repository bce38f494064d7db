#pragma once
// Rendering > Data Reduction's rule-based removal of triangles (face
// orientation, area, edge length, edge angle, index) and the Mesh Filter on
// the model or on every scene object.
#include <cstdint>

#include "model/types.h"

enum class TriangleRule { FaceOrientation, Area, EdgeLength, EdgeAngle };

// The triangles the rule selects for the value (degrees for the two angle
// rules), ascending, as a new array the caller frees with ModelFree, their
// number in *selected_count. The orientation rule reads the given face
// normals. Null after the #6 box, and without triangles, positions or (for
// the orientation rule) face normals.
int32_t* SelectTrianglesByRule(TriangleRule rule, float value, int32_t vertex_count,
                               const Vec3f* positions, const Triangle* triangles,
                               const Vec3f* face_normals, int32_t triangle_count,
                               int32_t* selected_count);

// Menu callbacks: refused while scanning; ask for the value; a cancelled,
// empty or refused answer removes nothing; the selection is deleted from the
// model (with the clean pass) and its size left in PickedTriangleCount.
void RemoveTrianglesByFaceOrientationCallback();
void RemoveTrianglesByAreaCallback();
void RemoveTrianglesByEdgeLengthCallback();
void RemoveTrianglesByEdgeAngleCallback();
void RemoveTriangleByIndexCallback();

// The Mesh Filter's Apply with MeshFilterAlpha, MeshFilterEdgeAngle and
// MeshFilterMinNeighbors: on the model without scene objects, else on every
// scene object's shown geometry, whose join then becomes the model.
void MeshFilterApply();

// Registers the five rule commands under their menu callback names.
void RegisterTriangleRuleCommands();
