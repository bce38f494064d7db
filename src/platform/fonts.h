#pragma once
// The fonts the desktop has, as fontconfig lists them.
#include <string>

namespace platform {

// True when a font of this family is installed (its own name, not a
// substitute fontconfig would pick in its place).
bool FontFamilyInstalled(const std::string& family);

}  // namespace platform
