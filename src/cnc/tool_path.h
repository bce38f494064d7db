#pragma once
// The tool path: while "Generate Tool Path" is on, every cutting pass measures
// the offset surface under the cutter, moves the cutter onto it and appends a
// GCodeRecord to GCodeBuffer. The records are written to and read from the
// G-code text file (six "#" header lines, then 15 "%f" numbers per record,
// each with the decimals it needs to read back as the same float)
// and replayed by the simulation.
#include <cstdint>
#include <string>
#include <vector>

#include "cnc/state.h"

inline constexpr int32_t kToolPathCapacity = 1000000;

// "Generate Tool Path": a fresh buffer of 1,000,000 zeroed records with no
// record in it. Without the memory for it: the error box, a one-second pause
// and the orderly shut-down.
void StartToolPathBuffer();

// The recorders, with the pass's step time; they run while the offset
// surface exists and stop appending at the buffer's capacity.
void RecordToolPath(float dt_ms);
void RecordTwoToolPath(float dt_ms);

// One record as its text line (no line end).
std::string FormatGCodeRecord(const GCodeRecord& record);
// The header and one line per record of the count; false when the file
// cannot be written completely.
bool WriteGCodeFile(const std::string& path);

// A checked read of a whole G-code file, touching no process state.
struct GCodeFileContents {
  int32_t declared = 0;  // N of "# Total points N"
  std::vector<GCodeRecord> records;
};
// False, with the reason in `error`, when the file is missing or malformed:
// no "# Total points N" with N >= 1 that the file's size can hold, a line
// that is not whole or too long, a record line without exactly 15 numbers
// (C locale, finite), no records, or more than 5N of them.
bool ParseGCodeFile(const std::string& path, GCodeFileContents& out, std::string* error);

// N of the header's "# Total points N" (0 when unreadable).
int32_t ReadGCodeCount(const std::string& path);
// Checks the file, then replaces the buffer by 5N zeroed records holding the
// file's records; the count is the smaller of N and the records read. A bad
// file leaves the old buffer as it was; false then, with the reason.
bool ReadGCodeRecords(const std::string& path, std::string* error = nullptr);

// "Exp Gc" and "Imp Gc".
void ExportGCodeCallback();
void ImportGCodeCallback();

// Installs the recorders in the simulator's hooks.
void InstallToolPathRecorders();
