/*
 * Drives two file-picking paths through the dialog service. One is a shared single-file record
 * copied into a FileRequest; the other is a pair of remembering choosers (multi-file and save)
 * that keep their last filter, filter entry and picked files in file-scope state. The cleanup runs
 * after each chooser closes, and FileTypeFilter builds the filter text both paths pass on.
 */
#include "platform/file_choosers.h"

#include <utility>

#include "platform/dialogs.h"

FileDialogRecordState FileDialogRecord;

namespace {

// The multi-file chooser's memory between calls.
struct FileChooserMemory {
  bool created = false;  // set by the first ChooseFiles
  std::string filter;    // the filter last asked for (first 1,024 bytes)
  int filter_index = 0;  // the entry the user ended on with that filter
  std::vector<std::string> files;
  std::function<void()> cleanup;
};

FileChooserMemory chooser;
FileChooserMemory save_chooser;

constexpr std::size_t kRememberedFilterBytes = 1024;

// Splits the ';' list, drops empty pieces and maps "*.*" to "*"; e.g. "*.stl;*.STL" gives
// "*.{stl,STL}", "*.ply" stays "*.ply", "*.ply;foo*" gives "{*.ply,foo*}", and an empty pattern
// gives "*".
std::string JoinPatterns(const std::string& pattern) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= lets the piece after the last ';', or the whole string when there is none, be read
  // once.
  while (start <= pattern.size()) {
    std::size_t end = pattern.find(';', start);
    if (end == std::string::npos) end = pattern.size();
    std::string p = pattern.substr(start, end - start);
    // The Windows "everything" pattern; the chooser's "*.*" would insist on a dot.
    if (p == "*.*") p = "*";
    if (!p.empty()) parts.push_back(p);
    start = end + 1;
  }
  if (parts.empty()) return "*";
  if (parts.size() == 1) return parts[0];
  bool all_extensions = true;
  for (const auto& p : parts)
    if (p.size() < 3 || p.compare(0, 2, "*.") != 0) all_extensions = false;
  std::string out = all_extensions ? "*.{" : "{";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += all_extensions ? parts[i].substr(2) : parts[i];
  }
  return out + "}";
}

// Runs the multi-file chooser's cleanup whichever dialog just closed, since only that memory's
// cleanup is ever set.
void RunCleanup() {
  if (chooser.cleanup) chooser.cleanup();
}

bool ShowSingleFileDialog(platform::FileDialogKind kind) {
  platform::FileRequest request;
  request.kind = kind;
  request.title = FileDialogRecord.Title;
  request.filter = FileDialogRecord.Filter;
  request.directory = FileDialogRecord.InitialDirectory;
  request.preset_file = FileDialogRecord.PresetFile;
  // The record's entry is 1-based with 0 meaning the first, while the request is 0-based:
  // FilterIndex 3 starts on entry 2, and both 0 and 1 start on entry 0.
  request.filter_index = FileDialogRecord.FilterIndex > 0 ? FileDialogRecord.FilterIndex - 1 : 0;
  // Seeded with the starting entry, so a service that leaves it untouched writes back the same
  // entry.
  int chosen = request.filter_index;
  request.chosen_filter_index = &chosen;
  std::vector<std::string> paths = platform::Dialogs().ChooseFiles(request);
  RunCleanup();
  // An empty first path also counts as a cancel and clears any earlier Path.
  if (paths.empty() || paths.front().empty()) {
    FileDialogRecord.Path.clear();
    return false;
  }
  FileDialogRecord.Path = paths.front();
  // Back to 1-based: a chosen entry 0 is stored as 1.
  FileDialogRecord.FilterIndex = chosen + 1;
  return true;
}

// A chooser that remembers the filter entry the user ended on for as long as
// the same filter is asked for again.
int ChooseWithMemory(FileChooserMemory& memory, platform::FileDialogKind kind,
                     const std::string& filter, const std::string& title,
                     const std::string& directory) {
  // Only the first 1,024 bytes are compared, so filters that differ further on share one
  // remembered entry.
  const std::string remembered = filter.substr(0, kRememberedFilterBytes);
  if (!memory.created || remembered != memory.filter) {
    memory.filter = remembered;
    memory.filter_index = 0;
  }
  memory.created = true;

  platform::FileRequest request;
  request.kind = kind;
  request.title = title;
  request.filter = filter;
  request.directory = directory;
  request.filter_index = memory.filter_index;
  // The service writes the user's final entry straight into the memory, ready for the next call
  // with the same filter.
  request.chosen_filter_index = &memory.filter_index;
  memory.files = platform::Dialogs().ChooseFiles(request);
  RunCleanup();
  return static_cast<int>(memory.files.size());
}

}  // namespace

std::string FileTypeFilter(const std::vector<FileType>& types) {
  std::string filter;
  for (const auto& t : types) {
    if (!filter.empty()) filter += '\n';
    filter += t.description + '\t' + JoinPatterns(t.pattern);
  }
  return filter;
}

int ChooseFiles(const std::string& filter, const std::string& title,
                const std::string& directory) {
  return ChooseWithMemory(chooser, platform::FileDialogKind::OpenMultiple, filter, title,
                          directory);
}

int ChooseSaveFile(const std::string& filter, const std::string& title,
                   const std::string& directory) {
  const int count = ChooseWithMemory(save_chooser, platform::FileDialogKind::SaveFile, filter,
                                     title, directory);
  // A save pick is one file: an empty first path counts as a cancel, and extra paths are dropped
  // below.
  if (count == 0 || save_chooser.files.front().empty()) {
    save_chooser.files.clear();
    return 0;
  }
  save_chooser.files.resize(1);
  return 1;
}

std::string ChosenSaveFile() {
  return save_chooser.files.empty() ? std::string() : save_chooser.files.front();
}

std::string ChosenFile(int n) {
  // n is 1-based; 0, negatives and numbers past the last pick give an empty string.
  if (n < 1 || static_cast<std::size_t>(n) > chooser.files.size()) return std::string();
  return chooser.files[static_cast<std::size_t>(n) - 1];
}

void SetFileChooserCleanup(std::function<void()> cleanup) {
  chooser.cleanup = std::move(cleanup);
}

void ResetFileDialog() { FileDialogRecord = FileDialogRecordState(); }

bool ShowOpenFileDialog() { return ShowSingleFileDialog(platform::FileDialogKind::OpenFile); }

bool ShowSaveFileDialog() { return ShowSingleFileDialog(platform::FileDialogKind::SaveFile); }
