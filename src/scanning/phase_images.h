#pragma once
// The phase viewers and the saving of the phase images: each map of the
// PhaseMapSet stretched to the full grey range and turned upright again (the
// maps hold the photographs flipped), shown in an image window or written to
// files. Nothing here changes the maps.
#include <functional>
#include <string>

#include <opencv2/core/mat.hpp>

// The maps that can be viewed and saved, in the order they are saved.
enum class PhaseImage { ColorMap, WrappedObject, WrappedReference, UnwrappedObject,
                        UnwrappedReference, PhaseDepth };

// The image of one map: float, 0..scale, upright; three channels in blue,
// green, red order for the colour map, one otherwise. Empty when the map (or,
// for the depth, either phase map) does not exist, and for the depth also
// when the reference maps are of another size than the object maps.
cv::Mat MakePhaseImage(PhaseImage which, double scale);

// Shows a matrix in the image window titled name + " - KvqScanner Image
// Viewer" at (200, 100), one window per title. The GUI installs the window;
// without one nothing is shown.
void ShowImageWindow(const std::string& name, const cv::Mat& matrix);
void SetShowImageWindowHook(std::function<void(const std::string&, const cv::Mat&)> hook);

void ShowColorMapCallback();
void ShowWrappedObjectPhaseCallback();
void ShowWrappedReferencePhaseCallback();
void ShowUnwrappedObjectPhaseCallback();
void ShowUnwrappedReferencePhaseCallback();
void ShowPhaseDepthCallback();

// Writes an 8-bit image in the layout its format holds (grey for .pgm, three
// channels for .ppm, one bit for .pbm); false when it could not be written.
bool WritePhaseImageFile(const std::string& path, const cv::Mat& image8);

// Asks for a path and a type, writes every existing map as path + suffix +
// "." + extension, and reports.
void SavePhaseImages();

// Registers the viewers and the saving as commands.
void RegisterPhaseImageCommands();
