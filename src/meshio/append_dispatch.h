#pragma once
// AppendFile adds one mesh or point-cloud file to the current model: the
// file's vertices after the model's, its triangles after the model's with
// their indices shifted by the old vertex count. Nothing moves; the caller
// refreshes normals, buffers, adjacency and bounds afterwards
// (RefreshAfterAppend, model_refresh.h). Also File > Append.
#include <string>
#include <vector>

inline constexpr const char* kAppendDataErrorText =
    "File data doesn't match or incompatible. Please try to match your file "
    "with the sample obj "
    "file of this software.";
inline constexpr const char* kNoModelToAppendText =
    "You haven't imported any model yet. First import and then try to append "
    "again.";
inline constexpr const char* kAppendChooserTitle = "Open 3D Object";

// The names of the part readers (mesh road) and object readers (object road)
// in the registry (state.h). The program's own part readers are registered
// by RegisterBuiltInAppendReaders(); the object readers come with the
// library bridges and readers that provide them.
inline constexpr const char* kPartReaderPly = "AppendPly";
inline constexpr const char* kPartReaderFcs = "AppendFcs";
inline constexpr const char* kPartReaderStl = "AppendStl";
inline constexpr const char* kPartReaderObj = "AppendObj";
inline constexpr const char* kPartReaderOff = "AppendOff";
inline constexpr const char* kPartReaderCtm = "AppendCtm";
inline constexpr const char* kPartReaderVtk = "AppendVtk";
inline constexpr const char* kObjectReader3ds = "Read3dsObjects";
inline constexpr const char* kObjectReaderVrml1 = "ReadVrmlObjects1";
inline constexpr const char* kObjectReaderVrml2 = "ReadVrmlObjects2";
inline constexpr const char* kObjectReaderInventor = "ReadInventorObjects";
inline constexpr const char* kObjectReaderSceneGraph = "AppendSceneGraphMesh";
inline constexpr const char* kObjectReaderAssimp = "LoadWithAssimp";

enum class AppendKind { kMesh, kObject, kPoint };
enum class PointFormat { kNone, kPcloud, kXyz, kAsc, kPts };

struct AppendRoad {
  std::vector<const char*> extensions;
  AppendKind kind;
  // Mesh road: one part reader; object road: object readers tried in order.
  std::vector<const char*> readers;
  PointFormat point = PointFormat::kNone;
};

// The rows in the order they are tested; the first whose ending matches
// (without regard to case, no dot needed) wins.
const std::vector<AppendRoad>& AppendRoads();
const AppendRoad* FindAppendRoad(const std::string& path);

// Reads the file into a part and merges it into the model. True when the
// part was added. False with nothing changed for a name that matches no row
// (DICOM and image files among them), a reader that refuses (its message) or
// is not part of this build, a point file on a model with triangles, and a
// mesh while the model is a points-only import (RemovedVertexCount = 0).
// The point road sets MeshRecord.BaseVertexCount to the old vertex count; the
// mesh and object roads leave the base counts. Preconditions (kept by every
// caller): the model has a vertex, the progress bar is started.
bool AppendFile(const std::string& path);

// Gives the model a colour array of 0.6 grey when it has none, and uploads it.
void EnsureColorArray();

// File > Append: one file from the open dialog, appended and refreshed; a
// file that cannot be appended gets kUnsupportedFileText.
void AppendCallback();

void RegisterBuiltInAppendReaders();
