/*
 * Maps a file's ending to a row of named readers and tries them in order, turning each reader's
 * answer into success, refusal or hand-on. On success it sets the window title, the centring and
 * the points-only flag. The File menu callbacks wrap ImportFile: they set the busy flag and let
 * pending events run, then handle recent files, the shader offer, ModelLoaded and ending the
 * progress bar. The choosers' type lists are built from the same row table and asset-format list,
 * and RegisterBuiltInImportReaders puts the program's own readers in the registry under the names
 * the rows use.
 */
#include "meshio/import_dispatch.h"

#include <cstdio>
#include <exception>
#include <functional>

#include "model/busy_flags.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/append_dispatch.h"
#include "meshio/collada_io.h"
#include "meshio/ctm_io.h"
#include "meshio/fcs_io.h"
#include "meshio/obj_io.h"
#include "meshio/off_io.h"
#include "meshio/ply_mesh.h"
#include "meshio/state.h"
#include "meshio/assimp_io.h"
#include "meshio/stl_io.h"
#include "meshio/tds_io.h"
#include "meshio/text_point_cloud.h"
#include "meshio/vtk_import.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/paths.h"

namespace {

// Compared with a strict greater-than, so a model of exactly 1,000,000 triangles gets no offer.
constexpr int32_t kShaderSuggestionTriangles = 1000000;

// The asset-import formats of the choosers, in their order: label and
// extensions.
struct FormatEntry {
  const char* label;
  std::vector<const char*> extensions;
};

// Built once on first use and shared by both filter builders, so the two choosers list these
// formats in the same order.
const std::vector<FormatEntry>& AssetFormats() {
  static const std::vector<FormatEntry> formats = {
      {"Unreal", {"3d"}},
      {"AC3D Format", {"ac"}},
      {"3DSMAX ASE", {"ase"}},
      {"BlitzBasic 3D Format", {"b3d"}},
      {"Blender 3D", {"blend"}},
      {"Biovision BVH", {"bvh"}},
      {"TrueSpace", {"cob"}},
      {"CharacterStudio Motion", {"csm"}},
      {"AutoCAD DXF", {"dxf"}},
      {"3D GameStudio (3DGS)", {"hmp", "mdl"}},
      {"Irrlicht (Mesh and Scene)", {"irrmesh", "irr"}},
      {"LightWave Format", {"lwo", "lws"}},
      {"Modo Format", {"lxo"}},
      {"Quake MD Format", {"md2", "md3"}},
      {"Doom 3", {"md5"}},
      {"Milkshape 3D Format", {"ms3d"}},
      {"Neutral File Format", {"nff"}},
      {"Ogre XML Format", {"mesh.xml"}},
      {"Quick3D", {"q3d", "q3s"}},
      {"PovRAY Raw", {"raw"}},
      {"Valve Model Format", {"smd"}},
      {"Terragen Terrain", {"ter"}},
      {"Direct X", {"x"}},
      {"XGL CAD Format", {"xgl", "zgl"}},
      {"COLLADA Format", {"dae"}},
      {"Industry Foundation Classes (IFC)", {"ifc", "ifczip"}},
  };
  return formats;
}

// "*.a" or "*.{a,b}" (the chooser's syntax).
std::string ChooserPattern(const std::vector<const char*>& extensions) {
  // One ending gives "*.ac"; several give a brace group, e.g. {"hmp", "mdl"} becomes
  // "*.{hmp,mdl}".
  if (extensions.size() == 1) return std::string("*.") + extensions[0];
  std::string p = "*.{";
  for (size_t i = 0; i < extensions.size(); ++i) p += (i ? "," : "") + std::string(extensions[i]);
  return p + "}";
}

// "*.a, *.b" for a label, "*.a;*.b" for a pattern list.
std::string JoinedPatterns(const std::vector<const char*>& extensions, const char* separator) {
  // The separator goes only between items, e.g. {"lwo", "lws"} with ", " gives "*.lwo, *.lws".
  std::string p;
  for (size_t i = 0; i < extensions.size(); ++i)
    p += (i ? separator : "") + std::string("*.") + extensions[i];
  return p;
}

// Only ASCII a to z change; other bytes stay as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The single-file dialogs' list: all supported mesh and point endings (the
// choosers match names without regard to case), one entry per format, the
// asset-import formats and "All files".
std::string SingleFileFilter(bool append) {
  // The first entry is built from the row table, so it follows the rows without a second list.
  std::string all;
  for (const ImportRoad& road : ImportRoads()) {
    bool image = false;
    // A row counts as an image row if any of its readers is the image-as-grid reader; such rows
    // stay out of this list.
    for (const ImportStep& s : road.chain)
      image = image || std::string(s.reader) == kReaderImageAsGrid;
    if (image) continue;
    for (const char* ext : road.extensions) {
      // The "pcloud" row is offered as the double ending "ply.pcloud".
      const std::string e = std::string(ext) == "pcloud" ? "ply.pcloud" : ext;
      // Appending leaves out DICOM, both here and in its own entry below.
      if (append && e == "dcm") continue;
      all += (all.empty() ? "" : ";") + ("*." + e);
    }
  }
  std::vector<FileType> types = {
      {"All Supported Formats ", all},
      {"Stanford Polygon Format (*.ply)", "*.ply"},
      {"Faces Format v2.0 (*.fcs)", "*.fcs"},
      {"Stereolithography (ascii and binary) (*.stl)", "*.stl"},
      {append ? "Wavefront (*.obj)" : "Wavefront (*.obj, *.mtl)", "*.obj"},
      {"Geomview Object File Format (*.off, *.coff)", "*.off"},
      {"3D Studio MAX (*.3ds, *.prj)", "*.3ds;*.prj"},
      {"VRML (v1.0 and v2.0) (*.wrl)", "*.wrl"},
      {"X3D Format (*.x3d)", "*.x3d"},
      {"Inventor 3D Graphics v2.1 (*.iv)", "*.iv"},
      {"OpenCTM Compressed Format (*.ctm)", "*.ctm"},
      {"Visualisation Toolkit ASCII (*.vtk)", "*.vtk"},
  };
  if (!append) types.push_back({"DICOM (*.dcm)", "*.dcm"});
  types.insert(types.end(), {{"Scanned PointCloud (*.ply.pcloud)", "*.ply.pcloud"},
                             {"PointCloud XYZ (*.xyz)", "*.xyz"},
                             {"Points PTS with Transformation Mat (*.pts)", "*.pts"},
                             {"ASC ascii Triplets PointCloud (*.asc)", "*.asc"}});
  // Each asset format gets a label such as "Quake MD Format (*.md2, *.md3)" and the pattern
  // "*.md2;*.md3".
  for (const FormatEntry& f : AssetFormats()) {
    const std::string label =
        std::string(f.label) == "Modo Format" ? "Modo Format" : f.label + std::string(" ");
    types.push_back({label + "(" + JoinedPatterns(f.extensions, ", ") + ")",
                     JoinedPatterns(f.extensions, ";")});
  }
  types.push_back({"All files", "*.*"});
  return FileTypeFilter(types);
}

void ProcessEvents() {
  // Without the hook, nothing runs here.
  if (MeshioGuiHooks.process_events) MeshioGuiHooks.process_events();
}

void PushRecent(const std::string& path) {
  // With no "PushRecentFile" command, only CurrentPath is set, which is what Reload reads.
  if (const PathCommand* push = FindPathCommand("PushRecentFile"))
    (*push)(path, 0);
  else
    MeshRecord.CurrentPath = path;
}

void SuggestShadersForLargeModel() {
  if (MeshRecord.TriangleCount > kShaderSuggestionTriangles) SuggestShaders();
}

// A reader of the chain; exceptions of the libraries behind it are caught
// here and reported (the model is the reader's to keep consistent).
int RunReader(const ImportReader& reader, const std::string& path, bool* thrown) {
  // Only std::exception is caught; the message goes to the console, and *thrown tells ImportFile
  // to stop without a refusal box of its own.
  try {
    return reader(path);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    *thrown = true;
    return 0;
  }
}

}  // namespace

