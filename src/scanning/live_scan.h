#pragma once
// The live scan in the view: Start Point Cloud Rendering makes the model the
// scan's points (point display); "ON\nTriangulation" makes it the scan's grid
// mesh, re-triangulated every frame (ScanningActive); the idle pass keeps
// both up to date.
//
// The model arrays the scanner writes every frame are the ones it made for
// the whole grid. When a command has replaced or resized them since, the
// live copies stop (they never write past an array made for fewer points).
#include <cstdint>

// "Mesh Filter" of the scanning module: the live mesh is filtered every frame.
extern int MeshFilterOn;
// Set while the scanning module's "Multi-Patches" is on: the live mesh is not
// started and the live scan stays out of the model.
extern int MultiPatchMode;

// Start Point Cloud Rendering without and with the reference phase: a fresh
// model of the phase maps' size (points at the origin, 0.6 grey), fresh scan
// buffers and IndexGrid, the fringe-orientation question (without reference
// only), the conversion mode, and the title " - Untitled.pts". Nothing without
// processed maps.
void StartRenderingCallback();
void StartRenderingWithReferenceCallback();

// Takes the current model arrays as the scanner's: positions and vertex
// normals made for `points` points, triangles and face normals for three
// times as many, colours for `colours`.
void AdoptLiveModelArrays(int64_t points, int64_t colours);

// The switch from point display to the live mesh: the model's arrays for a
// w x h grid (the scanner's report and shut-down when memory runs out), its
// buffer objects dropped; ScanningActive, ModelLoaded on, ScanPointDisplay
// off. Needs model points (more than 2) and a state map.
void AllocateScanBuffers(int w, int h);
// The staging buffers into the model (points and colours when there are more
// than 2, triangles whatever their number).
void CopyScanPointsToModel();
void CopyScanColorsToModel();
void CopyScanTrianglesToModel();
// Unnormalised face normals, corner-weighted vertex normals, and the
// positions, normals, triangles and colours re-uploaded.
void UploadScanMesh();
// One frame of the live mesh: triangulation, the filter when "Mesh Filter"
// is on (then points and colours again), triangles into the model, upload.
void RunLiveMeshCycle();
// What the idle pass does for the scanner while IdleScanUpdate is set: the
// per-frame update into the model, then the live mesh while ScanningActive
// and ScanPointUpdate are set. False when IdleScanUpdate is not set (nothing
// was updated).
bool RealTimeScannerIdleStep();

// "ON\nTriangulation": the live mesh over the phase maps' grid (not in
// multi-patch mode).
void TriangulationOnCallback();
