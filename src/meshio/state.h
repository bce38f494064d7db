#pragma once
// Process-wide state of the mesh file input and output. Only the GUI thread
// changes it.
#include <cstdint>
#include <functional>
#include <string>

#include "model/mesh_record.h"
#include "model/types.h"
#include "meshio/mesh_part.h"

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

// The centring flag of the last file ImportFile opened, so that File > Reload
// opens the file again as it was opened (1 = moved to its barycentre).
extern int LastImportCentre;

// The readers and writers that the import, append and export dispatchers
// reach by name. The dispatchers' tables fix which names a file ending or an
// export entry leads to and in which order; the program's own readers are
// registered by RegisterMeshioCommands(), and the library bridges register
// theirs under the names in the tables as they are built. A name without a
// reader (or a null one) is a format this build cannot handle yet: the
// dispatcher then says so instead of pretending to succeed.
//
// An import reader replaces the model: 1 done, 0 refused (it has shown its
// own message, or is one of a fallback chain whose failure the dispatcher
// reports), 2 handed on (an OBJ file that names a material library), or
// kImportReaderEnded.
using ImportReader = std::function<int(const std::string& path)>;
// The library reader ended without an answer (it crashed or reached a
// limit, library_reader.h): the reader has shown its box, and the road stops
// there, as after a library exception: no later reader, no second box.
inline constexpr int kImportReaderEnded = 3;
// An append part reader fills a fresh MeshPart: 1 done, 0 refused (after its
// own message), 2 handed on to the asset-import road.
using PartReader = std::function<int(const std::string& path, MeshPart& part)>;
// An object reader fills MeshObjectList and MeshObjectListSize with one record
// per object of the file (at least one); false when it cannot.
using ObjectReader = std::function<bool(const std::string& path)>;
// An export writer: 1 written, 0 not written, -1 nothing to write (no current
// image) and nothing to say.
using ExportWriter = std::function<int(const std::string& path)>;

void SetImportReader(const std::string& name, ImportReader reader);
const ImportReader* FindImportReader(const std::string& name);
void SetPartReader(const std::string& name, PartReader reader);
const PartReader* FindPartReader(const std::string& name);
void SetObjectReader(const std::string& name, ObjectReader reader);
const ObjectReader* FindObjectReader(const std::string& name);
void SetExportWriter(const std::string& name, ExportWriter writer);
const ExportWriter* FindExportWriter(const std::string& name);

// What the file commands ask of the window and the view; the GUI installs
// them (InstallMeshioGuiHooks), headless they do nothing.
struct MeshioGuiHookSet {
  // Lets the toolkit handle pending events once (the view draws "Reading
  // files (Please wait...)" before a long read).
  std::function<void()> process_events;
  // Waits until the descriptor can be read or the seconds have passed (the
  // library reader's answer, library_reader.h), the event loop running
  // meanwhile without the user's input: a second file is not opened, nor
  // the model edited, while one is read. Headless: a poll.
  std::function<void(int fd, double seconds)> wait_for_input;
  // Saves the view's camera (zoom, projector zoom, pan, rotations, preset
  // flags) and returns what puts it back; Reload keeps the view with it.
  std::function<std::function<void()>()> keep_view;
};
extern MeshioGuiHookSet MeshioGuiHooks;

// This subsystem's part of the global reset (object count 0, the records'
// arrays released; the records stay for the next reader to replace) and of ClearMesh. Called once at start-up.
void RegisterMeshioResetSteps();