const std::vector<ImportRoad>& ImportRoads() {
  // Built once, on the first call, by a lambda.
  static const std::vector<ImportRoad> roads = [] {
    std::vector<ImportRoad> r;
    auto add = [&](std::vector<const char*> extensions, std::vector<ImportStep> chain) {
      ImportRoad road;
      road.extensions = std::move(extensions);
      road.chain = std::move(chain);
      // A row of more than one reader reports a refusal here by default; single-reader rows leave
      // messages to their reader.
      road.report_refusal = road.chain.size() > 1;
      r.push_back(std::move(road));
      return &r.back();
    };
    add({"ply"}, {{kReaderPly, false}});
    add({"fcs"}, {{kReaderFcs, false}});
    add({"stl"}, {{kReaderStl, false}});
    ImportRoad* obj = add({"obj"}, {{kReaderObj, false}, {kReaderAssimp, false}});
    // OBJ moves on to the asset reader only when the OBJ reader hands the file on (answer 2),
    // never after a refusal, and that refusal is reported here.
    obj->fall_back_on_refusal = false;
    obj->report_refusal = true;
    add({"off"}, {{kReaderOff, false}});
    add({"3ds"}, {{kReader3ds, false}, {kReaderAssimp, false}});
    add({"prj"}, {{kReaderAssimp, false}});
    ImportRoad* wrl =
        add({"wrl"}, {{kReaderVrml1, false}, {kReaderSceneGraph, false}, {kReaderVrml2, false}});
    // If all three VRML readers refuse, both the error box and the end of the progress bar come
    // from here.
    wrl->end_progress_on_refusal = true;
    // Like the wrl row, a refused X3D file is reported here (the scene-graph
    // reader refuses without a box of its own).
    add({"x3d"}, {{kReaderSceneGraph, false}})->report_refusal = true;
    add({"iv"}, {{kReaderInventor, false}});
    add({"ctm"}, {{kReaderCtm, false}});
    add({"vtk"}, {{kReaderVtk, false}});
    add({"dcm"}, {{kReaderDicom, false}});
    add({"xyz"}, {{kReaderXyz, true}});
    add({"asc"}, {{kReaderAsc, true}});
    add({"pcloud"}, {{kReaderPcloud, true}});
    add({"pts"}, {{kReaderPts, true}});
    add({"3d", "uc", "ac", "ase", "b3d", "blend", "bvh", "cob", "csm", "dxf", "hmp", "irr",
         "irrmesh"},
        {{kReaderAssimp, false}});
    add({"lwo"}, {{kReaderAssimp, false}, {kReaderLwo, false}});
    add({"lws",       "mot", "lxo",  "md2", "md3",      "md5",     "md5anim", "md5mesh",
         "md5camera", "mdl", "ms3d", "nff", "mesh.xml", "meshxml", "q3o",     "q3s",
         "raw",       "smd", "ter",  "x",   "xgl",      "zgl"},
        {{kReaderAssimp, false}});
    ImportRoad* dae =
        add({"dae"}, {{kReaderAssimp, false}, {kReaderCollada, false}, {kReaderColladaPoints, true}});
    // The point reader, last, always says why it refused.
    dae->report_refusal = false;
    add({"fbx", "ifc", "ifczip"}, {{kReaderAssimp, false}});
    // These endings only appear in the multi-file chooser; SingleFileFilter skips this row.
    add({"jpg", "jpeg", "jpe", "jp2", "bmp", "png", "tif", "tiff", "pgm", "ppm", "pbm", "sr", "ras",
         "dib"},
        {{kReaderImageAsGrid, false}});
    return r;
  }();
  return roads;
}

