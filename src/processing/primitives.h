#pragma once
// Primitives that replace the current model (menu Create): cylinder, sphere
// (a subdivided octahedron), rectangular box and torus. Each is closed and
// wound outward.
#include <cstdint>

#include "model/types.h"

// The cylinder's triangles around the Y axis from y = -length to +length
// (sides, length and radii taken as absolute values); cap mode 1 closes both
// ends, 0 only the end of the top-radius ring. The buffers hold at least
// CylinderVertexRoom(sides) positions and CylinderTriangleRoom(sides)
// triangles. False, writing nothing, for fewer than 4 sides, a radius or
// length of 0, or more sides than the counts can hold.
bool MakeCylinder(Vec3f* positions, Triangle* triangles, int sides, float length,
                  float top_radius, float bottom_radius, int cap_mode, int32_t& vertex_count,
                  int32_t& triangle_count);
int64_t CylinderVertexRoom(int sides);
int64_t CylinderTriangleRoom(int sides);
// What MakeCylinder accepts.
bool CylinderValuesValid(int sides, float length, float top_radius, float bottom_radius);
// The unit octahedron subdivided n times onto the unit sphere, as a triangle
// soup (room for 8 x 4^n triangles, nine floats each). Returns the triangle
// count (0 for a negative n).
int32_t MakeSubdividedOctahedron(float* soup, int n);
// The box's 8 corners and 12 triangles into the model's (allocated) arrays.
void MakeBoxGeometry(const Vec3f& minimum, const Vec3f& maximum);
// The torus swept about Y: (n + 1)^2 positions (the last ring and profile
// point repeat the first) and 2 n^2 triangles. R is the distance from the
// axis to the tube's centre line, r the tube's radius. False for fewer than
// 3 rings or when its scratch cannot be had.
bool MakeTorusGeometry(Vec3f* positions, Triangle* triangles, int n, float inner_radius,
                       float outer_radius);
// (x c - y s, y c + x s, z) for the angle in degrees; angle 0 returns the point.
Vec3f RotatePointAboutZ(float x, float y, float z, double angle_degrees);

// Builders of a new model: reset, geometry, welding, normals, buffers, the
// window title (" - Sphere.stl", ...) and the view set-up.
void CreateSphere(int iterations, float radius);
void CreateBox(float half_width, float half_height, float half_depth);
void CreateTorus(int rings, float inner_radius, float outer_radius);

// The dialogs' Apply work. The cylinder checks its values before the reset
// (refused values keep the model), hands its size to the cutting simulator
// (|min y| + |max y| as the diameter, |min x| + |max x| as the length) and
// lies along X. The sphere refuses more than 6 iterations with the "Error"
// box "Iterations must be less than 7." and does nothing for radius 0; the
// box does nothing for a side of 0.
void CreateCylinder(float top_radius, float bottom_radius, float length, int sides,
                    bool closed);
void CreateSphereApply(int iterations, float radius);
void CreateBoxApply(float width, float height, float depth);
