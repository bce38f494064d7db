#pragma once
// A finished scan becomes the ordinary current model, "Untitled.stl": as the
// live mesh stands (ScanToModel) or triangulated again from the live points
// (TriangulateScanToModel). Either way the scanner's images and phase maps
// are released, so nothing of the scan stays behind.

// The pause before a take-over stops the real-time controls and the camera,
// so that a capture in flight ends first (2000 ms).
extern int ScanTakeOverPauseMs;

// The live mesh (at least 3 points and 3 triangles) as the model, with its
// colours. "OFF\nScanning", the module's close while scan patches exist, and
// the hand-over of a file from a second start.
void ScanToModel();
// The live points (at least 1) with the grid triangles the angle filter keeps
// as the model. The module's close without scan patches, and the virtual
// scanner's close.
void TriangulateScanToModel();
// "OFF\nScanning".
void OffScanningCallback();
// Before a handed-over file opens: ScanToModel while the idle update or the
// virtual scanner's capture cycle runs.
void TakeOverRunningScan();

// The fringe images and every map of the PhaseMapSet released.
void ReleaseScannerImages();

// What closing the scanning module does once its window is gone: the
// conversion model back to 2, "Mesh Filter" off, the scan handed over
// (ScanToModel with scan patches, else TriangulateScanToModel), the camera
// closed, the live display switched off and every image and map of the
// PhaseMapSet released.
void CloseScanModule();
