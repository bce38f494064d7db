#pragma once
// The model's OpenGL buffer objects (MeshBuffers): one per model array,
// created after a new model, refreshed by the code that changed the array,
// released before the next model. The arrays in memory stay the master copy.
// Every operation needs the view's GL context current; on a driver without
// buffer objects they do nothing and the names stay 0.
#include <cstddef>
#include <cstdint>

#include "model/types.h"

// Buffer objects can be made in the current context.
bool BufferObjectsAvailable();

// Positions, vertex normals, triangles and offset surface, each when present.
void CreateMeshBuffers();
// The same four re-uploaded (store re-specified at the current size, then
// filled); the offset surface as it stands.
void UpdateMeshBuffers();
// Positions, offset surface, vertex normals, indices, generated coordinates
// (UV and colour buffers stay).
void ReleaseMeshBuffers();
void DeleteMeshBuffers();

void CreateTexCoordBuffer();
void UpdateTexCoordBuffer();
void CreateUvBuffer();
void UpdateUvBuffer();
void CreateColorBuffer(int32_t count);
void UpdateColorBuffer(int32_t count);
// Replaces the colour buffer, then ColorsShown = 1 and "Rendering/Render/Colors"
// ticked; nothing without a colour array.
void UploadColorBuffer(int32_t count);

// Float triples into a GL_ARRAY_BUFFER.
void CreateArrayBuffer(int32_t count, unsigned& member, const void* data);
void UpdateArrayBuffer(unsigned& member, int32_t count, const void* data);
// Index triples into a GL_ELEMENT_ARRAY_BUFFER. Triangles with an index
// outside the current model's vertices are uploaded as degenerate triangles
// of vertex 0, so the GPU never reads past the vertex buffers.
void CreateIndexBuffer(int32_t count, unsigned& member, const Triangle* data);
void UpdateIndexBuffer(int32_t count, const Triangle* data);

// The model hooks: re-upload the given kBuffer* arrays (creating buffers that
// do not exist or whose size changed), and delete the mesh buffers.
void UploadMeshBuffers(unsigned buffers);

// Bytes the buffer of that name holds (0 for no buffer).
size_t BufferBytes(unsigned name);
// Draws the first index_count indices of MeshBuffers.Index as triangles (never
// more than the buffer holds), run by run with each run's vertex range; the
// vertex arrays are set up by the caller.
void DrawIndexedTriangles(size_t index_count);
// Before drawing from buffers: every buffer whose model array exists but
// whose size no longer matches the model is uploaded again, so a draw never
// reads past a buffer's end.
void SyncMeshBuffersWithModel();
