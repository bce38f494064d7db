/*
 * Turns a point set into a cleaned triangle surface with one of five geometry-library pipelines
 * chosen by mode, and turns the model's points into a new model. MeshFromPointGroups splits the
 * model's points into a base group and the rest, runs GenerateMeshFromPoints on each group,
 * appends the surfaces and replaces the model. The two volume modes contour a sampled field and
 * fit the contour onto the input's box with ScaleToReferenceBounds. The 3D Delaunay and
 * power-crust modes keep the boundary triangles of the largest connected region. Every filter is
 * prepared on a ProgressRelay before its update, and library exceptions are caught and reported in
 * GenerateMeshFromPoints.
 */
#include "reconstruction/surface_from_points.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <vtkAlgorithmOutput.h>
#include <vtkAppendPolyData.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCommand.h>
#include <vtkContourFilter.h>
#include <vtkDelaunay2D.h>
#include <vtkDelaunay3D.h>
#include <vtkGaussianSplatter.h>
#include <vtkGeometryFilter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkReverseSense.h>
#include <vtkSurfaceReconstructionFilter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_replacement.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/power_crust/vtk_power_crust_surface_reconstruction.h"

namespace {

// Boundary faces as triangles, largest connected region only (modes 4, 5).
vtkSmartPointer<vtkPolyDataConnectivityFilter> LargestTriangulatedRegion(
    vtkAlgorithmOutput* source, vtkDataObject* data, ProgressRelay& progress) {
  vtkNew<vtkGeometryFilter> geometry;
  // Only one input is attached: a non-null source port wins and data is then ignored. Mode 4
  // passes a port and mode 5 a data object.
  if (source)
    geometry->SetInputConnection(source);
  else
    geometry->SetInputData(data);
  // Each stage is prepared on the relay and updated before the next filter is connected, so the
  // chain runs stage by stage rather than in one pull at the end.
  progress.Prepare(geometry);
  progress.Update(geometry);
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(geometry->GetOutputPort());
  progress.Prepare(triangles);
  progress.Update(triangles);
  // Created as a smart pointer rather than vtkNew because it is returned, and the caller attaches
  // the cleaning pass to its output port.
  auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  largest->SetInputConnection(triangles->GetOutputPort());
  largest->SetExtractionModeToLargestRegion();
  progress.Prepare(largest);
  progress.Update(largest);
  return largest;
}

// Contour, reversed cells and back-scaling onto the input's box (modes 1, 2).
vtkSmartPointer<vtkPolyData> ContourOntoPoints(vtkAlgorithm* volume, double value,
                                               vtkPolyData* input,
                                               ProgressRelay& progress) {
  vtkNew<vtkContourFilter> contour;
  // The volume filter is not updated here; updating the reverse filter below pulls the contour
  // and, through it, the volume.
  contour->SetInputConnection(volume->GetOutputPort());
  // The iso-value is 0 for mode 1, whose field is a signed distance with the surface at zero. Mode
  // 2 uses the user's p4.
  contour->SetValue(0, value);
  progress.Prepare(contour);
  vtkNew<vtkReverseSense> reverse;
  reverse->SetInputConnection(contour->GetOutputPort());
  // Reverses each output cell's vertex order, which flips the orientation of its faces.
  reverse->ReverseCellsOn();
  progress.Prepare(reverse);
  progress.Update(reverse);
  // The contour's box is then fitted onto the input points' box by one uniform scale and a move.
  return ScaleToReferenceBounds(input->GetPoints(), reverse->GetOutput());
}

// Each polygon cut into the fan of triangles from its first corner. The
// power crust's faces are convex, so the fan is exact; the library's
// triangulation of a polygon with nearly collinear corners (short power-
// diagram edges) leaves gaps in an otherwise closed crust.
vtkSmartPointer<vtkPolyData> FanConvexPolygons(vtkPolyData* polygons) {
  vtkNew<vtkCellArray> triangles;
  vtkNew<vtkIdList> corners;
  vtkCellArray* cells = polygons->GetPolys();
  // GetNextCell refills corners with the next polygon's point ids until the cell array is
  // exhausted.
  for (cells->InitTraversal(); cells->GetNextCell(corners);)
    for (vtkIdType k = 1; k + 1 < corners->GetNumberOfIds(); ++k) {
      const vtkIdType triangle[3] = {corners->GetId(0), corners->GetId(k), corners->GetId(k + 1)};
      triangles->InsertNextCell(3, triangle);
    }
  auto fanned = vtkSmartPointer<vtkPolyData>::New();
  // The crust's point object is referenced rather than rebuilt, so the triangle ids stay valid.
  // Only polygons are carried over; any vertices, lines or strips are dropped.
  fanned->SetPoints(polygons->GetPoints());
  fanned->SetPolys(triangles);
  return fanned;
}

vtkSmartPointer<vtkPolyData> Clean(vtkAlgorithmOutput* source, vtkDataObject* data) {
  vtkSmartPointer<vtkCleanPolyData> clean = MakeCleanPass(source, data);
  // Updating the clean pass executes the whole upstream chain when it was given a port.
  clean->Update();
  return clean->GetOutput();
}

// Dispatches on mode; dims is read only by the Gaussian splat. An unknown mode returns null, which
// leaves the caller's output untouched.
vtkSmartPointer<vtkPolyData> RunPipeline(int mode, const int32_t dims[3], vtkPolyData* input,
                                         double p1, double p2, double p3, double p4) {
  ProgressRelay progress;
  switch (mode) {
    case kSurfaceReconstruction: {
      // A cloud flat along an axis has no volume to sample; the library
      // would size its grid negative there.
      double b[6];
      input->GetBounds(b);
      // Returns an empty surface rather than null, so the caller's output is overwritten with
      // nothing. For example, a cloud with all z equal has b[5] == b[4] and takes this branch.
      if (!(b[1] > b[0] && b[3] > b[2] && b[5] > b[4])) return vtkSmartPointer<vtkPolyData>::New();
      vtkNew<vtkSurfaceReconstructionFilter> surface;
      surface->SetInputData(input);
      surface->SetNeighborhoodSize(static_cast<int>(p1));
      progress.Prepare(surface);
      progress.Update(surface);
      return Clean(nullptr, ContourOntoPoints(surface, 0.0, input, progress));
    }
    case kGaussianSplat: {
      vtkNew<vtkGaussianSplatter> splatter;
      splatter->SetInputData(input);
      splatter->SetSampleDimensions(dims[0], dims[1], dims[2]);
      splatter->SetRadius(p3);
      // Every point splats with the same weight, whatever scalars the points carry.
      splatter->ScalarWarpingOff();
      progress.Prepare(splatter);
      // Unlike mode 1, the splatter is only prepared here; its update comes from the contour
      // chain's pull.
      return Clean(nullptr, ContourOntoPoints(splatter, p4, input, progress));
    }
    case kDelaunay2D: {
      vtkNew<vtkDelaunay2D> delaunay;
      delaunay->SetInputData(input);
      delaunay->SetAlpha(p1);
      delaunay->SetTolerance(p2);
      progress.Prepare(delaunay, false);
      progress.Update(delaunay);
      return Clean(delaunay->GetOutputPort(), nullptr);
    }
    case kDelaunay3D: {
      vtkNew<vtkDelaunay3D> delaunay;
      delaunay->SetInputData(input);
      // With the bounding triangulation on, alpha 0 or a large alpha hands
      // back the bounding octahedron instead of the points' hull.
      delaunay->BoundingTriangulationOff();
      delaunay->SetAlpha(p1);
      delaunay->SetTolerance(p2);
      progress.Prepare(delaunay);
      progress.Update(delaunay);
      // The tetrahedral result is reduced to its outer faces, triangulated and cut down to the
      // largest connected piece before cleaning.
      auto largest = LargestTriangulatedRegion(delaunay->GetOutputPort(), nullptr, progress);
      return Clean(largest->GetOutputPort(), nullptr);
    }
    case kPowerCrust: {
      vtkNew<vtkPowerCrustSurfaceReconstruction> crust;
      crust->SetInputData(input);
      // The tolerance is a public field of the crust filter and is set directly rather than
      // through a setter.
      crust->Tolerance = p1;
      progress.Prepare(crust);
      progress.Update(crust);
      auto largest =
          LargestTriangulatedRegion(nullptr, FanConvexPolygons(crust->GetOutput()), progress);
      return Clean(largest->GetOutputPort(), nullptr);
    }
    default:
      return nullptr;
  }
}

vtkSmartPointer<vtkPolyData> PointGroup(const Vec3f* points, int32_t count) {
  vtkSmartPointer<vtkPolyData> group;
  // A failed conversion yields null, which GenerateMeshFromPoints treats as no input and skips.
  if (!PolyDataFromMesh(nullptr, group, points, nullptr, count, 0)) return nullptr;
  return group;
}

}  // namespace

