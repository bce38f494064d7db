#include "platform/paths.h"

#include <limits.h>
#include <unistd.h>

#include <cctype>

#include "platform/folders.h"

std::string PathDirectory(const std::string& path) {
  const auto sep = path.rfind('/');
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) return path;
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) {
    const auto name = rest.find_first_not_of('/', 2);
    rest.erase(0, name == std::string::npos ? rest.size() : name);
  }
  if (rest == ".") rest.clear();
  std::string absolute = folder;
  if (absolute.back() != '/') absolute += '/';
  return absolute + rest;
}

std::string PathFileName(const std::string& path) {
  const auto sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool HasExtension(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  const std::size_t start = path.size() - extension.size();
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const int a = std::tolower(static_cast<unsigned char>(path[start + i]));
    const int b = std::tolower(static_cast<unsigned char>(extension[i]));
    if (a != b) return false;
  }
  return true;
}

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  const auto dot = path.rfind('.');
  // A separator at position 0 is the root folder of an absolute path.
  const auto sep = path.rfind('/');
  if (dot != std::string::npos && dot > 0) parts.extension = path.substr(dot);
  if (sep != std::string::npos) parts.directory = path.substr(0, sep + 1);
  const std::size_t start = parts.directory.size();
  const bool dot_in_directory = !parts.extension.empty() && dot < start;
  const std::size_t end = dot_in_directory ? path.size() : path.size() - parts.extension.size();
  parts.name = end > start ? path.substr(start, end - start) : std::string();
  return parts;
}

std::vector<std::string> MakeNumberedFileNames(const std::string& first_path, int count) {
  std::vector<std::string> names;
  if (count <= 0) return names;
  PathParts parts = SplitPath(first_path);
  // An "extension" that starts inside the folder part (a dot in a folder name,
  // none in the file name) is no extension of the file: keeping it would
  // repeat part of the folder after the number.
  if (parts.extension.size() > first_path.size() - parts.directory.size())
    parts.extension.clear();
  // Every caller passes a name that ends in a seven-digit counter; a shorter
  // name is replaced by the number as a whole.
  const std::size_t keep = parts.name.size() > 7 ? parts.name.size() - 7 : 0;
  const std::string stem = parts.name.substr(0, keep);
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    names.push_back(parts.directory + stem + std::to_string(1000000 + i) + parts.extension);
  return names;
}

std::string GetDocumentsFolder() {
  std::string folder = platform::DocumentsFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}