const ImportRoad* FindImportRoad(const std::string& path) {
  // Rows are tested in table order and each row's endings in their order; the first match wins.
  for (const ImportRoad& road : ImportRoads())
    for (const char* ext : road.extensions)
      if (HasExtension(path, ext)) return &road;
  return nullptr;
}

int ImportFile(const std::string& path, int centre) {
  const ImportRoad* road = FindImportRoad(path);
  // With no matching row, nothing is shown and the model is untouched.
  if (!road) return 0;
  bool done = false, points_only = false, refused = false, missing = false, thrown = false;
  for (const ImportStep& step : road->chain) {
    // A name with no registered reader marks the row as missing. With fall-back, the next reader
    // is tried; otherwise the loop stops.
    const ImportReader* reader = FindImportReader(step.reader);
    if (!reader) {
      missing = true;
      if (road->fall_back_on_refusal) continue;
      break;
    }
    const int r = RunReader(*reader, path, &thrown);
    // A thrown exception or the ended answer returns at once, with no message or progress end from
    // here.
    if (thrown || r == kImportReaderEnded) return 0;
    // Answer 1 is success, and the succeeding step decides the points-only mode.
    if (r == 1) {
      done = true;
      points_only = step.points_only;
      break;
    }
    // Answer 2 hands the file on without counting as a refusal. Any other value is a refusal,
    // which ends the chain unless the row falls back. Example: OBJ answers 2, then the asset
    // reader answers 0, so refused is set and the row reports it.
    if (r != 2) {
      refused = true;
      if (!road->fall_back_on_refusal) break;
    }
  }
  if (!done) {
    // A refusal takes precedence over a missing reader: if one reader is missing and another
    // refuses, only the refusal handling runs.
    if (refused) {
      if (road->report_refusal) platform::ShowError("Error", kFileDataErrorText);
      if (road->end_progress_on_refusal) ProgressEnd();
    } else if (missing) {
      platform::ShowError("Error", kUnsupportedFileText);
      ProgressEnd();
    }
    return 0;
  }
  SetWindowTitle(" - " + PathFileName(path));
  // Kept so that Reload opens the file with the same centring.
  LastImportCentre = centre;
  // A points-only success skips the view set-up.
  if (points_only) {
    PointOnlyImport = 1;
  } else {
    SetupViewAfterImport(centre != 0);
    PointOnlyImport = 0;
  }
  return 1;
}

