#include "app/ui/file_open.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <deque>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/progress.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "platform/dialogs.h"

namespace {

// A function-local static, so the queue exists before any caller touches it; paths are taken from
// the front in the order they were pushed.
std::deque<std::string>& PendingPaths() {
  static std::deque<std::string> paths;
  return paths;
}

// A modal window counts as busy too, so a handed-over file never opens behind an open question
// box.
bool ShellBusy() { return ShellCommandRunning() || Fl::modal() != nullptr; }

// Adding to the recent list is optional: when no "PushRecentFile" command is registered this does
// nothing.
void PushRecent(const std::string& path) {
  if (const PathCommand* push = FindPathCommand("PushRecentFile")) (*push)(path, 0);
}

// Returns the value of one hex digit in either case, or -1 for any other character, so callers can
// test for a valid escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeFileUri(const std::string& line) {
  if (line.rfind("file://", 0) != 0) return line;
  std::string rest = line.substr(7);
  // file://host/path: the host part ends at the first slash.
  std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::string();
  rest = rest.substr(slash);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded; "%zz", or a '%' too near the end, is
    // copied as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      char decoded = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      // An empty result makes DroppedFiles treat the entry as having no file.
      if (decoded == '\0') return std::string();  // no path holds a NUL
      path += decoded;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

void DrainPendingPaths(void* = nullptr);

// The retry is a one-shot toolkit timeout that calls DrainPendingPaths again after 0.2 seconds.
void RetryLater() { Fl::add_timeout(0.2, DrainPendingPaths); }

// While busy, a retry is set only when paths are waiting, so an empty queue stops the polling.
void DrainPendingPaths(void*) {
  if (ShellBusy()) {
    if (!PendingPaths().empty()) RetryLater();
    return;
  }
  // Busy is checked again before each path, because opening one file can leave a command running
  // or a box up; the rest then wait for the retry.
  while (!PendingPaths().empty() && !ShellBusy()) {
    std::string path = PendingPaths().front();
    PendingPaths().pop_front();
    // The lambda holds `path` by reference; the copy taken from the queue lives until
    // RunShellCommand returns. The running scan is taken over before the file opens.
    RunShellCommand([&] {
      RunCommand("TakeOverRunningScan");
      OpenModelFile(path);
    });
    // Calling show() on a window that is already shown raises it; a hidden main window is left
    // alone.
    if (MainWindow && MainWindow->shown()) MainWindow->show();  // raises it
  }
  // Sets a timeout again when the loop stopped because the shell became busy with paths still
  // waiting.
  if (!PendingPaths().empty()) RetryLater();
}

}  // namespace

// `centre` is passed through unchanged to the "ImportFile" command.
int ImportModelFile(const std::string& path, int centre) {
  const PathCommand* import = FindPathCommand("ImportFile");
  if (!import) {
    platform::ShowError("Error", std::string(kNoReaderText) + "\n" + path);
    return 0;
  }
  return (*import)(path, centre);
}

void OfferShadersForLargeModel() {
  // The test is strictly greater than, so a model of exactly 1,000,000 triangles gets no offer.
  if (MeshRecord.TriangleCount <= 1000000) return;
  // Shading is ticked even when no shader command exists; only the question depends on
  // "LoadDefaultShader".
  HookSetToggle(kToggleShading, true);
  if (!FindCommand("LoadDefaultShader")) return;
  if (platform::AskYesNo("Warning", kLargeMeshQuestion)) RunCommand("LoadDefaultShader");
}

// A failed import leaves ModelLoaded and the recent list as they were.
void OpenModelFile(const std::string& path) {
  if (ImportModelFile(path, 1)) {
    PushRecent(path);
    OfferShadersForLargeModel();
    ModelLoaded = 1;
  }
  ProgressEnd();
}

// Each call drains at once when the shell is idle; otherwise the path waits behind those already
// queued.
void OpenPipedFile(const std::string& path) {
  PendingPaths().push_back(path);
  DrainPendingPaths();
}

int PendingPipedFiles() { return static_cast<int>(PendingPaths().size()); }

std::vector<std::string> DroppedFiles(const std::string& text) {
  std::vector<std::string> files;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;  // a URI list's comment
    std::string file = DecodeFileUri(line);
    // Only the first line's result is kept even when empty, and then parsing stops, so callers see
    // a single empty entry. Empty results from later lines are skipped.
    if (first) {
      files.push_back(file);
      first = false;
      if (file.empty()) break;
    } else if (!file.empty()) {
      files.push_back(file);
    }
  }
  return files;
}

// An empty drop, or one whose first entry has no file, returns before any import, so ProgressEnd
// is not called here.
void OpenDroppedText(const std::string& text) {
  std::vector<std::string> files = DroppedFiles(text);
  if (files.empty() || files[0].empty()) return;
  // A single file is imported with centring, the same way as OpenModelFile.
  if (files.size() == 1) {
    if (ImportModelFile(files[0], 1)) {
      PushRecent(files[0]);
      OfferShadersForLargeModel();
      ModelLoaded = 1;
    }
    ProgressEnd();
    return;
  }
  // ModelLoaded reads 0 while the first file is imported without centring, and is put back if that
  // import fails.
  const int was_loaded = ModelLoaded;
  ModelLoaded = 0;
  if (!ImportModelFile(files[0], 0)) {
    // The old model stays; appending the other files to it would mix
    // unrelated parts.
    ModelLoaded = was_loaded;
    ProgressEnd();
    return;
  }
  PushRecent(files[0]);
  // The other files are appended only when the first import produced vertices; otherwise they are
  // ignored, but ModelLoaded still becomes 1.
  if (MeshRecord.VertexCount > 0) {
    ProgressBegin();
    // The command is looked up once; each file that has no reader shows its own error box, and the
    // loop goes on with the next.
    const PathCommand* append = FindPathCommand("AppendFile");
    for (std::size_t i = 1; i < files.size(); ++i) {
      if (append)
        (*append)(files[i], 0);
      else
        platform::ShowError("Error", std::string(kNoReaderText) + "\n" + files[i]);
    }
    // Runs once after all appends, not after each file.
    RefreshAfterAppend();
    OfferShadersForLargeModel();
  }
  ModelLoaded = 1;
  ProgressEnd();
}
