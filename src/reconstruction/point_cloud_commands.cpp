/*
 * Runs the point-cloud library's surface and smoothing commands on the model held in MeshRecord.
 * Each routine turns the model's positions into a poly data or a cloud, runs a library routine,
 * and then either writes the result back into the existing arrays or replaces the whole model
 * through ReplaceModelWithPolyData. Poisson and marching cubes share ReconstructSurface, which
 * cleans the raw surface and gives each new vertex the colour of the nearest old vertex.
 * Triangulate2DApply can smooth with MlsSmooth before it calls Triangulate2D. A standard exception
 * is printed and reported as a processing failure where it is caught, and BusyGenerating keeps the
 * busy flag raised until the routine returns.
 */
#include "reconstruction/point_cloud_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <pcl/features/normal_3d_omp.h>
#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/surfel_smoothing.h>
#include <vtkCleanPolyData.h>
#include <vtkDelaunay2D.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkPolyDataNormals.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_replacement.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"
#include "reconstruction/pcl_conversions.h"
#include "reconstruction/point_cloud_surfaces.h"
#include "reconstruction/refine_smoothing.h"
#include "reconstruction/surface_commands.h"
#include "reconstruction/surface_from_points.h"

// Shared with the dialog; Triangulate2DApply, MlsSmooth and Triangulate2D read it each time they
// are called, so the last values set are the ones used.
Triangulation2DSettingsRecord Triangulation2DSettings;
// SurfelSmooth reads SearchRadius as the radius of the normal estimation and SmoothingScale as the
// argument of the surfel smoothing.
SurfelSettingsRecord SurfelSettings;

