"""Writes what pycollada reads of a COLLADA file's triangle sets.

Usage: collada_triangles.py FILE.dae OUT.txt
OUT gets, for each triangle set in document order, a line
"set <geometry id> <positions> <triangles>" and then one line per triangle
with its three corners' nine coordinates.
"""
import sys

import collada

ignored = [collada.common.DaeUnsupportedError, collada.common.DaeBrokenRefError]
document = collada.Collada(sys.argv[1], ignore=ignored)
with open(sys.argv[2], "w") as out:
    for geometry in document.geometries:
        for primitive in geometry.primitives:
            if not isinstance(primitive, collada.triangleset.TriangleSet):
                continue
            out.write("set %s %d %d\n" % (geometry.id, len(primitive.vertex), len(primitive)))
            for corners in primitive.vertex[primitive.vertex_index]:
                out.write(" ".join("%.9g" % x for x in corners.reshape(-1)) + "\n")
