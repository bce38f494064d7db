#pragma once
// Separate objects beside the model (one per file of a batch import, one per
// scanned patch, the objects that registration aligns), each held as five
// reference-counted geometry-library handles.
#include <cstdint>

#include <vtkSmartPointer.h>

class vtkCurvatures;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataNormals;
class vtkTransform;

struct SceneObject {
  // Five fresh, unconnected objects; the code that fills an entry connects
  // the normals filter to the geometry and configures the filters.
  SceneObject();

  vtkSmartPointer<vtkPolyData> PolyData;         // the object's geometry
  vtkSmartPointer<vtkPolyDataNormals> Normals;   // its output is what is shown and appended
  vtkSmartPointer<vtkCurvatures> MaxCurvature;   // used by registration
  vtkSmartPointer<vtkCurvatures> MinCurvature;   // used by registration
  vtkSmartPointer<vtkTransform> Transform;       // the object's placement
};

// The process-wide list: an array of SceneObjectSlots entries of which the
// first SceneObjectCount are in use. The code that fills the list sets the
// count; freeing the list does not change it, and ResetSystem sets it to 0
// while the entries stay allocated.
extern SceneObject* SceneObjectList;
extern int32_t SceneObjectCount;
extern int32_t SceneObjectSlots;

// Makes the object show `mesh`: a fresh normals filter on it (point normals
// on, cell normals off, no splitting), updated. The mesh is data of its own,
// not a pipeline's output, so that moving the object can move it too.
void ShowSceneObjectMesh(SceneObject& object, vtkPolyData* mesh);

// Releases the members in reverse order (transform, curvature filters,
// normals filter, geometry).
void DestroySceneObject(SceneObject& object);
// Empties the geometry and the normals filter's output of `count` entries.
void ReleaseSceneObjectData(SceneObject* objects, int32_t count);
// Empties, destroys and frees the array and nulls SceneObjectList.
void FreeSceneObjectList();
// Frees the previous list and allocates `slots` fresh entries; the caller sets
// SceneObjectCount as it fills them.
SceneObject* NewSceneObjectList(int32_t slots);

// Keeps, in order, the entries whose geometry has more than 10 points and
// sets the count. Whole entries move, so every filter stays connected to its
// own geometry.
void RemoveSmallSceneObjects();
// Moves the entries after `index` one slot down (whole entries; the removed
// one ends in the last slot, allocated until the list is freed) and returns
// the count minus 1, which the caller stores.
int32_t RemoveSceneObject(int32_t index);

// The poly data a mesh object's normals filter reads (its own cleaned mesh,
// or the geometry itself), or null when the object shows no mesh.
vtkPolyData* ShownMeshSource(SceneObject& object);
// Re-runs the object's normals filter (point normals, no splitting) on what
// it reads.
void UpdateShownMesh(SceneObject& object);
// Shows the object's mesh with new points (one per point of the mesh it
// reads; cells and arrays stay), through a new input of its normals filter:
// writes into the filter's output would be lost at its next update.
void SetShownMeshPoints(SceneObject& object, vtkPoints* points);
// Moves the shown mesh of a mesh object by `move` (nothing for a point-cloud
// object): its own mesh, or, when it reads the geometry, the geometry as the
// caller has already moved it.
void MoveShownMesh(SceneObject& object, vtkTransform* move);

// Moves the geometry of every object with more than one point: a turn by
// `angle` degrees about the axis (x, y, z) (right-handed, RotateWXYZ) when
// `rotate` is set, else a shift by (x, y, z). A shown mesh moves with it: the
// mesh its normals filter reads, when that is not the geometry (ply and fcs
// objects, triangulated clouds), else the filter is rewired to the moved
// geometry. Then RefillModelFromSceneObjects. Nothing with an empty list.
void TransformSceneObjects(bool rotate, double x, double y, double z, double angle);
// Writes the objects back into the model, as the model was built from them:
// with triangles and shown meshes, the joined shown meshes (positions; when
// the counts differ, the arrays re-sized and triangles and colours too) with
// fresh normals; else the joined geometry of the objects with more than two
// points (positions and colours, the vertex arrays re-sized to its count,
// refused when the model's triangles would then point past them). Then
// bounds, centre, extent and the buffers. 1 after a refill, else 0 (also
// after a library failure, reported as #11).
int RefillModelFromSceneObjects();
// The shown geometry (normals-filter outputs) of entries 0 to count - 1, or
// of entry 0 alone when count is 0, joined in order by the geometry
// library's append filter into a new poly data. Null when there is no such
// entry, and after a library failure (its text printed, the processing
// failure report #11 shown without shut-down).
vtkSmartPointer<vtkPolyData> AppendSceneObjects(int32_t count);
