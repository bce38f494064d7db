// Our VRML 1.0, Inventor and VRML 2.0 files read by others: Coin3D (all
// three) and VTK's VRML importer (VRML 2.0) find the same points and
// triangles.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkVRMLImporter.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "dispatch_test_util.h"
#include "meshio/vrml_io.h"
#include "support/model_fixtures.h"

namespace {

struct Counts {
  int points = 0;
  int triangles = 0;
  // Coin hands out triangles with their corners' positions: the points are
  // the distinct corners (every point of the test model is used).
  std::set<std::tuple<float, float, float>> corners;
};

void CountTriangle(void* data, SoCallbackAction*, const SoPrimitiveVertex* a,
                   const SoPrimitiveVertex* b, const SoPrimitiveVertex* c) {
  Counts* counts = static_cast<Counts*>(data);
  ++counts->triangles;
  for (const SoPrimitiveVertex* v : {a, b, c}) {
    const SbVec3f& p = v->getPoint();
    counts->corners.insert({p[0], p[1], p[2]});
  }
}

Counts ReadWithCoin(const std::string& path) {
  Counts c;
  SoInput in;
  if (!in.openFile(path.c_str())) return c;
  SoSeparator* root = SoDB::readAll(&in);
  if (!root) return c;
  root->ref();
  SoCallbackAction action;
  action.addTriangleCallback(SoShape::getClassTypeId(), CountTriangle, &c);
  action.apply(root);
  c.points = int(c.corners.size());
  root->unref();
  return c;
}

Counts ReadWithVtk(const std::string& path) {
  Counts c;
  vtkNew<vtkVRMLImporter> importer;
  importer->SetFileName(path.c_str());
  importer->Update();
  vtkActorCollection* actors = importer->GetRenderer()->GetActors();
  actors->InitTraversal();
  while (vtkActor* actor = actors->GetNextActor()) {
    vtkPolyData* poly = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    if (!poly) continue;
    c.points += int(poly->GetNumberOfPoints());
    c.triangles += int(poly->GetNumberOfPolys());
  }
  return c;
}

class VrmlCrossCheckTest : public meshio_test::DispatchTest {};

TEST_F(VrmlCrossCheckTest, OtherLibrariesReadOurFiles) {
  // Coin keeps its database's fields (the real-time field among them) for
  // the life of the process: not a leak of ours.
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  SoDB::init();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  const testing_support::MeshData sphere = testing_support::Icosphere(2);
  testing_support::LoadModel(sphere);
  const int v = int(sphere.positions.size()), t = int(sphere.triangles.size());
  const std::string v1 = dir.Path("v1.wrl"), iv = dir.Path("a.iv"), v2 = dir.Path("v2.wrl");
  ASSERT_EQ(WriteVrml1(v1), 1);
  ASSERT_EQ(WriteInventor(iv), 1);
  ASSERT_EQ(WriteVrml2(v2), 1);
  for (const std::string& path : {v1, iv, v2}) {
    SCOPED_TRACE(path);
    const Counts coin = ReadWithCoin(path);
    EXPECT_EQ(coin.points, v);
    EXPECT_EQ(coin.triangles, t);
  }
  const Counts vtk = ReadWithVtk(v2);
  EXPECT_EQ(vtk.points, v);
  EXPECT_EQ(vtk.triangles, t);
}

}  // namespace
