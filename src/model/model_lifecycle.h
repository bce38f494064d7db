#pragma once
// The life cycle of the model and the program: the global reset (a fixed-order
// list of steps that each subsystem fills with its own), the lighter clear,
// New Project, the window title, backup and revert, and the one orderly
// shut-down.
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* MainWindowTitle = "Sorvane Scanner Pro (v2.3.1)";
inline constexpr const char* kStopScanningFirstText =
    "Stop scanning first by pressing 'OFF Scanning' button OR go to Menu->3D "
    "Scanning->Triangulate Scanned PointCloud.";
inline constexpr const char* kNoBackupText =
    "It is necessary to create a backup of the original mesh data first, only then you will be "
    "able to reset the model after any operation. Please go to Menu->Tools->Backup->Create "
    "Internal Backup For Revert.";

// Set while the scanner's live triangulated result is shown as the model;
// model-editing commands refuse while it is set.
extern int ScanningActive;

// The title last applied to the main window.
extern std::string CurrentWindowTitle;

// The steps of ResetSystem, in the order they run. Each subsystem registers
// its own step for its own state in the slot where it belongs.
enum class ResetSlot : int {
  ModelLoaded = 1,
  Scanner = 2,
  Duplicates = 3,
  Simulator = 4,
  Display = 5,
  View = 6,  // runs only for a full reset
  Status = 7,
  Release = 8,
  Lighting = 9,
  Shader = 10,
  Images = 11,
  Finish = 12,
};

// Registers (or, under the same name, replaces) a step. Within a slot the
// model's own work runs first, then the registered steps in registration order.
void RegisterResetStep(ResetSlot slot, const std::string& name,
                       std::function<void(bool full)> step);
// Steps of ClearMesh beyond the model's arrays (buffers, tools, textures, lights).
void RegisterClearMeshStep(const std::string& name, std::function<void()> step);
// Steps of ShutDownApplication after the reset (scanner images, updater).
void RegisterShutdownStep(const std::string& name, std::function<void()> step);
// What File > Exit writes before shutting down (the settings file).
void SetExitSettingsWriter(std::function<void()> writer);
// New Project's closing of the open tool windows and the camera, in order.
void RegisterNewProjectStep(const std::string& name, std::function<void()> step);
// The names of the registered reset steps in the order they run.
std::vector<std::string> ResetStepOrder();

void ResetSystem(bool full);
void ClearMesh();
void NewProject();
void SetWindowTitle(const std::string& text);

// Resets everything and ends the process with the exit code (1 on the fatal
// paths; File > Exit passes 0).
[[noreturn]] void ShutDownApplication(int exit_code = 1);
// File > Exit and the main window's close button: settings, then shut-down
// with exit code 0.
[[noreturn]] void ExitApplicationCallback();

// Merges the model's coincident vertices first (RemoveDuplicateVertices), so
// that the backup holds the merged model.
void CreateInternalBackup();
void RevertToBackup();