void SuggestShaders() {
  // The toggle is turned on whatever the answer. The shader command runs only if it is registered
  // and the user agrees.
  HookSetToggle(kToggleShading, true);
  if (FindCommand("LoadDefaultShader") && platform::AskYesNo("Warning", kLargeMeshShaderText))
    RunCommand("LoadDefaultShader");
}

std::string ImportChooserFilter() {
  // Each line is "label<TAB>pattern", and lines are joined with "\n". The first line is written
  // out by hand, so it does not follow the row table.
  std::vector<std::string> lines = {
      "All Supported "
      "Formats\t*.{ply,fcs,stl,obj,off,3ds,prj,wrl,x3d,iv,ctm,vtk,dcm,ply."
      "pcloud,xyz,"
      "asc,pts,3d,ac,ase,b3d,blend,B3d,bvh,cob,csm,dxf,hmp,irr,irrmesh,lwo,lws,"
      "lxo,md2,md3,md5,"
      "md5anim,md5mesh,md5camera,mdl,ms3d,nff,mesh.xml,meshxml,q3o,q3s,raw,smd,"
      "ter,x,xgl,zgl,dae,"
      "fbx,ifc,ifczip,jpg,jpeg,jpe,jp2,png,bmp,tif,tiff,pgm,ppm,pbm,dib,sr,"
      "ras}",
      "Stanford Polygon Format\t*.ply",
      "Faces Format v2.0\t*.fcs",
      "Stereolithography (ascii and binary)\t*.stl",
      "Wavefront\t*.{obj,mtl}",
      "Geomview Object File Format\t*.{off,coff}",
      "3D Studio MAX\t*.{3ds,prj}",
      "VRML (v1.0 and v2.0)\t*.wrl",
      "X3D Format\t*.x3d",
      "Inventor 3D Graphics v2.1\t*.iv",
      "OpenCTM Compressed Format\t*.ctm",
      "Visualisation Toolkit ASCII\t*.vtk",
      "DICOM\t*.dcm",
      "Scanned PointCloud\t*.ply.pcloud",
      "PointCloud XYZ\t*.xyz",
      "Points PTS with Transformation Mat\t*.pts",
      "ASC ascii Triplets Point Cloud\t*.asc",
  };
  for (const FormatEntry& f : AssetFormats())
    lines.push_back(std::string(f.label) + "\t" + ChooserPattern(f.extensions));
  lines.push_back("Image: JPG Format\t*{.jpg,jpeg,jpe,jp2}");
  // Each image ending gets its own line, e.g. "Image: PNG Format\t*.png".
  for (const char* ext : {"png", "bmp", "dib", "tif", "tiff", "pgm", "ppm", "pbm", "ras", "sr"})
    lines.push_back("Image: " + Upper(ext) + " Format\t*." + ext);
  std::string filter;
  for (const std::string& l : lines) filter += (filter.empty() ? "" : "\n") + l;
  return filter;
}

std::string ImportWithoutBarycenterFilter() { return SingleFileFilter(false); }
std::string AppendFilter() { return SingleFileFilter(true); }

void ImportCallback() {
  // A count of zero or less means the chooser was cancelled; the busy flag is cleared and nothing
  // else changes.
  const int n = ChooseFiles(ImportChooserFilter(), kImportChooserTitle);
  if (n <= 0) {
    BusyFlags.ReadingFiles = 0;
    return;
  }
  BusyFlags.ReadingFiles = 1;
  ProcessEvents();
  // A single file is opened with centring, and the progress bar is ended whether or not the import
  // succeeded.
  if (n == 1) {
    const std::string path = ChosenFile(1);
    if (ImportFile(path, 1)) {
      PushRecent(path);
      SuggestShadersForLargeModel();
      ModelLoaded = 1;
    }
    ProgressEnd();
    BusyFlags.ReadingFiles = 0;
    return;
  }
  // The first file keeps its own coordinates so that the others line up
  // with it.
  ModelLoaded = 0;
  const std::string first = ChosenFile(1);
  if (!ImportFile(first, 0)) {
    BusyFlags.ReadingFiles = 0;
    // The first file failed. If the model still has vertices, it counts as loaded again.
    if (MeshRecord.VertexCount > 0) ModelLoaded = 1;
    return;
  }
  PushRecent(first);
  // Nothing to append to, so the other files are not read.
  if (MeshRecord.VertexCount <= 0) {
    ProgressEnd();
    BusyFlags.ReadingFiles = 0;
    return;
  }
  // One progress run covers all the appended files, and the display is refreshed once after the
  // last one.
  ProgressBegin();
  for (int i = 2; i <= n; ++i) {
    const std::string path = ChosenFile(i);
    if (!path.empty()) AppendFile(path);  // a file that cannot be appended is skipped
  }
  RefreshAfterAppend();
  SuggestShadersForLargeModel();
  ModelLoaded = 1;
  ProgressEnd();
  BusyFlags.ReadingFiles = 0;
}

