#pragma once
// Allocation, growth and release of the model arrays, and small element edits.
#include <cstdint>

#include "model/mesh_record.h"
#include "model/model_alloc.h"

// Zeroed positions and vertex normals for VertexCount, triangles and face
// normals for TriangleCount (valid empty allocations for a count of 0); base
// counts = current counts. Does not free earlier arrays (callers reset first).
void AllocateMeshArrays();

// Every existing array among positions, UVs, generated texture coordinates,
// colours, offset surface, vertex normals, face normals and triangles is
// replaced by one of the new size keeping its first old-count elements; new
// elements are zero (colours (0,0,0,1)). Counts are left to the caller.
void GrowMeshArrays(int32_t old_vertex_count, int32_t old_triangle_count,
                    int32_t new_vertex_count, int32_t new_triangle_count);

// Like GrowMeshArrays for one kind of array, but also shrinks; the normal-line
// arrays are resized with them.
void ResizeMeshVertexArrays(int32_t old_vertex_count, int32_t new_vertex_count);
void ResizeMeshTriangleArrays(int32_t old_triangle_count, int32_t new_triangle_count);

void AllocateGeneratedTexCoords();
// Warning-only (#1): on failure the array stays absent.
void AllocateBackupArrays();

// Frees positions, offset surface, triangles, face and vertex normals,
// generated texture coordinates, UVs, the G-code buffer and both normal-line
// arrays. Counts, colours, backups, adjacency tables and border segments stay.
void FreeMeshArrays();
void ReleaseBackup();
void ReleaseAdditionalMemory();

// The adjacency tables (the vertex table's lists with it); set the stale flags.
// The triangle table's block is handed to TriangleTableBlock for the next
// table rather than returned to the system.
void FreeVertexAdjacency();
void FreeTriangleAdjacency();
void FreeAdjacencyTables();
// Where the triangle table's block waits between a free and the next build.
RecycledModelBlock& TriangleTableBlock();

void FreeColors();

// Element edits.
void AppendTriangle(int32_t v0, int32_t v1, int32_t v2);
void SetTriangleAt(int32_t index, int32_t v0, int32_t v1, int32_t v2);
int32_t RemoveVec3fAt(int32_t count, int32_t index, Vec3f* array);
void RemoveColorAt(int32_t index);
void SortDescending(int32_t* values, int32_t count);

// Releasers of arrays that belong to other subsystems but live and die with
// the model arrays (the simulator's G-code buffer). Registering a name again
// replaces the earlier entry.
void RegisterMeshArrayReleaser(const char* name, void (*release)());
