#pragma once
// Conversion of the unwrapped object phase of the PhaseMapSet into the scanned
// point cloud: one point, with its texture colour, for every sampled pixel
// (rows and columns 0, step, 2 step, ...) that carries UnwrappedMark and is not
// low-modulation. Points are numbered row by row; IndexGrid[r][c] receives the
// number of the point of pixel (r, c) while the grid covers the pixel. A
// marked pixel that gives no point (its coordinates are not finite, or Remove
// Ref skipped it) gets -1 in the grid, so nothing built on the grid can reach
// a stale point. A map one pixel wide or high gives no points.
#include <opencv2/core/mat.hpp>

#include "model/types.h"

// Without a reference plane: x and y scale the pixel position to W x H
// millimetres, z = (phase - ramp) * Scale with the linear ramp of the fringe
// orientation (VerticalFringes). colours may be null. Returns the number of
// points; 0 when the object maps are missing or points is null.
int PhaseToPoints(float W, Vec3f* points, ColorRGBA* colours, float H, float Skew, float Scale,
                  int step);

// With a reference plane: the object-minus-reference phase difference becomes
// depth by the camera-projector geometry that ConversionModel selects, with
// fringe pitch P, camera-projector distance D and offset Do, plane distance L,
// image span W x H (mm) and axis factors X, Y, Z. remove_ref skips pixels
// whose difference is 0 (their mark stays, so clearing it brings them back).
// Pixels that PhaseMapSet's reference low-modulation mask (when it has the
// object's size) rejects give no point either: -1 in the grid.
// Returns the number of points; 0 when the object phase, colours or points are
// missing.
int PhaseDifferenceToPoints(Vec3f* points, ColorRGBA* colours, const cv::Mat& reference_phase,
                            float P, float D, float Do, float L, float W, float H, float X, float Y,
                            float Z, int step, int remove_ref);
