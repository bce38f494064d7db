#pragma once
// Process-wide state of the mesh file input and output. Only the GUI thread
// changes it.
#include <cstdint>
#include <functional>
#include <string>

#include "app/model/mesh_record.h"
#include "app/model/types.h"

// The per-object import record that multi-object readers fill before the
// objects are joined into the model. After the join it stays, without its
// arrays, as the list of the model's objects.
struct MeshObject {
  Vec3f* Vertices;      // VertexCount entries; released (null) after the join
  TexCoord* TexCoords;  // one per vertex, for the readers that keep UVs
  Triangle* Triangles;  // TriangleCount triangles, indices into this object's vertices
  int32_t VertexCount;
  int32_t TriangleCount;
  ColorRGBA Color;  // unset while r, g and b are all negative
  char Name[20];

  // Arrays absent, so that a record can always be released.
  MeshObject() : Vertices(nullptr), TexCoords(nullptr), Triangles(nullptr), Name{} {
    InitMeshObject();
  }
  // Counts 0, colour unset; the arrays and the name are left to the reader.
  void InitMeshObject() {
    VertexCount = 0;
    TriangleCount = 0;
    Color = ColorRGBA(-1.0f, -1.0f, -1.0f, 1.0f);
  }
};

// The list of the current model's objects (null when there is none), its
// count as the model sees it and the number of records the array holds.
extern MeshObject* MeshObjectList;
extern int32_t MeshObjectCount;
extern int32_t MeshObjectListSize;

// 1 while the current model is a point cloud that a points-only import made;
// the append dispatcher then refuses to merge meshes into it.
extern int32_t PointOnlyImport;

// RemovedVertexCount (the model layer's counter of merged-away vertices) is
// also set by the STL import's unification.

// Releases the arrays that object records still own (a reader that stopped
// between filling and joining); the records stay.
void ReleaseSpareImportArrays();

// Steps that run when a text point cloud has become the model (after its
// buffers are made and ModelLoaded is set): the scanner clears its per-frame
// update and reference modes, the view turns its point-cloud drawing on. A
// name registered again replaces its step.
void RegisterPointCloudImportStep(const std::string& name, std::function<void()> step);
void RunPointCloudImportSteps();

// This subsystem's part of the global reset (object count 0, the records'
// arrays released; the records stay for the next reader to replace) and of ClearMesh. Called once at start-up.
void RegisterMeshioResetSteps();
