#!/usr/bin/python3
"""Independent reference for the overlap cores, through SciPy's k-d tree.

  overlap_reference.py A B R OUT

A and B hold lines of x y z (single precision). OUT receives the averaging
core's result: "a N" and A's N survivors, then "b M" and B's M points (the
points of B not taken by a mean, then the means in the order of A), each
"x y z" with nine significant digits. A point of A with exactly one point of
B within R (distance at most R) becomes the float32 mean of the two; one with
two or more is dropped.
"""
import sys

import numpy as np
from scipy.spatial import cKDTree


def main():
    a = np.loadtxt(sys.argv[1], dtype=np.float32, ndmin=2)
    b = np.loadtxt(sys.argv[2], dtype=np.float32, ndmin=2)
    r = float(sys.argv[3])
    hits = cKDTree(b.astype(np.float64)).query_ball_point(a.astype(np.float64), r)
    survivors, means, gone = [], [], set()
    for i, found in enumerate(hits):
        if len(found) == 0:
            survivors.append(a[i])
        elif len(found) == 1:
            q = found[0]
            means.append((a[i] + b[q]) * np.float32(0.5))
            gone.add(q)
    rest = [b[j] for j in range(len(b)) if j not in gone]
    with open(sys.argv[4], "w") as f:
        f.write("a %d\n" % len(survivors))
        for p in survivors:
            f.write("%.9g %.9g %.9g\n" % tuple(float(v) for v in p))
        f.write("b %d\n" % (len(rest) + len(means)))
        for p in rest + means:
            f.write("%.9g %.9g %.9g\n" % tuple(float(v) for v in p))


main()
