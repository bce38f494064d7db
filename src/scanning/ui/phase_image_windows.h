#pragma once
// The scanner's image windows: ShowImageWindow as a Quorvel::ImageBox per
// title, kept and reused while the program runs.

// Installs the windows behind ShowImageWindow.
void InstallPhaseImageWindows();
