/*
 * Connects the FLTK shell to the model, settings and dialog layers and runs start-up. SorvaneMain
 * applies the colour theme and records the stack base. It then either becomes the single-instance
 * listener or forwards its file argument to a running instance and exits. After that it sets the
 * fonts, installs the dialog service, progress sink, model hooks and settings hooks, runs
 * InitObjectPalette, and hands over to BuildMainWindow. The hooks are lambdas that read the shell
 * globals, so each checks its widget pointer before use.
 */
#include "app/ui/startup.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Menu_Bar.H>

#include <memory>
#include <optional>
#include <string>

#include "model/adjacency.h"
#include "model/command_registry.h"
#include "settings/recent_files.h"
#include "settings/settings_hooks.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "app/ui/file_open.h"
#include "app/ui/fltk_dialogs.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/progress_bar.h"
#include "app/ui/shell_state.h"
#include "app/ui/themes.h"
#include "platform/fonts.h"
#include "platform/single_instance.h"

namespace {

// Wake-up handler on the GUI thread; owns the path it is given.
void PipedPathArrived(void* data) {
  // Takes ownership of the string passed to Fl::awake, so it is freed when the handler returns.
  std::unique_ptr<std::string> path(static_cast<std::string*>(data));
  OpenPipedFile(*path);
}

}  // namespace

void InstallFltkModelHooks() {
  ModelHooks& hooks = Hooks();
  hooks.apply_window_title = [](const std::string& title) {
    if (!MainWindow) return;
    MainWindow->copy_label(title.c_str());
    // The icon label stays fixed while the window title follows the hook's text.
    MainWindow->iconlabel("SORVANE");
  };
  hooks.set_menu_check = [](const std::string& path, bool checked) {
    SetMainMenuCheck(path, checked);
  };
  // Sets the widget without running its callback and tells the view.
  hooks.set_toggle = [](int index, bool on) {
    // An index outside 0 to kToggleCount - 1 is dropped before ToolbarButtons is read.
    if (index < 0 || index >= kToggleCount) return;
    if (ToolbarButtons[index]) ToolbarButtons[index]->value(on ? 1 : 0);
    if (View().toggle_changed) View().toggle_changed(index, on);
  };
  hooks.redraw = [] {
    if (GlutView) GlutView->redraw();
  };
  // Fl::check handles the pending events once, without waiting for more.
  hooks.process_events = [] { Fl::check(); };
}

// What the settings and the recent files ask of the window.
void InstallSettingsHooks() {
  SettingsHooks& h = GetSettingsHooks();
  h.toggle_state = [](int index) {
    return index >= 0 && index < kToggleCount && ToolbarButtons[index] &&
           ToolbarButtons[index]->value() != 0;
  };
  h.start_animation = [] { RunCommand("AnimateToggleCallback"); };
  h.set_widgets_background_color = SetWidgetsBackgroundColor;
  h.refresh_recent_file_labels = [] {
    if (!MenuBar || !MenuBar->menu()) return;
    // replace() keeps the bar's own copies of the texts.
    for (int i = 0; i < MenuBar->size(); ++i) {
      const MainMenuEntry* entry = MenuEntryOf(&MenuBar->menu()[i]);
      if (!entry || !entry->command || std::string(entry->command) != "OpenRecentFile") continue;
      // Recent-file entries carry 1-based arguments, so argument 1 maps to label 0.
      const int k = entry->argument - 1;
      if (k >= 0 && k < kRecentFileCount) MenuBar->replace(i, RecentFileLabel(k));
    }
    MenuBar->redraw();
  };
  h.import_file = [](const std::string& path, int centre) { return ImportModelFile(path, centre); };
  h.load_default_shader = [] { RunCommand("LoadDefaultShader"); };
  h.set_main_window_size = [](int height, int width) { SetMainWindowSize(height, width); };
  h.maximize_main_window = [] { MaximizeMainWindow(); };
}

void UseArialMetricFonts() {
  if (!platform::FontFamilyInstalled("Liberation Sans")) return;
  // The first character is the toolkit's style code: plain, bold, italic,
  // bold italic.
  Fl::set_font(FL_HELVETICA, " Liberation Sans");
  Fl::set_font(FL_HELVETICA_BOLD, "BLiberation Sans");
  Fl::set_font(FL_HELVETICA_ITALIC, "ILiberation Sans");
  Fl::set_font(FL_HELVETICA_BOLD_ITALIC, "PLiberation Sans");
}

void InstallShellSeams() {
  static FltkDialogService dialogs;
  platform::InstallDialogService(&dialogs);
  InstallProgressBarSink();
  InstallFltkModelHooks();
  InstallSettingsHooks();
}

void RegisterShellCommands() {
  RegisterThemeCommands();
  RegisterCommand("NewProject", [] { NewProject(); });
  RegisterCommand("ExitApplicationCallback", [] { ExitApplicationCallback(); });
  RegisterCommand("MoveModelToBarycenter", [] { MoveModelToBarycenter(); });
  RegisterCommand("ResetColors", [] { ResetColors(); });
  RegisterCommand("CreateInternalBackup", [] { CreateInternalBackup(); });
  RegisterCommand("RevertToBackup", [] { RevertToBackup(); });
  RegisterCommand("ReleaseBackup", [] { ReleaseBackup(); });
  RegisterCommand("ReleaseAdditionalMemory", [] { ReleaseAdditionalMemory(); });
  // Builds the vertex table the feature-angle normals read.
  RegisterCommand("RebuildVertexAdjacency", [] {
    // With no positions or vertices there is nothing to build, and the stale flag keeps its value.
    if (!MeshRecord.Positions || MeshRecord.VertexCount <= 0) return;
    // The table is allocated for the vertex count before the rebuild fills it.
    AllocateVertexAdjacency(MeshRecord.VertexCount);
    RebuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                           MeshRecord.TriangleCount);
    MeshRecord.VertexAdjacencyStale = 0;
  });
}

int SorvaneMain(int argc, char** argv) {
  SetColourTheme();
  const std::optional<std::string> file =
      platform::FileArgument(argc, const_cast<const char* const*>(argv));
  // The address of this local marks SorvaneMain's frame. It stays valid while BuildMainWindow
  // runs.
  char stack_marker = 0;
  MainStackBase = &stack_marker;

  // The listener lives as long as the process; the shut-down removes the socket.
  static platform::InstanceListener listener;
  const std::string socket_path = platform::InstanceSocketPath();
  // If there is no socket path, or Create fails, this process acts as a client.
  if (!socket_path.empty() && listener.Create(socket_path)) {
    Fl::lock();  // makes the wake-up queue usable
    listener.Start([](std::string path) {
      // The path is queued for the GUI thread through Fl::awake. PipedPathArrived frees the heap
      // string.
      Fl::awake(PipedPathArrived, new std::string(std::move(path)));
    });
    RegisterShutdownStep("single-instance socket", [] { listener.Stop(); });
  } else {
    // The process exits at once with 0 only when it has a file argument and the send succeeds.
    // Otherwise it starts normally without a listener.
    if (file && platform::SendToRunningInstance(socket_path, *file)) return 0;
    // Locked on this path as well, so the rest of start-up sees the same threading state.
    Fl::lock();
  }

  UseArialMetricFonts();
  InstallShellSeams();
  RunCommand("InitObjectPalette");
  return BuildMainWindow(file, argc, argv);
}
