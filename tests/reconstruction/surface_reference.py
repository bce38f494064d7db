#!/usr/bin/python3
"""Independent references for the surfaces from points, through SciPy (qhull
and its k-d tree).

  surface_reference.py MODE IN OUT [TOLERANCE]

IN holds n lines of x y z. OUT receives, per MODE:
  delaunay2d  one line "a b c" per triangle of the Delaunay triangulation of
              the points' XY projection
  hull        the hull's volume on the first line, then one line "a b c" per
              triangle of the convex hull
  nearest     one line per point: the squared distance to its nearest other
              point (k = 2 query, the first hit being the point itself)
  poles       the power crust's poles with TOLERANCE as its sampling estimate:
              one line "x y z weight" per pole in collection order, then
              "bad N" with the count of second poles dropped as too near
"""
import sys

import numpy as np
from scipy.spatial import ConvexHull, Delaunay, cKDTree


def power_crust_poles(p, r):
    """The poles from qhull's Delaunay triangulation of the integral samples
    (moved to their box midpoint, largest extent 1,000,000) and the eight
    corners at four extents around half the extent: per sample the farthest
    Voronoi vertex of its cell, then the farthest one at a right angle or more
    from it, dropped when nearer than the bound its cell's vertices set."""
    scale = 1e6
    lo, hi = p.min(0), p.max(0)
    centre, extent = (lo + hi) / 2, (hi - lo).max()
    sites = np.floor((p - centre) / extent * scale + 0.5)
    d = sites.max(0) - sites.min(0)
    c, h = d / 2, 4 * d.max()
    corners = [[c[0] + (h if k < 4 else -h), c[1] + (-h if k & 2 else h),
                c[2] + (-h if k & 1 else h)] for k in range(8)]
    every = np.vstack([sites, corners]) / scale
    n = len(p)
    simplices = Delaunay(every).simplices
    a = every[simplices]
    # The circumcentre x of each tetrahedron: 2 (v_i - v_0) . x = |v_i|^2 - |v_0|^2.
    # qhull's triangulated output has flat tetrahedra among the cospherical
    # corners: they have no centre.
    edges = a[:, 1:] - a[:, :1]
    solid = np.linalg.det(edges) != 0
    simplices, a, edges = simplices[solid], a[solid], edges[solid]
    centres = np.linalg.solve(2 * edges, (a[:, 1:] ** 2).sum(2) - (a[:, :1] ** 2).sum(2))
    cells = [[] for _ in range(n)]
    for t, simplex in enumerate(simplices):
        for v in simplex:
            if v < n:
                cells[v].append(t)
    s = every[:n]

    def dist2(t, i):
        return float(((centres[t] - s[i]) ** 2).sum())

    first = [max(cell, key=lambda t: dist2(t, i)) for i, cell in enumerate(cells)]
    second, bound = [None] * n, [0.0] * n
    k = np.cos(2 * r)
    for i, cell in enumerate(cells):
        axis = centres[first[i]] - s[i]
        axis /= np.sqrt((axis ** 2).sum())
        for t in cell:
            v = centres[t] - s[i]
            delta = np.sqrt((v ** 2).sum())
            gamma = (v @ axis) / delta
            if r >= 1:
                bound[i] = 0.0
            elif -k < gamma < k:
                bound[i] = max(bound[i], (np.sqrt(1 - gamma * gamma) - r) * delta / r)
            if gamma <= 0 and (second[i] is None or dist2(t, i) > dist2(second[i], i)):
                second[i] = t
    collected, poles, bad = set(), [], 0

    def add(t, i):
        collected.add(t)
        x = centres[t] * extent + centre
        poles.append((*x, (x ** 2).sum() - dist2(t, i) * extent * extent))

    for i in range(n):
        if first[i] not in collected:
            add(first[i], i)
        g = second[i]
        if g is not None and g not in collected:
            if dist2(g, i) < bound[i] * bound[i]:
                bad += 1
            else:
                add(g, i)
    return poles, bad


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
        elif mode == "poles":
            poles, bad = power_crust_poles(p, float(sys.argv[4]))
            for x, y, z, w in poles:
                out.write("%.17g %.17g %.17g %.17g\n" % (x, y, z, w))
            out.write("bad %d\n" % bad)
        else:
            sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
