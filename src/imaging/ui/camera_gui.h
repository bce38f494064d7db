#pragma once
// The camera's GUI side: the wake-up handlers that show the capture thread's
// frames (the preview box in the main window, the live texture of the 3D
// view, "Camera Viewer - Live Video"), boxes raised by the thread, the
// preview window's place, and the commands. GUI thread only.

// Installs CameraGuiHooks and registers the commands "StartCamera",
// "StartCameraIn3D", "StopCamera", "SaveCameraImage" and
// "PlaceCameraPreview" (the main window's layout calls the last one), and
// the camera panel's and the calibration dialog's commands.
void InstallCameraGui();

// Puts the preview window where the running preview belongs, or off the
// screen when no preview runs.
void PlaceCameraPreview();

// "Camera Viewer - Live Video": opened at the bottom right of the work area
// when the ROI fits there, sized to the ROI, without close and maximise
// buttons; the capture thread's frames are shown in it from then on. Both do
// nothing unless the capture thread runs (open) or the window is shown
// (close).
void OpenCameraLiveWindow();
void CloseCameraLiveWindow();
// The in-window preview switched on (placed) or off (parked) while the
// capture thread runs.
void SetCameraInWindowPreview(bool on);
