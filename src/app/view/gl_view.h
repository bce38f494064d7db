#pragma once
// The camera in OpenGL: the one-time GL state, the projection and look-at of
// every frame (the look-at lives in the projection matrix; the modelview is
// the identity between frames), projective texturing, the scene transform,
// the background, and picking by depth read-back. The view's GL context must
// be current.
#include "model/types.h"

// Makes the view's context current; false when there is no shown view.
bool MakeViewCurrent();
// The view draws only when asked: a read-back of its buffers (the depth of a
// pick) first draws the frame asked for and not yet drawn, so that it reads
// the scene as it stands. Leaves the view's context current.
void DrawOwedFrame();

// Once, after the view exists: clear colours, depth test, blending,
// smoothing hints, the default material, two-sided lighting, smooth shading,
// normalisation, unpack alignment 1.
void InitGlState();

// Viewport, projection (perspective, or parallel while ViewState.Parallel) and
// look-at from (eye_x, eye_y, distance) to the origin; modelview identity.
void SetViewProjection(float eye_x, float eye_y, float distance);
// The camera for projective texturing: the camera and projector matrices, the
// eye-linear texture generation from Bias x projector projection x view, and
// the model texture bound.
void SetProjectiveTextureView(float projector_x, float projector_y, float projector_distance,
                              float camera_x, float camera_y, float camera_distance);
// Eye-linear generation of S, T, R and Q from the rows of Bias x projection x
// view, enabled; call with the camera's view matrix loaded, so that the
// coordinates follow world positions as the projector sees them.
void EnableProjectiveTexGen(const float* projection, const float* view);
// The preset rotation (replaces the modelview for each set flag).
void ApplyViewPreset();
// Preset, pans and rotations onto the modelview; saves ViewState.SceneMatrix.
void ApplySceneTransform();

// The gradient (or the background picture) behind the scene.
void DrawBackground(float top_r, float top_g, float top_b, float bottom_r, float bottom_g,
                    float bottom_b);

// The surface point under window pixel (x, y) (y downwards) in the frame of
// the current matrices; (0, 0, 0) on the background.
Vec3f ReadSurfacePoint(int x, int y);
// The same in model coordinates (through the inverse of the saved scene matrix).
Vec3f PickModelPoint(int x, int y);
