#pragma once
// U3D export: the current model as a Universal 3D file (ECMA-363, base
// profile) ready to embed in a 3D PDF. The scene around the model: a camera,
// a point light, the model node with its shading, animation and level of
// detail modifiers, the CLOD mesh (all of it in the base mesh), a lit
// shader with its material, and a still motion.
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

inline constexpr const char* kU3dShadingTitle = "Shading Style?";
inline constexpr const char* kU3dShadingText = "Flat = Yes   -   Smooth = No";
inline constexpr const char* kU3dShadingColorsText =
    "Flat = Yes   -   Smooth = No\n\nNote: Mesh with colors will not give you a nice look because "
    "of demo stage, mesh without colors will be nice. (Do try both)";

// The scene's names, as the file carries them.
inline constexpr const char* kU3dModelNodeName = "KvqScanner_Mesh_1";
inline constexpr const char* kU3dModelResourceName = "ModelResource1";
inline constexpr const char* kU3dCameraName = "Camera1";
inline constexpr const char* kU3dCameraResourceName = "CameraResource1";
inline constexpr const char* kU3dLightName = "PointLight1";
inline constexpr const char* kU3dLightResourceName = "LightResource1";
inline constexpr const char* kU3dShaderName = "ShaderLitTexture1";
inline constexpr const char* kU3dMaterialName = "Material1";
inline constexpr const char* kU3dMotionName = "BoxMotion1";
inline constexpr const char* kU3dTrackName = "BoxTrack1";

// The mesh as the file describes it. Positions, faces and colours are the
// model's arrays (not copied); the normals are the model's face normals
// (flat: one per face, used by its three corners) or vertex normals
// (smooth: indexed like the positions), or own_normals when the model lacks
// them. Colours are written with alpha 1.
struct U3dAuthorMesh {
  int32_t face_count = 0;
  int32_t position_count = 0;
  const Vec3f* positions = nullptr;
  const Triangle* faces = nullptr;
  const ColorRGBA* colors = nullptr;  // one per position, or none
  bool flat = false;
  const Vec3f* normals = nullptr;
  int32_t normal_count = 0;
  std::vector<Vec3f> own_normals;
};

// Describes the current model for the file, after asking "Shading Style?"
// (Yes flat, No smooth). False for a model without triangles or positions,
// and for faces whose indices fall outside the positions (nothing is asked).
bool FillU3dMesh(U3dAuthorMesh& mesh);

// Writes the scene with the mesh to the path, through a temporary file
// beside it that is renamed only when complete: on any failure no file is
// left (an existing file at the path stays as it was).
bool WriteU3dScene(const std::string& path, const U3dAuthorMesh& mesh);

// File > Export entry 28: the current model, asking the shading question.
// False (and nothing written) for a point cloud or an empty model.
bool WriteU3d(const std::string& path);
