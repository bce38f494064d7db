/*
 * Clears the toolkit's held-key and mouse-button state whenever a file chooser closes.
 */
#include "app/ui/file_chooser_cleanup.h"

#include <FL/Fl.H>

#include "platform/file_choosers.h"

void InstallFileChooserCleanup() {
  SetFileChooserCleanup([] { Fl::e_state = 0; });
}
