#pragma once
// Makes the shared file choosers clear the toolkit's record of held modifier
// keys and mouse buttons after they close, so that a button released while a
// chooser was up does not stay pressed in the 3D view. The program calls it
// once at start-up.
void InstallFileChooserCleanup();
