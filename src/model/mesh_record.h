#pragma once
// The one current model, a triangle mesh or a point cloud (TriangleCount 0),
// held in process-wide arrays that only the GUI thread changes. Arrays are
// malloc'd through model_alloc.h and are null when absent.
#include <cstdint>
#include <string>

#include "model/adjacency_types.h"
#include "model/types.h"

struct MeshRecordState {
  Vec3f* Positions = nullptr;
  Vec3f* OffsetSurface = nullptr;
  Triangle* Triangles = nullptr;
  Vec3f* FaceNormals = nullptr;
  Vec3f* VertexNormals = nullptr;
  Vec3f* VertexNormalLines = nullptr;  // 2 per vertex while shown
  Vec3f* FaceNormalLines = nullptr;    // 2 per triangle while shown

  int32_t TriangleCount = 0;
  int32_t VertexCount = 0;
  int32_t BorderEdgeCount = 0;
  // Counts of the model's first part; elements at or above them were appended.
  int32_t BaseTriangleCount = 0;
  int32_t BaseVertexCount = 0;

  Vec3f* BorderEdgeSegments = nullptr;  // 2 per border edge
  TriangleNeighbors* TriangleNeighborTable = nullptr;
  VertexAdjacency* VertexAdjacencyTable = nullptr;
  // Length of VertexAdjacencyTable (its lists are freed through it).
  int32_t VertexAdjacencyTableSize = 0;
  // When set, every list of VertexAdjacencyTable lives in this one block
  // (the builder's single allocation) and is released with it.
  int32_t* VertexAdjacencyListPool = nullptr;
  int VertexAdjacencyStale = 1;
  int TriangleAdjacencyStale = 1;

  ColorRGBA* Colors = nullptr;
  TexCoord* TexCoords = nullptr;
  Vec3f* GeneratedTexCoords = nullptr;

  // The internal backup keeps its own element counts, so a revert restores
  // exactly what was saved even after the base counts moved (append).
  Vec3f* BackupPositions = nullptr;
  Triangle* BackupTriangles = nullptr;
  ColorRGBA* BackupColors = nullptr;
  int32_t BackupVertexCount = 0;
  int32_t BackupTriangleCount = 0;

  Vec3f BoundsMax, BoundsMin, Center, Extent;
  std::string CurrentPath;
};

extern MeshRecordState MeshRecord;

// 1 after a successful open; the display draws the model only when set.
extern int ModelLoaded;
// Mirrors the menu item "Rendering/Render/Colors".
extern int ColorsShown;
// Drawn at the bottom of the view while the "Info" toggle is on.
extern std::string StatusText;
// Set while the duplicate-vertex merge runs.
extern int RemovingDuplicates;
// Set while the adjacency tables are rebuilt (the view shows a status text).
extern int AdjacencyBusy;
// Set by the border-edge rebuild; the view draws BorderEdgeSegments only then.
extern int BorderEdgesReady;
// Vertices removed by the last duplicate merge (shown by the information
// overlay while above 0).
extern int32_t RemovedVertexCount;

// Menu path of the colour item that several operations tick and untick.
inline constexpr const char* kColorsMenuPath = "Rendering/Render/Colors";
