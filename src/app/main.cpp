// Start-up: every subsystem registers its commands and reset steps, then the
// shell installs the GUI seams, hands a file to a running instance or builds
// the main window, and runs the event loop.
#include "app/ui/startup.h"

int main(int argc, char** argv) {
  RegisterShellCommands();
  return SorvaneMain(argc, argv);
}
