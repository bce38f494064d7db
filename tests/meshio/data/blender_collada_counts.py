"""Run by Blender: imports a COLLADA file and writes, for each mesh object
sorted by name, "<name> <vertices> <triangles>" (polygons counted as fans).

Usage: blender -b --factory-startup --python blender_collada_counts.py -- FILE.dae OUT.txt
"""
import sys

import bpy

arguments = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.collada_import(filepath=arguments[0])
meshes = sorted((o for o in bpy.data.objects if o.type == "MESH"), key=lambda o: o.name)
with open(arguments[1], "w") as out:
    for o in meshes:
        triangles = sum(len(p.vertices) - 2 for p in o.data.polygons)
        out.write("%s %d %d\n" % (o.name, len(o.data.vertices), triangles))
