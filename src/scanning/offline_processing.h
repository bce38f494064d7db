#pragma once
// The offline road of the scanner: a set of fringe images on disk becomes the
// PhaseMapSet (loaded, flipped, optionally smoothed, wrapped and unwrapped by
// the method UnwrapAlgorithm names). One procedure serves the eight drivers:
// 3, 4, 5 or 7 phase steps, without or with the images of the flat reference
// plane.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/file_choosers.h"

// The file-type list of the image set dialogs and of the phase image saving;
// with_jpeg adds "jpeg (*.jpeg)" right after the jpg entry.
std::vector<FileType> ImageFileTypeList(bool with_jpeg = false);
// The shared save dialog with that list: false when cancelled; else the path
// exactly as returned and the chosen type's extension (".png").
bool ChooseImageSavePath(std::string& path, std::string& extension);

// The N-step set without (K = N + 1 files) or with (K = 2N + 1) reference
// images: asks for one file of the set and processes the whole set. A
// missing image, or images of different sizes, change nothing.
void ProcessPhaseFiles(int steps, bool with_reference, float ratio, float range);
// The same set from the K file names in set order, without the dialog.
void ProcessPhaseFileSet(int steps, bool with_reference, const std::vector<std::string>& names,
                         float ratio, float range);

void ProcessPhaseFiles3Step(float ratio, float range);
void ProcessPhaseFiles4Step(float ratio, float range);
void ProcessPhaseFiles5Step(float ratio, float range);
void ProcessPhaseFiles7Step(float ratio, float range);
void ProcessPhaseFilesWithReference3Step(float ratio, float range);
void ProcessPhaseFilesWithReference4Step(float ratio, float range);
void ProcessPhaseFilesWithReference5Step(float ratio, float range);
void ProcessPhaseFilesWithReference7Step(float ratio, float range);

// The buttons: the scanning mode flags first (no conversion, no virtual
// scanner, no live mesh, idle updates on), then the driver with the ratio 0.5
// and the group's "Range".
void ProcessPhaseFiles3StepCallback();
void ProcessPhaseFiles4StepCallback();
void ProcessPhaseFiles5StepCallback();
void ProcessPhaseFiles7StepCallback();
void ProcessPhaseFilesWithReference3StepCallback();
void ProcessPhaseFilesWithReference4StepCallback();
void ProcessPhaseFilesWithReference5StepCallback();
void ProcessPhaseFilesWithReference7StepCallback();

// Object and reference phases unwrapped by path methods start from their own
// seeds, so their difference is off by the whole cycles of the object's
// fringe order at the seed. Subtracts from the object phase the most frequent
// n = round(object - reference) over the pixels marked in states whose
// difference lies within 0.05 cycle of a whole number; returns n (0 when no
// pixel qualifies, and then nothing changes).
int AlignFringeOrder(cv::Mat& object_phase, const cv::Mat& reference_phase,
                     const cv::Mat& states);

// Wraps N images (image 0 first) with the N-step routine into the given maps
// (colour, texture and copy may be null).
void WrapPhaseSteps(int steps, const std::vector<cv::Mat>& images, const cv::Mat* colour,
                    cv::Mat& phase, cv::Mat* texture, cv::Mat& valid, cv::Mat& low,
                    cv::Mat* copy, float ratio, float range);
// The object maps unwrapped by the first UnwrapAlgorithm flag (unwrapped
// pixels marked in the state map); the Done text of the set, empty when no
// method is chosen.
std::string UnwrapObjectPhaseByChoice(int steps);
// The reference maps unwrapped by the same choice ("Linear": the linear
// unwrapper); the pixels it did not reach are marked low-modulation, and the
// state map is left as it was.
void UnwrapReferenceMapsByChoice();

// Registers the eight button commands.
void RegisterOfflineProcessingCommands();
