#pragma once
// The user's data folder and the application folder, the Linux stand-ins for
// the Windows "My Documents" folder and the folder of the executable.
#include <string>

namespace platform {

// The XDG Documents folder (else $HOME/Documents) followed by
// "SORVANE SCANNER/". When no Documents folder can be determined the result is
// just "SORVANE SCANNER/". Always ends with '/'. Never creates anything.
std::string UserDataFolder();

// The folder of the running executable (from /proc/self/exe), ending with '/'.
std::string ApplicationFolder();

// The user's Documents folder without the application's sub-folder, ending
// with '/', or an empty string when it cannot be determined.
std::string DocumentsFolder();

// Whether a file could be written at the path, found without touching it:
// an existing file that is writable, or a writable folder to make it in.
bool FileCanBeWritten(const std::string& path);

}  // namespace platform
