#pragma once
// Process-wide state of the scanner: the phase maps of the current fringe set,
// the scanned point buffers, the pixel-to-point table, the generated fringe
// patterns, and the flags and set-up values that the scanning commands share.
// Only the GUI thread changes any of it.
#include <cstdint>
#include <opencv2/core/mat.hpp>

#include "model/types.h"

// The value in PhaseMapSet.UnwrapStateMap of a pixel that the last unwrapping
// of an object phase unwrapped. Conversion and grid numbering use only these.
inline constexpr float UnwrappedMark = 4001.0f;

// The per-pixel maps of the current fringe set, Height rows by Width columns,
// continuous rows (element r * Width + c). An empty matrix is a map that does
// not exist.
//  - TextureMap: CV_32FC3, red, green, blue 0..1.
//  - ObjectPhase, ReferencePhase: CV_32FC1, cycles (wrapped -0.5..0.5, then
//    replaced in place by the unwrapped phase).
//  - the four masks: CV_8UC1, one byte (0 or 1) per pixel at r * Width + c.
//    Valid: 1 = usable; low modulation: 1 = rejected.
//  - UnwrapStateMap: CV_32FC1, UnwrappedMark for unwrapped object pixels.
//  - WrappedObjectPhase, WrappedReferencePhase: CV_32FC1 copies of the wrapped
//    phases, kept for viewing and saving.
struct PhaseMapSetState {
  int32_t Width = 40000;
  int32_t Height = 40000;
  cv::Mat TextureMap;
  cv::Mat ObjectPhase;
  cv::Mat ReferencePhase;
  cv::Mat ObjectValidMask;
  cv::Mat ReferenceValidMask;
  cv::Mat ObjectLowModulationMask;
  cv::Mat ReferenceLowModulationMask;
  cv::Mat UnwrapStateMap;
  cv::Mat WrappedObjectPhase;
  cv::Mat WrappedReferencePhase;
};
extern PhaseMapSetState PhaseMapSet;

// The scan's point buffers, filled on every live update and copied into the
// model when the scan is taken over. Allocated through the model allocator;
// null when absent. Capacity is the number of points the arrays were made for
// (ScanTriangles holds three times as many entries).
struct ScanCloudState {
  Vec3f* ScanPoints = nullptr;
  ColorRGBA* ScanColors = nullptr;
  Triangle* ScanTriangles = nullptr;
  int32_t ScanVertexCount = 0;
  int32_t ScanTriangleCount = 0;
  int64_t Capacity = 0;
};
extern ScanCloudState ScanCloud;

// The pixel-to-point table of the live scan: IndexGrid[r][c] is the index in
// ScanPoints of the point made from pixel (r, c). Rows are allocated one by one;
// the table keeps its row and column counts for its release and for bounds.
extern int32_t** IndexGrid;
extern int32_t IndexGridRows;
extern int32_t IndexGridColumns;

// The generated fringe images: slot k holds phase step k + 1 as a CV_32FC1
// image (empty when absent). FringeType 1..4 = vertical 3-, 4-, 5-, 7-step,
// 5..8 = the same horizontal.
struct FringePatternSetState {
  static constexpr int kSlots = 7;
  cv::Mat Slots[kSlots];
  int FringeType = 2;
  int PatternsGenerated = 0;
  // What the set was made with; the virtual scanner reads them here, since
  // the dialog's spinners may have changed since.
  int Pitch = 0;
  int Width = 0;
  int Height = 0;
};
extern FringePatternSetState FringePatternSet;

// The unwrapping method in force; drivers test the flags in this order and use
// the first that is set.
struct UnwrapAlgorithmFlags {
  int QualityG = 1;
  int FloodFill = 0;
  int MultiLevel = 0;
  int Linear = 0;
};
extern UnwrapAlgorithmFlags UnwrapAlgorithm;

// The phase-to-coordinate model of the reference conversion: exactly one of
// Model1..Model5 is 1; Collimating is 1 for models 4 and 5.
struct ConversionModelFlags {
  int Model1 = 0;
  int Model2 = 1;
  int Model3 = 0;
  int Model4 = 0;
  int Model5 = 0;
  int Collimating = 0;
};
extern ConversionModelFlags ConversionModel;

// Scan display flags (0 or 1).
extern int IdleScanUpdate;
extern int ScanRenderingOn;
extern int ScanPointDisplay;
extern int VirtualScanActive;
// Conversion with or without the reference phase, and the "Stop/Start" gate.
extern int ReferenceMode;
extern int ReferenceFreeMode;
extern int ScanPointUpdate;
// 1 = the fringe strips of the set are vertical (reference-free conversion).
extern int VerticalFringes;
// The jump threshold of the residue checks, in cycles ("Residue").
extern float ResidueThreshold;

// Registers the scanner's part of the global reset (its flags and set-up in
// the scanner slot, the scan buffers in the release slot) and the release of
// the fringe images and phase maps at shut-down.
void RegisterScanningResetSteps();
