/*
 * Reads a series of chosen point-cloud or mesh files into the scene-object list, one object per
 * file that reads, and then replaces the model with the joined result. It also writes each object
 * back as a numbered file in the format chosen in the save dialog. On import, ChooseAndStartImport
 * sets the reading flag and makes a fresh list. The readers then fill SceneObjectList[k], where k
 * counts only the files that succeeded, so a skipped file's slot is reset and reused by the next
 * file. SceneObjectCount follows k, including when an exception leaves the loop. On export, each
 * object's points, or the output of its normals filter, are converted to model arrays, written to
 * base_j.ext, and every failed path is listed in one dialog.
 */
#include "reconstruction/batch_objects.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <vtkAppendFilter.h>
#include <vtkCleanPolyData.h>
#include <vtkCurvatures.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnstructuredGrid.h>

#include "meshio/fcs_io.h"
#include "meshio/obj_io.h"
#include "meshio/ply_mesh.h"
#include "meshio/state.h"
#include "meshio/stl_io.h"
#include "meshio/text_point_cloud.h"
#include "model/busy_flags.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_replacement.h"
#include "model/object_palette.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/paths.h"
#include "reconstruction/vtk_error_guard.h"

namespace {

// Opaque black, used to fill colour arrays before a file or the palette supplies real colours.
const ColorRGBA kNoColor(0.0f, 0.0f, 0.0f, 1.0f);

// Model arrays freed on every way out of a reader.
template <typename T>
struct ScopedArray {
  T* p = nullptr;
  // The destructor frees the array on every early return of a reader and when an exception unwinds
  // through it.
  ScopedArray(int64_t n, const T& fill) : p(ModelAllocateFilled(n, fill)) {}
  ~ScopedArray() { ModelFree(p); }
};

// The message is flushed to stdout before the failure report, so it is not lost if the report
// blocks.
void ReportCaught(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

// asc, pts and stl objects take palette entry k, fresh random colours from
// 100 on (the palette has 100 entries).
ColorRGBA SeriesColor(int32_t k) {
  // The palette is built on first use, so the first imported object initialises it.
  if (!ObjectPalette) InitObjectPalette();
  return PaletteOrRandomColor(k);
}

// ply and fcs objects without colours of their own: entry k below 99,
// entry 0 from 99 on.
ColorRGBA MeshSeriesColor(int32_t k) {
  if (!ObjectPalette) InitObjectPalette();
  return ObjectPalette[k < 99 ? k : 0];
}

void SetIdentity(vtkTransform* transform) {
  // A newly constructed vtkMatrix4x4 is the identity, so this resets the transform to no mapping.
  vtkNew<vtkMatrix4x4> identity;
  transform->SetMatrix(identity);
}

// A tolerance of 0 merges only exactly coincident points, and cells that collapse are demoted
// (polygons to lines, lines to points) rather than kept. The shallow copy keeps the output arrays
// alive after the local filter is destroyed.
vtkSmartPointer<vtkPolyData> Cleaned(vtkPolyData* input) {
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(input);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(clean->GetOutput());
  return out;
}

// ---- point clouds ----

// One object from a point file into `object`; false skips the file.
bool ReadPointObject(const std::string& path, int32_t k, SceneObject& object, bool* failed) {
  // Extensions are tested in a fixed order: pts, then asc, then xyz. At most one flag is set.
  const bool pts = HasExtension(path, "pts");
  const bool asc = !pts && HasExtension(path, "asc");
  const bool xyz = !pts && !asc && HasExtension(path, "xyz");
  if (!pts && !asc && !xyz) return false;

  int32_t count = 0;
  if (pts) {
    // Only the PTS path opens the progress display here. The import callback closes it.
    ProgressBegin();
    count = ReadPtsVertexCount(path);
  } else {
    count = CountTextPoints(path, xyz ? 1 : 0, asc ? 1 : 0);
  }
  // A file with no countable points is skipped without setting *failed, so the import goes on.
  if (count <= 0) return false;

  ScopedArray<Vec3f> positions(count, Vec3f());
  // An allocation failure sets *failed, which stops the whole import. The comma expression returns
  // false only after the flag is set.
  if (!CheckAllocationOrWarn1(positions.p)) return *failed = true, false;
  // Only xyz files carry per-point colours. Other formats get one palette colour later.
  ScopedArray<ColorRGBA> colors(xyz ? count : 0, kNoColor);
  if (xyz && !CheckAllocationOrWarn1(colors.p)) return *failed = true, false;

  int32_t n = 0;
  vtkNew<vtkMatrix4x4> matrix;
  if (pts) {
    float m[16];
    // The PTS header matrix is stored row-major, with m[4*r+c] going to row r and column c.
    if (!ReadPtsFile(m, path, positions.p, count, &n)) return false;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) matrix->SetElement(r, c, m[4 * r + c]);
  } else {
    n = ReadTextPoints(positions.p, xyz ? colors.p : nullptr, path, count, xyz ? 1 : 0,
                       asc ? 1 : 0);
  }
  // Clamping keeps the number of points passed on within the allocated count.
  n = std::min(n, count);
  if (n <= 0) return false;

  object.Transform->SetMatrix(matrix);  // the identity unless a PTS file gave one
  if (!PolyDataFromMesh(xyz ? colors.p : nullptr, object.PolyData, positions.p, nullptr, n, 0))
    return false;
  if (!xyz) {
    const ColorRGBA c = SeriesColor(k);
    SetUniformColors(object.PolyData, c.r, c.g, c.b);
  }
  // PTS points are moved into scene coordinates. The matrix stays in object.Transform, and the PTS
  // export writes it back beside these mapped points.
  if (pts) {
    vtkNew<vtkTransformPolyDataFilter> map;
    map->SetTransform(object.Transform);
    map->SetInputData(object.PolyData);
    map->Update();
    object.PolyData->ShallowCopy(map->GetOutput());
  }
  return true;
}

// ---- meshes ----

bool ReadMeshObject(const std::string& path, int32_t k, SceneObject& object) {
  // Extensions are tested in this order: ply, fcs, stl.
  const bool ply = HasExtension(path, "ply");
  const bool fcs = !ply && HasExtension(path, "fcs");
  const bool stl = !ply && !fcs && HasExtension(path, "stl");
  if (!ply && !fcs && !stl) return false;

  // STL goes through the VTK reader, whose error messages the guard collects. Check() throws when
  // an error was reported.
  if (stl) {
    vtkNew<vtkSTLReader> reader;
    VtkErrorGuard guard;
    guard.Watch(reader);
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* read = reader->GetOutput();
    // A file the reader refuses is skipped like one without triangles.
    try {
      guard.Check();
    } catch (const std::exception&) {
      return false;
    }
    // An STL file needs at least 3 points and one polygon to become an object.
    if (read->GetNumberOfPoints() <= 2 || read->GetNumberOfPolys() < 1) return false;
    SetIdentity(object.Transform);
    // The deep copy gives the object's poly data its own arrays. Here the cleaned triangles
    // themselves are the object's data, unlike the ply and fcs path below.
    object.PolyData->DeepCopy(Cleaned(read));
    const ColorRGBA c = SeriesColor(k);
    SetUniformColors(object.PolyData, c.r, c.g, c.b);
    ShowSceneObjectMesh(object, object.PolyData);
    return true;
  }

  int32_t v = 0, t = 0;
  int colour_flag = 0;
  if (ply) {
    if (!ReadPlyHeader(path, &v, &t, &colour_flag)) return false;
  } else if (!ReadFcsCounts(path, &v, &t)) {
    return false;
  }
  // The header counts must promise at least two vertices and one triangle.
  if (v <= 1 || t <= 0) return false;

  ScopedArray<ColorRGBA> colors(v, kNoColor);
  CheckAllocationOrExit2(colors.p);
  ScopedArray<Vec3f> positions(v, Vec3f());
  CheckAllocationOrExit0(positions.p);
  ScopedArray<Triangle> triangles(t, Triangle());
  CheckAllocationOrExit1(triangles.p);

  int32_t written = 0;
  bool file_colors = false;
  if (ply) {
    int32_t capacity = t;
    // A nonzero colour flag means the file carries colours, so only then does the colour array
    // receive them.
    file_colors = colour_flag != 0;
    if (!ReadPlyMesh(path, positions.p, file_colors ? colors.p : nullptr, colour_flag,
                     triangles.p, v, &capacity, &written))
      return false;
  } else {
    // FCS reads exactly the t triangles its header announced.
    if (!ReadFcsMesh(t, triangles.p, path, v, positions.p)) return false;
    written = t;
  }
  if (written <= 0) return false;
  // Files without colours get one palette entry for all their vertices.
  if (!file_colors) {
    const ColorRGBA c = MeshSeriesColor(k);
    for (int32_t i = 0; i < v; ++i) colors.p[i] = c;
  }

  SetIdentity(object.Transform);
  // For ply and fcs, the object's poly data holds only the vertices, as a point set. The triangles
  // go into a separate mesh, which is cleaned and shown through the object.
  if (!PolyDataFromMesh(colors.p, object.PolyData, positions.p, nullptr, v, 0)) return false;
  vtkSmartPointer<vtkPolyData> mesh;
  if (!PolyDataFromMesh(colors.p, mesh, positions.p, triangles.p, v, written)) return false;
  ShowSceneObjectMesh(object, Cleaned(mesh));
  return true;
}

// Frees the old list and makes one entry per chosen file.
int ChooseAndStartImport(const char* filter, const char* title) {
  // A result of zero or less means the chooser was cancelled, and in that case nothing is set or
  // freed.
  const int chosen = ChooseFiles(filter, title, "");
  if (chosen <= 0) return 0;
  // The caller must clear ReadingFiles again. Both import callbacks do this at their end.
  BusyFlags.ReadingFiles = 1;
  HookProcessEvents();
  NewSceneObjectList(chosen);
  SceneObjectCount = 0;
  return chosen;
}

// The first chosen file names the batch. If a PushRecentFile command is registered it handles the
// path, otherwise the path is stored directly. The title is set only when a current path results.
void FinishImportTitle() {
  if (const PathCommand* push = FindPathCommand("PushRecentFile"))
    (*push)(ChosenFile(1), 0);
  else
    MeshRecord.CurrentPath = ChosenFile(1);
  if (!MeshRecord.CurrentPath.empty())
    SetWindowTitle(kBatchTitlePrefix + PathFileName(MeshRecord.CurrentPath));
}

// For example, base "scan", j = 2 and "pts" give "scan_2.pts".
std::string SeriesPath(const std::string& base, int32_t j, const char* ending) {
  return base + "_" + std::to_string(j) + "." + ending;
}

// One error dialog lists every failed path on its own line. No dialog appears when there were no
// failures.
void ReportFailedWrites(const std::vector<std::string>& failed) {
  if (failed.empty()) return;
  std::string text = kBatchWriteFailedText;
  for (const std::string& f : failed) text += "\n" + f;
  platform::ShowError("Error", text);
}

// The normals filter is updated only when it has an input. Otherwise its existing output is
// returned unchanged. Objects without a normals filter give null.
vtkPolyData* ShownMesh(SceneObject& o) {
  if (!o.Normals) return nullptr;
  if (o.Normals->GetNumberOfInputConnections(0) > 0) o.Normals->Update();
  return o.Normals->GetOutput();
}

}  // namespace