void ImportWithoutBarycenterCallback() {
  // The dialog record is reset before its filter and title are set; a cancelled dialog returns
  // before the busy flag is set.
  ResetFileDialog();
  FileDialogRecord.Filter = ImportWithoutBarycenterFilter();
  FileDialogRecord.Title = kImportWithoutBarycenterTitle;
  if (!ShowOpenFileDialog()) return;
  const std::string path = FileDialogRecord.Path;
  BusyFlags.ReadingFiles = 1;
  ProcessEvents();
  if (ImportFile(path, 0)) {
    PushRecent(path);
    SuggestShadersForLargeModel();
    ModelLoaded = 1;
  }
  ProgressEnd();
  BusyFlags.ReadingFiles = 0;
}

void ReloadCallback() {
  // Reload needs both a model and the path it came from.
  if (!MeshRecord.Positions || MeshRecord.CurrentPath.empty()) return;
  BusyFlags.ReadingFiles = 1;
  ProcessEvents();
  std::function<void()> restore_view;
  // The hook is asked before the import and returns a function that restores the current view
  // after a successful reload.
  if (MeshioGuiHooks.keep_view) restore_view = MeshioGuiHooks.keep_view();
  const std::string path = MeshRecord.CurrentPath;
  // On failure, ModelLoaded and the view are left as they were, and the recent files are never
  // touched.
  if (ImportFile(path, LastImportCentre)) {
    SuggestShadersForLargeModel();
    if (restore_view) restore_view();
    ModelLoaded = 1;
    HookRedraw();
  }
  ProgressEnd();
  BusyFlags.ReadingFiles = 0;
}

void RegisterBuiltInImportReaders() {
  // The program's bool readers become 1 or 0; none of these hands a file on.
  SetImportReader(kReaderPly, [](const std::string& p) { return ImportPly(p) ? 1 : 0; });
  SetImportReader(kReaderFcs, [](const std::string& p) { return ImportFcs(p) ? 1 : 0; });
  SetImportReader(kReaderStl, [](const std::string& p) { return ImportStl(p) ? 1 : 0; });
  // ImportObj's int answer is passed through, so it can answer 2 and hand the file on to the next
  // reader.
  SetImportReader(kReaderObj, [](const std::string& p) { return ImportObj(p); });
  SetImportReader(kReaderOff, [](const std::string& p) { return ImportOff(p) ? 1 : 0; });
  // These two are registered as they are, so their own int answers reach ImportFile unchanged.
  SetImportReader(kReader3ds, Import3ds);
  SetImportReader(kReaderAssimp, ImportWithAssimpApart);
  SetImportReader(kReaderCtm, [](const std::string& p) { return ImportCtm(p) ? 1 : 0; });
  SetImportReader(kReaderVtk, [](const std::string& p) { return ImportVtkPolyData(p) ? 1 : 0; });
  SetImportReader(kReaderDicom,
                  [](const std::string& p) { return ImportDicomIsoSurface(p) ? 1 : 0; });
  SetImportReader(kReaderCollada, [](const std::string& p) { return ImportCollada(p) ? 1 : 0; });
  SetImportReader(kReaderColladaPoints,
                  [](const std::string& p) { return ReadColladaObjects(p) ? 1 : 0; });
  // The four point-cloud rows share one reader; the position of the single 1 among the flags
  // differs for each row.
  SetImportReader(kReaderXyz,
                  [](const std::string& p) { return ImportTextPointCloud(p, 1, 0, 0, 0) ? 1 : 0; });
  SetImportReader(kReaderAsc,
                  [](const std::string& p) { return ImportTextPointCloud(p, 0, 1, 0, 0) ? 1 : 0; });
  SetImportReader(kReaderPcloud,
                  [](const std::string& p) { return ImportTextPointCloud(p, 0, 0, 1, 0) ? 1 : 0; });
  SetImportReader(kReaderPts,
                  [](const std::string& p) { return ImportTextPointCloud(p, 0, 0, 0, 1) ? 1 : 0; });
}
