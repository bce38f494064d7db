#pragma once
// The phase-shifted sinusoidal fringe images of the FringePatternSet: their
// slots, the profile generator and the set generator.
#include <opencv2/core/mat.hpp>

// Returns the step count (3, 4, 5 or 7) for a FringeType 1..8, else 0.
int FringeStepCount(int fringe_type);
// Phase shift of each step of an N-step set, slot 0 first, in radians; 0 for
// another step count. A slot below 0 or at or beyond the step count is refused
// with the image library's exception.
double FringePhaseShift(int steps, int slot);

// count (3, 4, 5 or 7) one-channel float images of width x height in slots
// 0..count-1; other slots are left alone.
void CreateFringeImages(int count, int width, int height);
// Four one-channel 8-bit images of the virtual scanner's image size in slots
// 0..3.
void CreateVirtualPatternImages(int width, int height);
// Releases the image of each of the seven slots and empties the slot.
void ReleaseFringeImages();
// The same release, before a new set is generated.
void ReleaseAllFringeImages();
// A slot counts as present when it holds an image with pixel data.
bool FringeSlotPresent(int slot);

// Fills the one-channel float image (width x height) with
// average + modulation * cos(shift + theta): one period of pitch samples
// accumulated in single precision, tiled along x (vertical fringes) or y
// (horizontal fringes). Returns 0.
int GenerateSinusoidalPattern(cv::Mat& image, bool vertical, int pitch, int width, int height,
                              double shift, double average, double modulation);

// Rebuilds the whole FringePatternSet for the current FringeType and reports
// it in a "Done" box; a pitch of 0 does nothing.
void GenerateFringePatterns(int pitch, double average, double modulation, int width, int height);

// "Save To Disk" of the pattern dialog: asks for a path and a type and writes
// slot k as path + "_100000" k + "." + extension, each pattern stretched to
// 0..255 on its own, 8-bit.
void SaveFringePatternsCallback();
