#pragma once
// The single road by which a file becomes the current model (ImportFile), its
// table of file endings, and the File menu commands Import, Import without
// Barycenter and Reload.
#include <string>
#include <vector>

inline constexpr const char* kUnsupportedFileText =
    "Unknown file type or not supported in this module.";
inline constexpr const char* kFileDataErrorText = "File data doesn't match or incompatible.";
inline constexpr const char* kLargeMeshShaderText =
    "Mesh is too large having more than 1 million triangles. It is recommended "
    "to enable the OGL "
    "Shaders for maximum performance. Do you want to enable?";
inline constexpr const char* kImportChooserTitle = "Open Mesh, PointCloud or Image File";
inline constexpr const char* kImportWithoutBarycenterTitle = "Open 3D Mesh File";

// The names of the import readers in the registry (state.h). The program's
// own are registered by RegisterBuiltInImportReaders(); the others come with
// the library bridges and readers that provide them.
inline constexpr const char* kReaderPly = "ImportPly";
inline constexpr const char* kReaderFcs = "ImportFcs";
inline constexpr const char* kReaderStl = "ImportStl";
inline constexpr const char* kReaderObj = "ImportObj";
inline constexpr const char* kReaderOff = "ImportOff";
inline constexpr const char* kReader3ds = "Import3ds";
inline constexpr const char* kReaderAssimp = "ImportWithAssimp";
inline constexpr const char* kReaderVrml1 = "ImportVrml1";
inline constexpr const char* kReaderVrml2 = "ImportVrml2";
inline constexpr const char* kReaderInventor = "ImportInventor";
inline constexpr const char* kReaderSceneGraph = "ImportSceneGraphMesh";
inline constexpr const char* kReaderCtm = "ImportCtm";
inline constexpr const char* kReaderVtk = "ImportVtkPolyData";
inline constexpr const char* kReaderDicom = "ImportDicomIsoSurface";
inline constexpr const char* kReaderXyz = "ImportXyz";
inline constexpr const char* kReaderAsc = "ImportAsc";
inline constexpr const char* kReaderPcloud = "ImportPcloud";
inline constexpr const char* kReaderPts = "ImportPts";
inline constexpr const char* kReaderLwo = "ReadLwo";
inline constexpr const char* kReaderCollada = "ImportCollada";
inline constexpr const char* kReaderColladaPoints = "ReadColladaObjects";
inline constexpr const char* kReaderImageAsGrid = "LoadImageAsGrid";

// One reader of a road, by its name in the reader registry (state.h).
struct ImportStep {
  const char* reader;
  bool points_only;  // a success makes the model a points-only import
};

// One row of the table: the file endings it takes (compared without regard
// to case, no dot needed) and the readers tried in order.
struct ImportRoad {
  std::vector<const char*> extensions;
  std::vector<ImportStep> chain;
  // The next reader is tried when one refuses; otherwise only when it hands
  // the file on (an OBJ file that names a material library).
  bool fall_back_on_refusal = true;
  // When every reader refused, the dispatcher shows kFileDataErrorText.
  bool report_refusal = false;
  // When every reader refused, the progress bar is ended here.
  bool end_progress_on_refusal = false;
};

// The rows in the order they are tested; the first whose ending matches wins
// (so "x3d" comes before "3d", and "scan.ply.pcloud" ends in "pcloud").
const std::vector<ImportRoad>& ImportRoads();
// The row for the path, or null when no ending matches.
const ImportRoad* FindImportRoad(const std::string& path);

// Replaces the current model with the file by the row of its ending. On
// success: the title " - " + the file name, LastImportCentre, and either
// PointOnlyImport = 1 (points-only roads; the points keep the file's
// coordinates) or the view set-up with `centre` (1 = the model moved to its
// barycentre) and PointOnlyImport = 0; returns 1. Returns 0 when no ending
// matches (nothing shown), when the readers refuse (their messages, or the
// row's own) and when the row's readers are not part of this build
// (kUnsupportedFileText). A failure leaves the title, PointOnlyImport and,
// with the program's own readers, the model as they were. Library exceptions
// are caught and reported. Leaves ModelLoaded and the recent files to the
// callers.
int ImportFile(const std::string& path, int centre);

// Ticks the Shading toggle and offers the default shader (when the program
// has one). Callers call it above 1,000,000 triangles.
void SuggestShaders();

// The file-type lists of the File menu's choosers.
std::string ImportChooserFilter();
std::string ImportWithoutBarycenterFilter();
std::string AppendFilter();

// File > Import: one or more files from the multi-file chooser. One file is
// opened with centring; with several the first keeps its coordinates and the
// others are appended to it. Only the first enters the recent files.
void ImportCallback();
// File > Import without Barycenter: one file, opened in its own coordinates.
void ImportWithoutBarycenterCallback();
// File > Reload: the current file again, with the centring it was opened
// with and the view as it was.
void ReloadCallback();

// Registers the program's own import readers under their names.
void RegisterBuiltInImportReaders();
