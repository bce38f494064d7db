/*
 * Finds the user's Documents folder from the XDG environment and user-dirs file, derives the data
 * folder beneath it, locates the executable's folder through /proc/self/exe and checks writability
 * with stat and access. DocumentsFolder tries XDG_DOCUMENTS_DIR, then the user-dirs file, then
 * $HOME/Documents, returning a slash-terminated path or an empty string.
 */
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
  return s;
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: a line of the form
//   XDG_DOCUMENTS_DIR="$HOME/Documents"
std::string XdgDocumentsFromUserDirs(const std::string& home) {
  std::string config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) {
    config = c;
  } else if (!home.empty()) {
    config = home + "/.config";
  } else {
    return {};
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first XDG_DOCUMENTS_DIR line is used; a rejected value there ends the search
    // instead of trying later lines.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    // Relative values, and $HOME values with no HOME set, are rejected.
    if (value.empty() || value[0] != '/') return {};
    // A Documents entry equal to $HOME itself means "disabled".
    if (WithSlash(value) == WithSlash(home)) return {};
    return value;
  }
  return {};
}

}  // namespace

std::string DocumentsFolder() {
  // The variable counts only when it holds an absolute path.
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d == '/')
    return WithSlash(d);
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) home = h;
  std::string docs = XdgDocumentsFromUserDirs(home);
  if (!docs.empty()) return WithSlash(docs);
  if (!home.empty()) return WithSlash(home + "/Documents");
  return {};
}

std::string UserDataFolder() { return DocumentsFolder() + "SORVANE SCANNER/"; }

std::string ApplicationFolder() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  // When the link cannot be read the working folder is used.
  if (n <= 0) return "./";
  buf[n] = '\0';
  std::string exe(buf);
  auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

bool FileCanBeWritten(const std::string& path) {
  struct stat st {};
  // An existing path must be a regular file the process can write; a folder or unwritable file
  // returns false without looking at the parent folder.
  if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
  const std::string::size_type slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK) == 0;
}

}  // namespace platform
