#pragma once
// Flags that long operations set while they run; the 3D view turns them into
// its status line ("Generating meshes (Please wait...)", ...).

struct BusyFlagSet {
  int Generating = 0;
  int Decimating = 0;
  int FillingHoles = 0;
  int Smoothing = 0;
  int Subdividing = 0;
  int Merging = 0;
  int Voxelizing = 0;
  int Registering = 0;
  int Filtering = 0;
  int ReadingFiles = 0;
  int RetrievingSystemInfo = 0;
};

extern BusyFlagSet BusyFlags;

// The text of the last set flag in the order above, or null when none is set.
const char* BusyStatusText(const BusyFlagSet& flags);