// Turns the append filter's joined cloud into the model's point arrays and shows it as points.
void ReplaceModelWithCloud(vtkAppendFilter* append) {
  const vtkIdType n = append->GetOutput()->GetNumberOfPoints();
  // ResetSystem clears the model state, so the object count is saved across it and restored.
  const int32_t objects = SceneObjectCount;
  ModelLoaded = 0;
  ResetColors();
  ResetSystem(true);
  SceneObjectCount = objects;
  MeshRecord.TriangleCount = 0;
  MeshRecord.BaseTriangleCount = 0;
  MeshRecord.VertexCount = int32_t(n);
  // The zeroed positions and black colours are overwritten by MeshFromAppendedGrid.
  MeshRecord.Positions = ModelAllocateZeroed<Vec3f>(n);
  MeshRecord.Colors = ModelAllocateFilled(n, kNoColor);
  // If either allocation fails, both arrays are released and the vertex count is zeroed, and
  // ModelLoaded stays 0.
  if (!CheckAllocationOrWarn1(MeshRecord.Positions) || !CheckAllocationOrWarn1(MeshRecord.Colors)) {
    ModelFree(MeshRecord.Positions);
    ModelFree(MeshRecord.Colors);
    MeshRecord.VertexCount = 0;
    return;
  }
  MeshFromAppendedGrid(append);
  RefreshBoundsCenterExtent();
  HookSetToggle(kToggleShading, false);
  HookSetToggle(kTogglePoints, true);
  HookDeleteMeshBuffers();
  HookUploadBuffers(kBufferPositions | kBufferColors);
  // The whole cloud counts as the base part, with nothing appended.
  MeshRecord.BaseVertexCount = MeshRecord.VertexCount;
  // Meshes may not be appended to a batch cloud (the point road still may).
  PointOnlyImport = 1;
  // The model is marked loaded only after its buffers are uploaded.
  ModelLoaded = 1;
  RunPointCloudImportSteps();
}

