// Start-up: installs the GUI implementations of the seams, builds the main
// window and runs the event loop.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "app/model/model_hooks.h"
#include "app/model/model_lifecycle.h"
#include "app/ui/fltk_dialogs.h"

namespace {

FltkDialogService dialog_service;
Fl_Double_Window* main_window = nullptr;

void CloseCallback(Fl_Widget*, void*) { ExitApplicationCallback(); }

}  // namespace

int main(int argc, char** argv) {
  platform::InstallDialogService(&dialog_service);
  main_window = new Fl_Double_Window(1024, 768);
  main_window->end();
  main_window->callback(CloseCallback);
  Hooks().apply_window_title = [](const std::string& title) {
    if (!main_window) return;
    main_window->copy_label(title.c_str());
    main_window->iconlabel("SORVANE");
  };
  Hooks().redraw = [] {
    if (main_window) main_window->redraw();
  };
  SetWindowTitle("");
  main_window->show(argc, argv);
  return Fl::run();
}
