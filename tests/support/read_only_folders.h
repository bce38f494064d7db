#pragma once
// Whether a read-only folder refuses this process (and the programs it
// starts) a new file. Root refuses nothing while it keeps its override of
// file modes; run without it (capsh --drop=cap_dac_override --) the
// read-only cases run too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

inline bool ReadOnlyFoldersRefuse() {
  static const bool refuse = [] {
    char folder[] = "/tmp/sorvane-read-only-XXXXXX";
    if (!mkdtemp(folder)) return false;
    chmod(folder, 0500);
    const std::string file = std::string(folder) + "/probe";
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f) {
      std::fclose(f);
      std::remove(file.c_str());
    }
    rmdir(folder);
    return f == nullptr;
  }();
  return refuse;
}

}  // namespace testing_support