vtkSmartPointer<vtkPolyData> ScaleToReferenceBounds(vtkPoints* reference, vtkPolyData* result) {
  double r[6], s[6];
  reference->GetBounds(r);
  result->GetBounds(s);
  const double width = s[1] - s[0];
  // A flat-in-x surface has no ratio to scale by: it is only moved.
  const double scale = width > 0.0 ? (r[1] - r[0]) / width : 1.0;
  vtkNew<vtkTransform> transform;
  // The three steps compose so that a point p maps to r_min + scale·(p − s_min): the translation
  // written last acts first. Example: result x in [2, 4] and reference x in [10, 16] give scale 3,
  // and x = 3 maps to 10 + 3·1 = 13. The same factor applies to y and z, so those extents match
  // the reference only when the proportions agree.
  transform->Translate(r[0], r[2], r[4]);
  transform->Scale(scale, scale, scale);
  transform->Translate(-s[0], -s[2], -s[4]);
  vtkNew<vtkTransformPolyDataFilter> apply;
  apply->SetInputData(result);
  apply->SetTransform(transform);
  apply->Update();
  return apply->GetOutput();
}

bool GenerateMeshFromPoints(int mode, int32_t sample_x, int32_t sample_y, int32_t sample_z,
                            vtkSmartPointer<vtkPolyData> input, vtkPolyData* output, double p1,
                            double p2, double p3, double p4) {
  try {
    const int32_t dims[3] = {sample_x, sample_y, sample_z};
    vtkSmartPointer<vtkPolyData> cleaned =
        input ? RunPipeline(mode, dims, input, p1, p2, p3, p4) : nullptr;
    // Output is written only when a pipeline returned a surface. A null input or an unknown mode
    // leaves the output as the caller passed it, and the result is still true.
    if (cleaned && output) output->ShallowCopy(cleaned);
    return true;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    // Any std::exception from the pipeline ends here: the message is printed to standard output,
    // the failure is reported and false is returned.
    ReportProcessingFailure(0);
    return false;
  }
}

