"""Open3D's point-to-point ICP of a moving cloud onto a fixed one.

Usage: open3d_icp.py MOVING.xyz FIXED.xyz MAX_DISTANCE ITERATIONS
Prints the 4 x 4 transformation, row by row, 16 numbers on one line.
"""
import sys

import numpy as np
import open3d as o3d


def cloud(path):
    points = np.loadtxt(path, dtype=np.float64, usecols=(0, 1, 2))
    c = o3d.geometry.PointCloud()
    c.points = o3d.utility.Vector3dVector(points)
    return c


def main():
    moving, fixed = cloud(sys.argv[1]), cloud(sys.argv[2])
    criteria = o3d.pipelines.registration.ICPConvergenceCriteria(
        relative_fitness=1e-12, relative_rmse=1e-12, max_iteration=int(sys.argv[4]))
    result = o3d.pipelines.registration.registration_icp(
        moving, fixed, float(sys.argv[3]), np.identity(4),
        o3d.pipelines.registration.TransformationEstimationPointToPoint(), criteria)
    print(" ".join("%.12g" % v for v in result.transformation.flatten()))


if __name__ == "__main__":
    main()