bool BatchImportPointClouds(vtkAppendFilter* append) {
  static const std::string title = "Open Point Cloud File";
  const int chosen = ChooseAndStartImport(kBatchPointCloudFilter, title.c_str());
  if (chosen <= 0) return false;
  // k counts only files that produced an object, so a skipped file's slot is taken by the next
  // file.
  int32_t k = 0;
  bool ok = true;
  try {
    for (int i = 1; i <= chosen; ++i) {
      bool failed = false;
      if (!ReadPointObject(ChosenFile(i), k, SceneObjectList[k], &failed)) {
        if (failed) {
          ok = false;
          break;
        }
        SceneObjectList[k] = SceneObject();  // nothing half-built stays in the slot
        continue;
      }
      append->AddInputData(SceneObjectList[k].PolyData);
      // The append filter is updated after each input, so its output always holds the objects read
      // so far.
      append->Update();
      SceneObjectCount = ++k;
    }
  } catch (...) {
    // The count stays consistent with the filled slots before the exception goes on to the caller.
    SceneObjectCount = k;
    throw;
  }
  SceneObjectCount = k;
  // After an allocation failure, the objects read so far stay in the list, but the title is not
  // updated and the model is not replaced.
  if (!ok) return false;
  FinishImportTitle();
  return true;
}

