#pragma once
// Starting other programs (the desktop's settings tools, the file manager)
// by exec with an argument list, never through a shell: a path with blanks or
// shell characters stays one argument and is never run as a command. The
// program is looked up on PATH.
#include <string>
#include <vector>

namespace platform {

// Runs argv and waits for it. Returns its exit code, or -1 when it cannot be
// started or ends by a signal. With output given, its standard output is
// collected there (standard error is left to the console).
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// Starts argv without waiting (it is reaped in the background when it ends);
// false when it cannot be started.
bool LaunchProgram(const std::vector<std::string>& argv);

// True when a program of that name is found on PATH.
bool ProgramOnPath(const std::string& name);

}  // namespace platform
