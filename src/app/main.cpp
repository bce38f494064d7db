// Start-up: every subsystem registers its commands and reset steps and the
// 3D view installs itself, then the shell installs the GUI seams, hands a file
// to a running instance or builds the main window, and runs the event loop.
#include "settings/settings_commands.h"
#include "app/capture/screen_capture.h"
#include "app/ui/file_chooser_cleanup.h"
#include "app/ui/help_windows.h"
#include "app/ui/main_window.h"
#include "app/ui/model_properties_window.h"
#include "app/ui/options_dialog.h"
#include "app/ui/startup.h"
#include "app/view/image_view_hooks.h"
#include "app/view/shaders.h"
#include "app/view/texturing.h"
#include "app/view/view.h"
#include "app/view/view_commands.h"
#include "app/view/view_input.h"
#include "app/view/view_windows.h"
#include "cnc/offset_surface.h"
#include "cnc/state.h"
#include "cnc/ui/cnc_dialog.h"
#include "cnc/ui/cnc_view.h"
#include "cnc/ui/graphs_dialog.h"
#include "cnc/ui/sections_dialog.h"
#include "imaging/image_commands.h"
#include "imaging/state.h"
#include "imaging/ui/camera_gui.h"
#include "meshio/meshio_commands.h"
#include "meshio/state.h"
#include "meshio/ui/meshio_gui_hooks.h"
#include "processing/duplicates.h"
#include "processing/subdivision.h"
#include "processing/ui/color_dialogs.h"
#include "processing/ui/primitive_dialogs.h"
#include "processing/ui/data_reduction_dialogs.h"
#include "processing/ui/smoothing_dialogs.h"
#include "processing/ui/transform_dialogs.h"
#include "processing/ui/triangle_winding_dialog.h"
#include "reconstruction/ui/library_tool_dialogs.h"
#include "reconstruction/ui/batch_dialogs.h"
#include "reconstruction/ui/cleaning_dialogs.h"
#include "reconstruction/ui/point_cloud_dialogs.h"
#include "reconstruction/ui/registration_refine_dialogs.h"
#include "reconstruction/ui/surface_dialogs.h"
#include "scanning/state.h"
#include "scanning/ui/scanning_module_window.h"

namespace {

// Registers the 3D view's hooks and its capture, shader and texturing commands, then fills the
// three function slots of View() that the shell calls. Until toggle_changed is set,
// ToolbarToggleCallback skips the view and only runs a toggle's command.
void InstallView() {
  InstallViewHooks();
  RegisterViewSteps();
  RegisterViewCommands();
  RegisterViewWindowCommands();
  RegisterScreenCaptureCommands();
  RegisterShaderCommands();
  RegisterTexturingCommands();
  InstallImagingViewHooks();
  View().init = InitView;
  View().set_size = SetViewSize;
  View().toggle_changed = SetRenderToggle;
}

}  // namespace

// All registration runs before SorvaneMain, so the menu table finds each command by name when it
// builds the menus. RegisterCommand replaces an earlier command of the same name, so where two
// calls here use one name, the later one wins.
int main(int argc, char** argv) {
  RegisterShellCommands();
  RegisterSettingsCommands();
  RegisterOptionsDialogCommands();
  InstallFileChooserCleanup();
  RegisterModelPropertiesCommand();
  RegisterHelpCommands();
  RegisterProcessingDuplicateCommands();
  RegisterSmoothingDialogs();
  RegisterTriangleWindingDialog();
  RegisterSubdivisionCommands();
  RegisterTransformDialogs();
  RegisterColorDialogs();
  RegisterPrimitiveDialogs();
  RegisterDataReductionCommands();
  RegisterSurfaceDialogs();
  RegisterLibraryToolDialogs();
  RegisterBatchDialogs();
  RegisterCleaningDialogs();
  RegisterPointCloudDialogs();
  RegisterRegistrationRefineDialogs();
  RegisterMeshioResetSteps();
  RegisterMeshioCommands();
  InstallMeshioGuiHooks();
  RegisterScanningResetSteps();
  RegisterScanningModuleCommands();
  RegisterImagingResetSteps();
  RegisterImagingCommands();
  InstallCameraGui();
  RegisterCncSteps();
  RegisterCncCommands();
  InstallView();
  InstallCncView();
  RegisterCncDialog();
  RegisterGraphsDialog();
  RegisterCrossSectionsDialog();
  // Everything above only registers and installs. The windows, the hand-off to a running instance
  // and the event loop all start inside SorvaneMain.
  return SorvaneMain(argc, argv);
}