void BatchImportPointCloudsCallback() {
  try {
    vtkNew<vtkAppendFilter> append;
    const bool imported = BatchImportPointClouds(append);
    // The model is replaced only when the import succeeded and the join has at least 2 points.
    if (imported && append->GetOutput()->GetNumberOfPoints() >= 2) {
      append->ReleaseDataFlagOn();
      ReplaceModelWithCloud(append);
    }
  } catch (const std::exception& e) {
    ReportCaught(e);
  }
  // The reading flag is cleared and progress is ended after success, cancellation, or a caught
  // std::exception.
  BusyFlags.ReadingFiles = 0;
  ProgressEnd();
}

void BatchImportMeshesCallback() {
  const int chosen = ChooseAndStartImport(kBatchMeshFilter, "Open 3D Mesh File");
  if (chosen <= 0) return;
  // As with point clouds, k counts successful files, and a failed file's slot is reset for reuse.
  int32_t k = 0;
  try {
    for (int i = 1; i <= chosen; ++i) {
      if (!ReadMeshObject(ChosenFile(i), k, SceneObjectList[k])) {
        SceneObjectList[k] = SceneObject();
        continue;
      }
      SceneObjectCount = ++k;
    }
    // The joined mesh of the first k objects must have at least 3 points and one polygon to
    // replace the model. Otherwise the list keeps its objects and the model stays as it was.
    vtkSmartPointer<vtkPolyData> joined = k > 0 ? AppendSceneObjects(k) : nullptr;
    if (joined && joined->GetNumberOfPoints() >= 3 && joined->GetNumberOfPolys() >= 1) {
      ReplaceModelWithPolyData(joined, true, true, true);
      // The count is set to k again after the replacement, so the list and the model agree.
      SceneObjectCount = k;
      ProgressEnd();
      FinishImportTitle();
    }
  } catch (const std::exception& e) {
    SceneObjectCount = k;
    ReportCaught(e);
  }
  BusyFlags.ReadingFiles = 0;
}

void BatchExportPointCloudsCallback() {
  // Export runs only when there are objects to write.
  if (!SceneObjectList || SceneObjectCount <= 0) return;
  ResetFileDialog();
  FileDialogRecord.Filter = kBatchPointCloudSaveFilter;
  FileDialogRecord.Title = "Save File As";
  if (!ShowSaveFileDialog()) return;
  const std::string base = FileDialogRecord.Path;
  // Any index other than 2 or 3 is written as PTS.
  const int format = FileDialogRecord.FilterIndex;  // 1 pts, 2 xyz, 3 asc
  std::vector<std::string> failed;
  try {
    for (int32_t j = 0; j < SceneObjectCount; ++j) {
      SceneObject& o = SceneObjectList[j];
      vtkPolyData* source = o.PolyData;
      // For PTS, an object without points of its own falls back to the mesh it shows.
      if (format == 1 && (!source || source->GetNumberOfPoints() < 1)) source = ShownMesh(o);
      // Objects with no points, or with more than int32 can index, are skipped without being
      // reported.
      if (!source || source->GetNumberOfPoints() < 1 || source->GetNumberOfPoints() > INT32_MAX)
        continue;
      const int32_t n = int32_t(source->GetNumberOfPoints());
      ScopedArray<Vec3f> positions(n, Vec3f());
      CheckAllocationOrExit0(positions.p);
      const bool with_colors = format == 2;
      ScopedArray<ColorRGBA> colors(with_colors ? n : 0, kNoColor);
      if (with_colors) CheckAllocationOrExit2(colors.p);
      MeshFromPolyData(source, with_colors ? colors.p : nullptr, positions.p, nullptr);
      std::string path;
      bool written = false;
      if (format == 2) {
        path = SeriesPath(base, j, "xyz");
        written = WriteXyz(path, positions.p, 1, colors.p, n);
      } else if (format == 3) {
        path = SeriesPath(base, j, "asc");
        written = WriteAsc(path, positions.p, n);
      } else {
        path = SeriesPath(base, j, "pts");
        // The object's transform is written row-major as floats, mirroring how the PTS reader
        // loads it.
        vtkMatrix4x4* m = o.Transform->GetMatrix();
        float transform[16];
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) transform[4 * r + c] = float(m->GetElement(r, c));
        written = WritePts(path, positions.p, n, transform);
      }
      // A file that failed to write is deleted, so no partial file remains, and its path is
      // listed.
      if (!written) {
        std::remove(path.c_str());
        failed.push_back(path);
      }
    }
  } catch (const std::exception& e) {
    ReportCaught(e);
    return;
  }
  ReportFailedWrites(failed);
}

