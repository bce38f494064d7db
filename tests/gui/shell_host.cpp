// The real start-up with a recording stand-in for the mesh reader: every open
// is appended to the file named by SHELL_HOST_LOG ("import <path> <centre>",
// "recent <path>") and succeeds, setting the title as an import does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "app/ui/startup.h"

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("SHELL_HOST_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterShellCommands();
  RegisterPathCommand("ImportFile", [](const std::string& path, int centre) {
    Log("import " + path + " " + std::to_string(centre));
    SetWindowTitle(" - " + path.substr(path.find_last_of('/') + 1));
    return 1;
  });
  RegisterPathCommand("PushRecentFile", [](const std::string& path, int) {
    Log("recent " + path);
    return 1;
  });
  return SorvaneMain(argc, argv);
}