namespace {

// Used when the typed text is not a positive number or converts to a negative value.
constexpr int kDefaultGridResolution = 50;
// Passed, in this order, after the neighbour count to every greedy run; the dialog's values cannot
// change them.
constexpr double kGreedyAngles[3] = {45, 10, 120};

// Returns true only after the warning is shown, so the caller returns at once and the model is
// untouched.
bool RefuseWhileScanning() {
  if (!ScanningActive) return false;
  platform::ShowInformation("Warning", kStopScanningFirstText);
  return true;
}

// The flush puts the text on the console before the failure report blocks.
void ReportLibraryFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

// The busy status drawn before the library runs and cleared on every way out.
class BusyGenerating {
 public:
  // Events are processed here so the busy status is drawn before the library call holds the
  // thread.
  BusyGenerating() {
    BusyFlags.Generating = 1;
    HookProcessEvents();
  }
  // Runs on a normal return and during unwinding alike, so the flag is cleared on every way out.
  ~BusyGenerating() {
    BusyFlags.Generating = 0;
    HookRedraw();
  }
};

bool IsFinite(float x, float y, float z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// Positions only, with no triangles; colours come along only when asked for and the model has
// them.
vtkSmartPointer<vtkPolyData> ModelPoints(bool with_colors) {
  vtkSmartPointer<vtkPolyData> points;
  PolyDataFromMesh(with_colors ? MeshRecord.Colors : nullptr, points, MeshRecord.Positions, nullptr,
                   MeshRecord.VertexCount, 0);
  return points;
}

void ShowNotGenerated() {
  platform::ShowMessage(platform::BoxIcon::Error, "Error", kMeshNotGeneratedText);
}

// Each new vertex takes the colour of the old vertex nearest to it: the
// reconstruction's vertices have no order in common with the old ones.
std::vector<ColorRGBA> NearestOldColors(vtkPolyData* result) {
  // MeshRecord still holds the old model here, because the replacement happens after this call.
  pcl::PointCloud<pcl::PointXYZ>::Ptr old_points(new pcl::PointCloud<pcl::PointXYZ>);
  MeshToCloudXyz(*old_points, MeshRecord.Positions, MeshRecord.VertexCount);
  pcl::KdTreeFLANN<pcl::PointXYZ> tree;
  tree.setInputCloud(old_points);
  // A vertex stays at grey 0.6 when its point is not finite or the search returns no neighbour.
  std::vector<ColorRGBA> colors(static_cast<std::size_t>(result->GetNumberOfPoints()),
                                ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  pcl::Indices index(1);
  std::vector<float> distance(1);
  for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
    double p[3];
    result->GetPoint(i, p);
    const pcl::PointXYZ q{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    if (IsFinite(q.x, q.y, q.z) && tree.nearestKSearch(q, 1, index, distance) == 1)
      colors[i] = MeshRecord.Colors[index[0]];
  }
  return colors;
}

// Poisson and marching cubes: the shared frame around the worker.
template <typename Worker>
bool ReconstructSurface(Worker worker, bool convert_cells) {
  // Declared outside the try, so the busy status stays up while the catch reports a failure.
  BusyGenerating busy;
  try {
    // The worker gets uncoloured points; colours are carried over afterwards by nearest neighbour.
    vtkSmartPointer<vtkPolyData> points = ModelPoints(false);
    vtkSmartPointer<vtkPolyData> raw;
    worker(points, raw);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(raw);
    // Only Poisson asks for this: cells that merging has made degenerate drop a level (a polygon
    // to a line, a line to a point), and strips become polygons.
    if (convert_cells) {
      clean->ConvertLinesToPointsOn();
      clean->ConvertPolysToLinesOn();
      clean->ConvertStripsToPolysOn();
    }
    clean->Update();
    vtkPolyData* result = clean->GetOutput();
    // Fewer than 2 points or no polygon counts as no result: the message is shown and the model
    // stays.
    if (result->GetNumberOfPoints() < 2 || result->GetNumberOfPolys() < 1) {
      ShowNotGenerated();
      return false;
    }
    std::vector<ColorRGBA> colors;
    // An old model without colours leaves the vector empty, so a null colour pointer is passed on.
    if (MeshRecord.Colors) colors = NearestOldColors(result);
    ModelReplacement how;
    how.colors = colors.empty() ? nullptr : colors.data();
    // Set for both reconstructions; the other replacements in this file leave it unset.
    how.flip_triangles = true;
    return ReplaceModelWithPolyData(result, how);
  } catch (const std::exception& e) {
    ReportLibraryFailure(e);
    return false;
  }
}

// Refuses while scanning, and asks for an import when the model has fewer than 2 vertices.
bool MayReconstruct() {
  if (RefuseWhileScanning()) return false;
  if (MeshRecord.VertexCount < 2) {
    platform::ShowInformation("Information", kImportModelFirstText);
    return false;
  }
  return true;
}

bool TriangulateGreedy(vtkPolyData* input, const GreedyValues& v,
                       vtkSmartPointer<vtkPolyData>& output) {
  return GreedyTriangulate(input, v.k, v.radius, v.mu, v.neighbors, kGreedyAngles[0],
                           kGreedyAngles[1], kGreedyAngles[2], v.fix_normals, v.fix_faces, output);
}

// Each object triangulated in its own frame and moved back; an object whose
// triangulation fails keeps its surface. Then the joined surfaces replace
// the model.
bool GreedyOnSceneObjects(const GreedyValues& values) {
  // A failed object is skipped with its Normals unchanged, and the loop goes on to the next
  // object.
  for (int32_t i = 0; i < SceneObjectCount; ++i) {
    SceneObject& object = SceneObjectList[i];
    // The inverse of the object's transform brings its world-space points into the object's own
    // frame.
    vtkNew<vtkTransform> inverse;
    inverse->SetInput(object.Transform);
    inverse->Inverse();
    inverse->Update();
    vtkNew<vtkTransformPolyDataFilter> to_local;
    to_local->SetInputData(object.PolyData);
    to_local->SetTransform(inverse);
    to_local->Update();
    vtkSmartPointer<vtkPolyData> surface;
    if (!TriangulateGreedy(to_local->GetOutput(), values, surface)) continue;
    vtkNew<vtkTransformPolyDataFilter> back;
    back->SetInputData(surface);
    back->SetTransform(object.Transform);
    back->Update();
    // A smart pointer, because it is stored in object.Normals and must outlive the loop; the
    // vtkNew filters end with each iteration. With splitting off there is one normal per point.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(back->GetOutputPort());
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->Update();
    object.Normals = normals;
  }
  return ReplaceModelWithSceneObjects();
}

}  // namespace

// Returns 0 with fewer than 3 vertices or fewer than 3 smoothed points. A library exception
// reaches the caller, which is Triangulate2DApply.
int MlsSmooth(double radius) {
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 3) return 0;
  // "Preserve Features" asked for the polynomial fit; without it the
  // points go onto the local plane.
  std::vector<Vec3f> smoothed;
  std::vector<int32_t> sources;
  MlsProjectPoints(MeshRecord.Positions, MeshRecord.VertexCount, radius,
                   Triangulation2DSettings.PreserveFeatures != 0, smoothed, sources);
  if (smoothed.size() < 3) return 0;
  // Points with too few neighbours are dropped from the result; each kept
  // one goes back to its own vertex so colours and triangles still match.
  for (std::size_t i = 0; i < smoothed.size(); ++i) MeshRecord.Positions[sources[i]] = smoothed[i];
  return 1;
}

// Reads alpha and tolerance from the settings and does not check the scanning flag.
int Triangulate2D() {
  const double alpha = Triangulation2DSettings.Alpha;
  const double tolerance = Triangulation2DSettings.Tolerance;
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 3) return 0;
  try {
    vtkSmartPointer<vtkPolyData> points = ModelPoints(false);
    vtkNew<vtkDelaunay2D> delaunay;
    delaunay->SetInputData(points);
    delaunay->SetAlpha(alpha);
    delaunay->SetTolerance(tolerance);
    delaunay->Update();
    vtkPolyData* out = delaunay->GetOutput();
    const vtkIdType nv = out->GetNumberOfPoints();
    const vtkIdType nt = out->GetNumberOfPolys();
    // Below 3 points or 2 triangles, it returns 0 and the model is unchanged.
    if (nv < 3 || nt < 2) return 0;

    // Writes in place only when the result fits the existing arrays (the triangle test is strict).
    // Example: a model of 1000 vertices and 1800 triangles takes a result of 1000 points and 1700
    // triangles here; with 1800 triangles it goes to replacement. Vertex i keeps colour i.
    if (nv <= MeshRecord.VertexCount && nt < MeshRecord.TriangleCount) {
      // The arrays are large enough: no reallocation, no view set-up.
      MeshRecord.VertexCount = static_cast<int32_t>(nv);
      const int32_t written = MeshFromPolyData(out, nullptr, MeshRecord.Positions,
                                               MeshRecord.Triangles);
      // A negative count from MeshFromPolyData becomes 0 triangles.
      MeshRecord.TriangleCount = std::max(written, 0);
      // The triangles changed, so both adjacency tables must be rebuilt before use.
      MeshRecord.VertexAdjacencyStale = 1;
      MeshRecord.TriangleAdjacencyStale = 1;
      RefreshBoundsCenterExtent();
      ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                         MeshRecord.Triangles);
      UpdateVertexNormals();
      HookUploadBuffers(kBufferMesh);
      return 1;
    }

