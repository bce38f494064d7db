#pragma once
// The work piece of the simulator's benchmarks: a cylinder of radius 25
// about X from 0 to 150, ring by ring, loaded as the model with its normals
// and bounds (kept when the same size is asked again).
#include <cmath>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"

inline void LoadCylinder(int sides, int rings) {
  if (MeshRecord.VertexCount == sides * rings && MeshRecord.Positions) return;
  ResetSystem(true);
  MeshRecord.VertexCount = sides * rings;
  MeshRecord.TriangleCount = 2 * sides * (rings - 1);
  AllocateMeshArrays();
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * M_PI * j / sides;
      MeshRecord.Positions[i * sides + j] =
          Vec3f(150.0f * float(i) / float(rings - 1), float(25 * std::cos(a)), float(25 * std::sin(a)));
    }
  int32_t t = 0;
  for (int i = 0; i + 1 < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const int32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
      MeshRecord.Triangles[t++] = Triangle(a, b, b + sides);
      MeshRecord.Triangles[t++] = Triangle(a, b + sides, a + sides);
    }
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  RefreshBoundsCenterExtent();
}

