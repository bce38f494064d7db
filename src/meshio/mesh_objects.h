#pragma once
// The multi-object readers' common work on MeshObjectList: creating the list,
// the per-object arrays, and the join of all records into the current model
// in record order (object i starts after the vertices and triangles of the
// records before it).
#include <cstdint>

#include "meshio/state.h"

// Copies count positions to target[start...]; returns start + count.
int32_t AppendObjectVertices(int32_t start, Vec3f* target, const Vec3f* vertices, int32_t count);
// Writes count triangles to target[start...], every index raised by
// vertex_offset; returns start + count.
int32_t AppendObjectTriangles(int32_t start, Triangle* target, int32_t vertex_offset,
                              const Triangle* triangles, int32_t count);
// Copies count (u, v) pairs to target[start...]; returns start + count.
int32_t AppendObjectUVs(int32_t start, TexCoord* target, const TexCoord* uvs, int32_t count);

// Per-vertex colours of the whole list into colors (capacity entries, laid out
// as in the join): an unset record first draws r, g, b by rand() and keeps
// them. Colours a single record too; never uses the palette.
void AssignRandomObjectColors(ColorRGBA* colors, int64_t capacity);

// Releases the old list and its arrays and makes a new one of n records
// (counts 0, colour unset); MeshObjectCount and MeshObjectListSize become n.
// n of 0 leaves no list.
void NewMeshObjectList(int32_t n);
// Releases the list and its arrays; the counts become 0.
void ReleaseMeshObjectList();
// Zero-filled arrays for the record's counts (UVs when with_uvs); a failed
// allocation ends the program with report #0 (vertices), #4 (UVs) or #1
// (triangles).
void AllocateObjectArrays(MeshObject& object, bool with_uvs);

// Records a reader fills before they may become MeshObjectList (a file is
// read and checked before the model is reset): released with their arrays
// unless adopted.
struct PendingMeshObjects {
  MeshObject* list = nullptr;
  int32_t n = 0;
  PendingMeshObjects() = default;
  PendingMeshObjects(const PendingMeshObjects&) = delete;
  PendingMeshObjects& operator=(const PendingMeshObjects&) = delete;
  ~PendingMeshObjects();
  // n records (counts 0, colour unset), replacing any held.
  void Create(int32_t count);
  // The records become MeshObjectList (the old list released), n of them.
  void Adopt();
};

// The sums of the records' counts; false when either is 0 or a sum passes
// the model's 32-bit counts.
bool MeshObjectTotals(int64_t* vertices, int64_t* triangles);

// After the reset: the records become the model (AllocateMeshArrays, the
// records' arrays copied in order, triangles offset, a zeroed UV array of one
// entry per vertex when with_uvs, filled from the records that have UVs),
// object colours with the palette, the records' arrays released, then the
// refresh (bounds, normals, buffers, the UV buffer). False, with the model
// left empty and the list released, when a total is 0.
bool JoinMeshObjects(bool with_uvs);

// A file's records, read and checked, become the model: the reset, the
// records adopted and joined (JoinMeshObjects), the progress bar ended.
bool ImportPendingObjects(PendingMeshObjects& pending, bool with_uvs);
// The append road's end of an object reader: the records become
// MeshObjectList with their arrays; the sums of their counts to the outputs
// (when given).
void AdoptPendingObjects(PendingMeshObjects& pending, int32_t* vertices, int32_t* triangles);