    // Colours are copied by index. Example: with 800 old and 1000 new vertices, the first 800 keep
    // their colours and the other 200 are grey.
    std::vector<ColorRGBA> colors;
    if (MeshRecord.Colors) {
      colors.assign(static_cast<std::size_t>(nv), ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
      const vtkIdType shared = std::min<vtkIdType>(MeshRecord.VertexCount, nv);
      std::copy(MeshRecord.Colors, MeshRecord.Colors + shared, colors.begin());
    }
    ModelReplacement how;
    how.colors = colors.empty() ? nullptr : colors.data();
    return ReplaceModelWithPolyData(out, how) ? 1 : 0;
  } catch (const std::exception& e) {
    ReportLibraryFailure(e);
    // 2 tells a library exception apart from 0, where nothing usable came out.
    return 2;
  }
}

void Triangulate2DApply() {
  if (RefuseWhileScanning()) return;
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 3) return;
  BusyGenerating busy;
  // A radius of 0 (the default) skips the smoothing.
  if (Triangulation2DSettings.SearchRadius > 0) {
    try {
      // The bounds are refreshed only when points moved, before the triangulation reads them. A
      // smoothing failure returns before any triangulation.
      if (MlsSmooth(Triangulation2DSettings.SearchRadius)) RefreshBoundsCenterExtent();
    } catch (const std::exception& e) {
      ReportLibraryFailure(e);
      return;
    }
  }
  // The result code is not checked; the positions are uploaded in every case.
  Triangulate2D();
  HookUploadBuffers(kBufferPositions);
}

bool GreedyTriangulationApply(const GreedyValues& values) {
  if (RefuseWhileScanning()) return false;
  BusyGenerating busy;
  try {
    // Whenever any scene object exists, the objects are used instead of the model; only the first
    // object's point count is checked.
    if (SceneObjectCount > 0) {
      if (SceneObjectList[0].PolyData->GetNumberOfPoints() < 1) return false;
      return GreedyOnSceneObjects(values);
    }
    if (MeshRecord.VertexCount < 2) return false;
    const bool had_colors = MeshRecord.Colors != nullptr;
    vtkSmartPointer<vtkPolyData> points = ModelPoints(had_colors);
    vtkSmartPointer<vtkPolyData> surface;
    if (!TriangulateGreedy(points, values, surface)) {
      ShowNotGenerated();
      return false;
    }
    ModelReplacement how;
    // ModelPoints carried the colours into the input, so they are taken from the surface instead
    // of being matched.
    how.colors_from_result = had_colors;
    return ReplaceModelWithPolyData(surface, how);
  } catch (const std::exception& e) {
    ReportLibraryFailure(e);
    return false;
  }
}

