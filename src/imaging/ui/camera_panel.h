#pragma once
// The "Live Camera Module" side panel: camera choice and size, region of
// interest, frame filter, flip and colour mode, recording, preview toggles,
// brightness and contrast, start and stop, the live 3D display, and the
// real-time scanning group. Its widgets' values reach the capture thread
// through the panel's snapshot record (CameraPanelValues), which every
// change of a widget the thread reads rewrites. GUI thread only.
class Fl_Button;
class Fl_Choice;
class Fl_Light_Button;
class Fl_Spinner;
class FL_SliderInput;

// The widgets the capture code and the scanner reach directly.
extern Fl_Spinner* CamArgumentSpinner;
extern Fl_Spinner* RoiXSpinner;
extern Fl_Spinner* RoiYSpinner;
extern Fl_Spinner* FilterStrengthSpinner;
extern Fl_Choice* GrayRgbChoice;
extern Fl_Light_Button* RecordVideoButton;
extern Fl_Light_Button* RecordOnButton;  // "ON"
extern Fl_Spinner* RecordFpsSpinner;     // "FPS"
extern Fl_Light_Button* LinesButton;
extern FL_SliderInput* BrightnessInput;
extern FL_SliderInput* ContrastInput;
extern Fl_Light_Button* InWindowPreviewButton;  // "InV"
extern Fl_Light_Button* LiveWindowButton;       // "OutV"
extern Fl_Light_Button* EnableRtScanningButton;
extern Fl_Choice* PhaseShiftingChoice;
extern Fl_Spinner* PatternDelaySpinner;
extern Fl_Button* SavePsImagesButton;
extern Fl_Button* DestroyPatternsButton;

// Fills CameraPanel (the current group) once.
void BuildCameraPanel();
void ShowCameraPanel();
void HideCameraPanel();
// Stops the camera, switches recording off and hides the panel.
void CloseCameraModuleCallback();

// The widgets' values into the capture's snapshot record.
void SyncCameraPanelValues();

// Registers "BuildCameraPanel", "ShowCameraPanel", "HideCameraPanel" and
// "CloseCameraModuleCallback" (also a New Project step), and the panel's
// part of the camera's stop.
void RegisterCameraPanel();
