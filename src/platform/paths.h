#pragma once
// Splitting and testing paths, and the names of numbered image series. Paths
// are Linux paths: '/' separates folders. A file name typed by hand may still
// carry Windows backslashes, so PathFileName also cuts at '\'.
#include <string>
#include <vector>

// The path up to and including its last '/'; empty when it has none.
std::string PathDirectory(const std::string& path);

// The path as an absolute one: a relative path (a bare file name too) is
// taken against the working folder, leading "./" dropped. Empty and absolute
// paths are returned as they are, and so is every path when the working
// folder cannot be told.
std::string AbsolutePath(const std::string& path);

// The part after the last '/' or '\'; the whole path when it has neither.
std::string PathFileName(const std::string& path);

// True when the path ends with the extension (given without the dot),
// compared without regard to case. No dot is required: "xply" ends in "ply".
bool HasExtension(const std::string& path, const std::string& extension);

struct PathParts {
  std::string directory;  // up to and including the last '/', or empty
  std::string name;       // the file name without its extension
  std::string extension;  // from the last '.', dot included, or empty
};

// Splits a path into directory, name and extension. A leading dot is no
// extension (".ply" is a name); a dot inside the directory part makes the
// extension overlap the directory and the name then runs to the end.
PathParts SplitPath(const std::string& path);

// The names of an image series: the given file's name with its last seven
// characters replaced by 1000000, 1000001, ... (count names; none when count
// is 0 or less). The counter in the given name is not used. A dot in a folder
// name is not taken for the file's extension.
std::vector<std::string> MakeNumberedFileNames(const std::string& first_path, int count);

// The user's Documents folder without a trailing '/'; empty when there is
// none.
std::string GetDocumentsFolder();
