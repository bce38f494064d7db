"""Open3D's point-to-plane ICP of a moving cloud onto a fixed one with normals.

Usage: open3d_point_to_plane.py FIXED.bin MOVING.bin MAX_DISTANCE ITERATIONS
FIXED.bin holds rows of six float64 (point, normal), MOVING.bin rows of three.
Prints the 4 x 4 transformation row by row and then the seconds the
registration took (without reading and import), 17 numbers on one line.
"""
import sys
import time

import numpy as np
import open3d as o3d


def cloud(path, columns):
    values = np.fromfile(path, dtype=np.float64).reshape(-1, columns)
    c = o3d.geometry.PointCloud()
    c.points = o3d.utility.Vector3dVector(values[:, :3])
    if columns == 6:
        c.normals = o3d.utility.Vector3dVector(values[:, 3:])
    return c


def main():
    fixed, moving = cloud(sys.argv[1], 6), cloud(sys.argv[2], 3)
    criteria = o3d.pipelines.registration.ICPConvergenceCriteria(
        relative_fitness=1e-12, relative_rmse=1e-12, max_iteration=int(sys.argv[4]))
    start = time.perf_counter()
    result = o3d.pipelines.registration.registration_icp(
        moving, fixed, float(sys.argv[3]), np.identity(4),
        o3d.pipelines.registration.TransformationEstimationPointToPlane(), criteria)
    seconds = time.perf_counter() - start
    values = list(result.transformation.flatten()) + [seconds]
    print(" ".join("%.17g" % v for v in values))


if __name__ == "__main__":
    main()