void BatchExportMeshesCallback() {
  if (!SceneObjectList || SceneObjectCount <= 0) return;
  ResetFileDialog();
  FileDialogRecord.Filter = kBatchMeshSaveFilter;
  FileDialogRecord.Title = "Save File As";
  if (!ShowSaveFileDialog()) return;
  const std::string base = FileDialogRecord.Path;
  // Any index other than 2, 3 or 4 is written as PLY.
  const int format = FileDialogRecord.FilterIndex;  // 1 ply, 2 stl, 3 obj, 4 fcs
  std::vector<std::string> failed;
  try {
    for (int32_t j = 0; j < SceneObjectCount; ++j) {
      vtkPolyData* mesh = ShownMesh(SceneObjectList[j]);
      if (!mesh) continue;
      const vtkIdType v = mesh->GetNumberOfPoints(), t = mesh->GetNumberOfPolys();
      // Meshes need at least two points and one polygon, and counts that fit in int32. Others are
      // skipped without being reported.
      if (v <= 1 || t <= 0 || v > INT32_MAX || t > INT32_MAX) continue;
      ScopedArray<Vec3f> positions(v, Vec3f());
      CheckAllocationOrExit0(positions.p);
      ScopedArray<Triangle> triangles(t, Triangle());
      CheckAllocationOrExit1(triangles.p);
      const bool with_colors = format <= 1;  // PLY, also when no entry was reported
      ScopedArray<ColorRGBA> colors(with_colors ? v : 0, kNoColor);
      if (with_colors) CheckAllocationOrExit2(colors.p);
      const int32_t written_triangles =
          MeshFromPolyData(mesh, with_colors ? colors.p : nullptr, positions.p, triangles.p);
      // An object whose conversion yields no triangles is skipped.
      if (written_triangles <= 0) continue;
      std::string path;
      bool written = false;
      if (format == 2) {
        path = SeriesPath(base, j, "stl");
        ScopedArray<Vec3f> normals(written_triangles, Vec3f());
        CheckAllocationOrExit0(normals.p);
        // STL needs one normal per triangle, computed from the triangle's corner positions.
        ComputeFaceNormals(normals.p, written_triangles, positions.p, triangles.p);
        written = WriteStl(path, written_triangles, positions.p, triangles.p, normals.p);
      } else if (format == 3) {
        path = SeriesPath(base, j, "obj");
        written = WriteObj(nullptr, nullptr, path, int32_t(v), written_triangles, positions.p,
                           triangles.p);
      } else if (format == 4) {
        path = SeriesPath(base, j, "fcs");
        written = WriteFcs(path, int32_t(v), written_triangles, positions.p, triangles.p);
      } else {
        path = SeriesPath(base, j, "ply");
        written = WritePly(path, 1, int32_t(v), written_triangles, positions.p, colors.p,
                           triangles.p);
      }
      if (!written) {
        std::remove(path.c_str());
        failed.push_back(path);
      }
    }
  } catch (const std::exception& e) {
    ReportCaught(e);
    return;
  }
  ReportFailedWrites(failed);
}

// The names are the keys under which the menu looks up these callbacks.
void RegisterBatchObjectCommands() {
  RegisterCommand("BatchImportPointCloudsCallback", [] { BatchImportPointCloudsCallback(); });
  RegisterCommand("BatchImportMeshesCallback", [] { BatchImportMeshesCallback(); });
  RegisterCommand("BatchExportPointCloudsCallback", [] { BatchExportPointCloudsCallback(); });
  RegisterCommand("BatchExportMeshesCallback", [] { BatchExportMeshesCallback(); });
}