bool MeshFromPointGroups(int mode, float a, float b, float c, double d, int32_t sample_x,
                         int32_t sample_y, int32_t sample_z) {
  // Fewer than two points, or no positions, fail without any message.
  if (MeshRecord.VertexCount < 2 || !MeshRecord.Positions) return false;
  // The base count splits the points: with 100 base points and 160 in all, the groups are 100 and
  // 60. A base count at or above the total leaves one group and no second buffer.
  const int32_t first = std::min(MeshRecord.BaseVertexCount, MeshRecord.VertexCount);
  const int32_t second = MeshRecord.VertexCount - first;

  Vec3f* first_points = ModelAllocateZeroed<Vec3f>(first);
  if (!first_points) {
    platform::ShowMessage(platform::BoxIcon::Error, "Memory Allocation Error - #11",
                          kProcessingFailureText);
    ProgressEnd();
    return false;
  }
  Vec3f* second_points = nullptr;
  if (second > 0) {
    second_points = ModelAllocateZeroed<Vec3f>(second);
    if (!second_points) {
      ModelFree(first_points);
      ReportProcessingFailure(0);
      return false;
    }
  }
  // Fills the first buffer, and the second when it exists, with the model's points of each group.
  SplitModelPoints(first_points, second_points);
  vtkSmartPointer<vtkPolyData> group1 = PointGroup(first_points, first);
  vtkSmartPointer<vtkPolyData> group2 = second > 0 ? PointGroup(second_points, second) : nullptr;
  // Both buffers are released before reconstruction starts.
  ModelFree(first_points);
  ModelFree(second_points);

  vtkNew<vtkPolyData> result1;
  vtkNew<vtkPolyData> result2;
  // Only the first group's failure aborts with a message. The second group's result is not
  // checked; a failure there leaves result2 empty, so the first surface stands alone.
  if (!GenerateMeshFromPoints(mode, sample_x, sample_y, sample_z, group1, result1, a, b, c, d)) {
    platform::ShowMessage(platform::BoxIcon::Error, "Error", kMeshNotGeneratedText);
    ProgressEnd();
    return false;
  }
  if (group2) GenerateMeshFromPoints(mode, sample_x, sample_y, sample_z, group2, result2, a, b, c, d);

  vtkNew<vtkPolyData> joined;
  // The second surface is appended only when it has at least one polygon and more than one point;
  // otherwise the first surface alone replaces the model.
  if (result2->GetNumberOfPolys() >= 1 && result2->GetNumberOfPoints() > 1) {
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(result1);
    append->AddInputData(result2);
    append->Update();
    joined->ShallowCopy(append->GetOutput());
  } else {
    joined->ShallowCopy(result1);
  }
  if (ReplaceModelWithPolyData(joined)) return true;
  // Nothing to show for the user's wait: say so; the model stays.
  platform::ShowMessage(platform::BoxIcon::Error, "Error", kMeshNotGeneratedText);
  return false;
}
