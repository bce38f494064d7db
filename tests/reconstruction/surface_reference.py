#!/usr/bin/python3
"""Independent references for the surfaces from points, through SciPy (qhull
and its k-d tree).

  surface_reference.py MODE IN OUT

IN holds n lines of x y z. OUT receives, per MODE:
  delaunay2d  one line "a b c" per triangle of the Delaunay triangulation of
              the points' XY projection
  hull        the hull's volume on the first line, then one line "a b c" per
              triangle of the convex hull
  nearest     one line per point: the squared distance to its nearest other
              point (k = 2 query, the first hit being the point itself)
"""
import sys

import numpy as np
from scipy.spatial import ConvexHull, Delaunay, cKDTree


def main():
    mode, source, target = sys.argv[1:4]
    p = np.loadtxt(source, dtype=np.float64, ndmin=2)
    with open(target, "w") as out:
        if mode == "delaunay2d":
            for t in Delaunay(p[:, :2]).simplices:
                out.write("%d %d %d\n" % tuple(t))
        elif mode == "hull":
            hull = ConvexHull(p)
            out.write("%.17g\n" % hull.volume)
            for t in hull.simplices:
                out.write("%d %d %d\n" % tuple(t))
        elif mode == "nearest":
            d, _ = cKDTree(p).query(p, k=2)
            for v in d[:, 1]:
                out.write("%.17g\n" % (v * v))
        else:
            sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
