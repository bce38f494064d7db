// Start-up: every subsystem registers its commands and reset steps, then the
// shell installs the GUI seams, hands a file to a running instance or builds
// the main window, and runs the event loop.
#include "app/ui/model_properties_window.h"
#include "app/ui/startup.h"
#include "processing/duplicates.h"

int main(int argc, char** argv) {
  RegisterShellCommands();
  RegisterModelPropertiesCommand();
  RegisterProcessingDuplicateCommands();
  return SorvaneMain(argc, argv);
}
