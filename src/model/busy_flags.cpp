/*
 * Defines the shared busy-flag set and turns it into one status line: BusyStatusText pairs each
 * flag member with its text in a fixed table and keeps the text of the last flag found set.
 */
#include "model/busy_flags.h"

BusyFlagSet BusyFlags;

const char* BusyStatusText(const BusyFlagSet& flags) {
  // Later entries win when several operations run at once.
  const struct {
    int BusyFlagSet::*flag;
    const char* text;
  } table[] = {
      {&BusyFlagSet::Generating, "Generating meshes (Please wait...)"},
      {&BusyFlagSet::Decimating, "Decimating meshes (Please wait...)"},
      {&BusyFlagSet::FillingHoles, "Filling holes (Please wait...)"},
      {&BusyFlagSet::Smoothing, "Smoothing meshes (Please wait...)"},
      {&BusyFlagSet::Subdividing, "Subdividing meshes (Please wait...)"},
      {&BusyFlagSet::Merging, "Merging meshes (Please wait...)"},
      {&BusyFlagSet::Voxelizing, "Voxelizing meshes (Please wait...)"},
      {&BusyFlagSet::Registering, "Registering meshes (Please wait...)"},
      {&BusyFlagSet::Filtering, "Filtering points/meshes (Please wait...)"},
      {&BusyFlagSet::ReadingFiles, "Reading files (Please wait...)"},
      {&BusyFlagSet::RetrievingSystemInfo, "Retrieving system information (Please wait...)"},
  };
  const char* text = nullptr;
  // With Smoothing and Merging both set, the loop overwrites the text on each hit and returns the
  // merging text; with no flag set it returns null.
  for (const auto& e : table)
    if (flags.*(e.flag)) text = e.text;
  return text;
}
