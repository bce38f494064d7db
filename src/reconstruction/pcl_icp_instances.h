#pragma once
// The point-cloud library's point-to-point ICP on XYZ points. Its templates
// are compiled in the library's headers, not in the library: each file that
// used it compiled them again (some tens of seconds each). They are compiled
// once, in point_cloud_registration.cpp; a file that includes this header
// uses those.
#include <pcl/point_types.h>
#include <pcl/registration/icp.h>

extern template class pcl::registration::DefaultConvergenceCriteria<float>;
extern template class pcl::registration::TransformationEstimationSVD<pcl::PointXYZ, pcl::PointXYZ, float>;
extern template class pcl::registration::CorrespondenceEstimationBase<pcl::PointXYZ, pcl::PointXYZ, float>;
extern template class pcl::registration::CorrespondenceEstimation<pcl::PointXYZ, pcl::PointXYZ, float>;
extern template class pcl::Registration<pcl::PointXYZ, pcl::PointXYZ, float>;
extern template class pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ, float>;
