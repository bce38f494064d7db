#pragma once
// Rigid registration of the scene objects: the system's own curvature-guided
// closest-point scheme ("Register Meshes", and the scanner's patches) and the
// geometry library's closest-point transform ("Fast Register Meshes", and the
// patches' optimised step). Every registered object is moved as a whole: what
// it shows and its geometry.
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkCurvatures;
class vtkMatrix4x4;
class vtkPointLocator;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataNormals;

// The triangle's unit normal m (unnormalised when its length is 0), the
// point X where the line through p and q meets the triangle's plane, and
// whether X lies strictly inside the triangle (every edge sees X on the same
// side; on an edge or a corner counts as outside). A line parallel to the
// plane, or a degenerate triangle, gives a non-finite X and false.
bool IntersectRayWithTriangle(const double P0[3], const double P1[3], const double P2[3],
                              const double p[3], const double q[3], double m[3], double X[3]);

// Empties `features` and appends, ascending, every vertex of the normals
// filter's output whose maximum curvature is above `threshold` or whose
// minimum curvature is below -threshold (component 0 of each filter's active
// point scalars; a value that is not a number selects nothing).
void SelectCurvatureFeatures(vtkPolyDataNormals* normals, vtkCurvatures* maximum,
                             vtkCurvatures* minimum, double threshold,
                             std::vector<vtkIdType>& features);

// Pairs each feature p (with its normal n) with the point where the line from
// p to p + radius n meets a triangle around the closest target point within
// the radius, when that triangle's normal agrees (|n . m| > agreement) and
// the point lies closer than the radius. Fills the two landmark sets and
// returns the mean pair distance (not a number without pairs). The
// locator's data set is the target poly data, with its links built.
double FindCurvatureCorrespondences(vtkPolyDataNormals* moving, vtkPointLocator* locator,
                                    vtkPoints* source, vtkPoints* target,
                                    const std::vector<vtkIdType>& features, double radius,
                                    double agreement);

// The rigid-body landmark transform of the two sets, row by row (the
// identity for no pairs).
void RigidLandmarkMatrix(vtkPoints* source, vtkPoints* target, double matrix[16]);

// The curvature filters of scene object i made anew on what it shows
// (members 2 and 3) and its features selected by `threshold`.
void SelectSceneObjectFeatures(int32_t i, double threshold, std::vector<vtkIdType>& features);
// The target's links and the locator on it, built anew.
void BuildCurvatureTarget(vtkPointLocator* locator, vtkPolyData* target);
// The passes of object i onto the locator's target: pairs, landmark matrix
// and move, until the change of the mean pair distance against five passes
// before is not above `change_threshold` (measured from the sixth pass on)
// or `passes` have run (at least one runs). Returns the number run.
int RunCurvaturePasses(int32_t i, vtkPointLocator* locator, const std::vector<vtkIdType>& features,
                       int passes, double radius, double change_threshold, double agreement);

// Moves scene object `index` by the row-major matrix: its shown mesh (points
// by the matrix, point normals by its rotation) and its geometry.
void ApplyMatrixToSceneObject(const double matrix[16], int32_t index);

// Registers objects 1 .. n - 1, each onto all objects before it (object 0
// stays). Nothing with fewer than 2 objects or when object 0 shows nothing.
// A target without triangles leaves the object where it is.
void RegisterMeshesByCurvature(int passes, double radius, double threshold,
                               double change_threshold, double agreement);
// Registers the last object onto the one before it.
void RegisterLastObjectByCurvature(int passes, double radius, double threshold,
                                   double change_threshold, double agreement);

// The moving data moved rigidly onto the fixed data's points by the
// geometry library's closest-point transform (at most `landmarks` source
// points, `iterations` iterations, stopping once the RMS distance is at most
// `max_mean_distance`). Null after a failure (reported as #11). `found`, when
// given, receives the transform's matrix.
vtkSmartPointer<vtkPolyData> RegisterMeshesIcp(int landmarks, int iterations, vtkPolyData* moving,
                                               vtkPolyData* fixed, double max_mean_distance,
                                               vtkMatrix4x4* found = nullptr);
// Registers every object with triangles onto the union of those before it
// and replaces the model by all objects appended.
void FastRegisterMeshes(int iterations, double max_mean_distance, int landmarks);

// "Register Meshes"'s Apply with its three values; "Mesh Registration"'s
// Apply with its three (refused with the stop-scanning box while a scan runs).
void RegisterMeshesApply(int iterations, double radius, double threshold);
void FastRegistrationApply(int iterations, double max_mean_distance, int landmarks);
