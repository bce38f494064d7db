/*
 * Aligns the scene objects in order with point-to-point ICP and writes the result back into the
 * model. For each object after the first, its points become an XYZ cloud and are matched against
 * either the previous object or the union of every earlier object as moved so far. The transform
 * found is applied both to the object's poly data points and to the mesh it shows. The union
 * `accumulated` grows by each object's cloud whether or not ICP ran. The explicit instantiations
 * here are the single copies that the extern declarations in pcl_icp_instances.h rely on.
 */
#include "reconstruction/point_cloud_registration.h"

#include <cstdio>
#include <exception>

#include <pcl/common/transforms.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "reconstruction/pcl_conversions.h"
#include "reconstruction/pcl_icp_instances.h"

// The ICP templates that pcl_icp_instances.h declares, compiled here once.
template class pcl::registration::DefaultConvergenceCriteria<float>;
template class pcl::registration::TransformationEstimationSVD<pcl::PointXYZ, pcl::PointXYZ, float>;
template class pcl::registration::CorrespondenceEstimationBase<pcl::PointXYZ, pcl::PointXYZ, float>;
template class pcl::registration::CorrespondenceEstimation<pcl::PointXYZ, pcl::PointXYZ, float>;
template class pcl::Registration<pcl::PointXYZ, pcl::PointXYZ, float>;
template class pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ, float>;

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZ>;

// An object without poly data gives an empty cloud, which skips ICP.
Cloud::Ptr ObjectPoints(const SceneObject& object) {
  Cloud::Ptr cloud(new Cloud);
  if (object.PolyData) PolyDataToCloudXyz(*cloud, object.PolyData);
  return cloud;
}

// Moves object i's points (cells and arrays stay) and the mesh it shows.
void MoveObject(SceneObject& object, const Cloud& moved, const Eigen::Matrix4f& m) {
  // The points come from the cloud already transformed; the Eigen float matrix is copied element
  // by element into VTK's matrix for MoveShownMesh.
  CloudXyzToPolyData(moved, object.PolyData);
  vtkNew<vtkMatrix4x4> matrix;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix->SetElement(r, c, m(r, c));
  vtkNew<vtkTransform> move;
  move->SetMatrix(matrix);
  MoveShownMesh(object, move);
}

}  // namespace

bool RegisterPointClouds(bool incremental, int iterations, int optimization_iterations,
                         double correspondence_distance, double fitness_epsilon) {
  if (!SceneObjectList || SceneObjectCount < 2) return false;
  try {
    // Object 0 is never moved; it seeds the union.
    Cloud accumulated = *ObjectPoints(SceneObjectList[0]);
    for (int32_t i = 1; i < SceneObjectCount; ++i) {
      SceneObject& object = SceneObjectList[i];
      Cloud::Ptr moving = ObjectPoints(object);
      Cloud::Ptr reference =
          incremental ? ObjectPoints(SceneObjectList[i - 1]) : Cloud::Ptr(new Cloud(accumulated));
      // An empty cloud on either side leaves the object where it is.
      if (moving->empty() || reference->empty()) {
        accumulated += *moving;
        continue;
      }
      pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ> icp;
      icp.setMaximumIterations(iterations);
      icp.setRANSACIterations(optimization_iterations);
      icp.setMaxCorrespondenceDistance(correspondence_distance);
      icp.setEuclideanFitnessEpsilon(fitness_epsilon);
      // Fixed here: iteration also stops once successive transforms differ by less than this.
      icp.setTransformationEpsilon(1e-8);
      // The object moves onto the reference, not the reference onto the
      // object: a reference reaching beyond the object (every union does)
      // would pull the inverse off.
      icp.setInputSource(moving);
      icp.setInputTarget(reference);
      Cloud aligned;
      icp.align(aligned);
      const Eigen::Matrix4f m = icp.getFinalTransformation();
      Cloud moved;
      // The final transformation is applied to the original moving cloud to give the points
      // written back.
      pcl::transformPointCloud(*moving, moved, m);
      MoveObject(object, moved, m);
      accumulated += moved;
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return false;
  }
  // Reached only without an exception; true only when the refill returns 1.
  return RefillModelFromSceneObjects() == 1;
}
