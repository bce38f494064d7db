#pragma once
// "Camera Calibration": the values of a set of chessboard photographs and
// "Select Images", which picks the first image and runs the calibration; and
// the calibration's image windows with their key waits. GUI thread only.
class Fl_Spinner;
class Fl_Window;

// The dialog while it exists (null otherwise), and its spinners in table
// order: width, height, squares across, squares down, square size, total
// images, image for extrinsics.
extern Fl_Window* CalibrationDialog;
extern Fl_Spinner* CalibrationSpinners[7];

void ShowCameraCalibrationDialog();
void CloseCalibrationDialogCallback();
void SelectCalibrationImagesCallback();

// Registers "ShowCameraCalibrationDialog" and installs the image windows
// (titled name + " - KvqScanner Image Viewer" at (x, 200)) and the key waits
// (a local event loop that takes the keys pressed in those windows).
void RegisterCalibrationDialog();
