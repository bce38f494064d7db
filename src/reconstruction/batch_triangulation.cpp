/*
 * Triangulates each scene object's points in the object's own frame, then joins the results into
 * the model. For each object, points are mapped through the inverse transform, meshed, mapped
 * forward, and shown as that object's mesh.
 */
#include "reconstruction/batch_triangulation.h"

#include <cstdio>
#include <exception>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "model/model_replacement.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "reconstruction/surface_from_points.h"

namespace {

// The shallow copy keeps the mapped output alive after the local filter is destroyed.
vtkSmartPointer<vtkPolyData> Mapped(vtkPolyData* input, vtkTransform* transform) {
  vtkNew<vtkTransformPolyDataFilter> map;
  map->SetTransform(transform);
  map->SetInputData(input);
  map->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(map->GetOutput());
  return out;
}

}  // namespace

bool BatchTriangulate2D(int mode, float a, float b, float c, int32_t ix, int32_t iy, int32_t iz,
                        double d) {
  if (!SceneObjectList || SceneObjectCount <= 0) return false;
  // Only the first object is checked for points.
  if (!SceneObjectList[0].PolyData || !SceneObjectList[0].PolyData->GetPoints()) return false;
  try {
    for (int32_t i = 0; i < SceneObjectCount; ++i) {
      SceneObject& o = SceneObjectList[i];
      vtkNew<vtkTransform> inverse;
      // Linked to o.Transform and inverted, this transform maps scene coordinates back into the
      // object's own frame.
      inverse->SetInput(o.Transform);
      inverse->Inverse();
      inverse->Update();
      vtkSmartPointer<vtkPolyData> local = Mapped(o.PolyData, inverse);
      vtkNew<vtkPolyData> mesh;
      GenerateMeshFromPoints(mode, ix, iy, iz, local, mesh, double(a), double(b), double(c), d);
      ShowSceneObjectMesh(o, Mapped(mesh, o.Transform));
    }
    return ReplaceModelWithSceneObjects();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return false;
  }
}