bool PoissonApply(int32_t k, float depth, float solver_divide, float iso_divide) {
  if (!MayReconstruct()) return false;
  return ReconstructSurface(
      [&](vtkPolyData* points, vtkSmartPointer<vtkPolyData>& raw) {
        // The lambda captures by reference; that is fine because ReconstructSurface calls it
        // before returning.
        PoissonReconstruct(points, k, depth, solver_divide, iso_divide, raw);
      },
      true);
}

bool MarchingCubesCommand() {
  if (!MayReconstruct()) return false;
  // Cancelling returns false with nothing done; the field starts at "50".
  const std::optional<std::string> typed = platform::PromptText("", kGridResolutionPrompt, "50");
  if (!typed) return false;
  int resolution = kDefaultGridResolution;
  // Text that is not a positive number keeps 50. Example: "abc" gives 50, and "120" gives 120.
  if (IsPositiveNumber(typed->c_str())) resolution = std::atoi(typed->c_str());
  if (resolution < 0) resolution = kDefaultGridResolution;
  return ReconstructSurface(
      [&](vtkPolyData* points, vtkSmartPointer<vtkPolyData>& raw) {
        MarchingCubesReconstruct(points, resolution, raw);
      },
      false);
}

// Moves points in place; the vertex count and the triangles are never changed.
void SurfelSmooth() {
  if (RefuseWhileScanning()) return;
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 1) return;
  try {
    pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
    MeshToCloudXyz(*cloud, MeshRecord.Positions, MeshRecord.VertexCount);
    // One tree serves both the normal estimation and the smoothing.
    pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>(true));
    pcl::NormalEstimationOMP<pcl::PointXYZ, pcl::Normal> estimation;
    estimation.setInputCloud(cloud);
    estimation.setSearchMethod(tree);
    // Normals come from every neighbour within the radius, not from a fixed count.
    estimation.setRadiusSearch(SurfelSettings.SearchRadius);
    pcl::PointCloud<pcl::Normal>::Ptr normals(new pcl::PointCloud<pcl::Normal>);
    estimation.compute(*normals);

    pcl::SurfelSmoothing<pcl::PointXYZ, pcl::Normal> surfel(SurfelSettings.SmoothingScale);
    surfel.setInputCloud(cloud);
    surfel.setInputNormals(normals);
    surfel.setSearchMethod(tree);
    pcl::PointCloud<pcl::PointXYZ>::Ptr smoothed(new pcl::PointCloud<pcl::PointXYZ>);
    pcl::PointCloud<pcl::Normal>::Ptr smoothed_normals(new pcl::PointCloud<pcl::Normal>);
    surfel.computeSmoothedCloud(smoothed, smoothed_normals);

    // A point with too few neighbours has no normal and comes out NaN: it
    // stays where it was.
    const std::size_t n = std::min<std::size_t>(smoothed->size(), MeshRecord.VertexCount);
    // Bounded by the smoothed cloud, the vertex count and the estimated normals, so index i always
    // names vertex i. The normals checked are the estimated input normals.
    for (std::size_t i = 0; i < n && i < normals->size(); ++i) {
      const pcl::PointXYZ& p = (*smoothed)[i];
      const pcl::Normal& m = (*normals)[i];
      if (!IsFinite(p.x, p.y, p.z) || !IsFinite(m.normal_x, m.normal_y, m.normal_z)) continue;
      MeshRecord.Positions[i] = Vec3f(p.x, p.y, p.z);
    }
    // Refreshed before any normals, since the positions have already changed.
    RefreshBoundsCenterExtent();
    unsigned buffers = kBufferPositions;
    // Normals are recomputed only for a triangulated model that has a face-normal array; a bare
    // cloud uploads positions alone.
    if (MeshRecord.Triangles && MeshRecord.FaceNormals && MeshRecord.TriangleCount > 0) {
      ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                         MeshRecord.Triangles);
      UpdateVertexNormals();
      buffers |= kBufferVertexNormals;
    }
    HookUploadBuffers(buffers);
    HookRedraw();
  } catch (const std::exception& e) {
    ReportLibraryFailure(e);
  }
}
