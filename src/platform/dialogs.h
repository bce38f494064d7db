#pragma once
// The dialog seam: every message box, question, text prompt and file chooser a
// command shows goes through the service installed here. The program installs
// the FLTK implementation; tests install a scripted one that records each box
// and answers from a queue. Without an installed service boxes go to stderr and
// questions are answered "No".
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class BoxIcon { None, Information, Warning, Error, Question };
enum class Answer { Yes, No, Cancel };

enum class FileDialogKind { OpenFile, OpenMultiple, SaveFile, Directory };

struct FileRequest {
  FileDialogKind kind = FileDialogKind::OpenFile;
  std::string title;
  // Filter in the FLTK native-chooser syntax: "Name\t*.ext\nOther\t*.{a,b}".
  std::string filter;
  std::string directory;   // start folder; empty: the working folder
  std::string preset_file;  // proposed file name for save dialogs
  int filter_index = 0;
  // When given, the chooser stores here the filter entry (0-based) the user
  // ended on, so the next dialog with the same filter can start on it.
  int* chosen_filter_index = nullptr;
};

// The toolkit's colour chooser: a start colour and the chooser's mode.
enum class ColorChooserMode { Rgb, Byte, Hex, Hsv };
struct ColorRequest {
  std::string title;
  unsigned char r = 255, g = 255, b = 255;
  ColorChooserMode mode = ColorChooserMode::Rgb;
};
struct ChosenColor {
  unsigned char r = 0, g = 0, b = 0;
  bool operator==(const ChosenColor& o) const { return r == o.r && g == o.g && b == o.b; }
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void Message(BoxIcon icon, const std::string& title, const std::string& text) = 0;
  // A Yes/No box (with_cancel false) or a Yes/No/Cancel box.
  virtual Answer Ask(BoxIcon icon, const std::string& title, const std::string& text,
                     bool with_cancel) = 0;
  // A one-line text prompt; nullopt when cancelled.
  virtual std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                            const std::string& default_value) = 0;
  // The chosen paths; empty when cancelled.
  virtual std::vector<std::string> ChooseFiles(const FileRequest& request) = 0;
  // The colour picked with OK; nullopt when cancelled (and where no chooser
  // exists).
  virtual std::optional<ChosenColor> ChooseColor(const ColorRequest&) { return std::nullopt; }
};

// Installs the service used from now on (not owned); nullptr restores the
// console fallback. Returns the previous one.
DialogService* InstallDialogService(DialogService* service);
DialogService& Dialogs();

// Shorthands for the common boxes.
void ShowMessage(BoxIcon icon, const std::string& title, const std::string& text);
inline void ShowError(const std::string& title, const std::string& text) {
  ShowMessage(BoxIcon::Error, title, text);
}
inline void ShowWarning(const std::string& title, const std::string& text) {
  ShowMessage(BoxIcon::Warning, title, text);
}
inline void ShowInformation(const std::string& title, const std::string& text) {
  ShowMessage(BoxIcon::Information, title, text);
}
// The text of an "Error" box for a file that could not be written: the path
// and what to look at.
std::string WriteFailureText(const std::string& path);
bool AskYesNo(const std::string& title, const std::string& text);
Answer AskYesNoCancel(const std::string& title, const std::string& text);
std::optional<std::string> PromptText(const std::string& title, const std::string& text,
                                      const std::string& default_value);
// Single file: empty string when cancelled.
std::string ChooseFile(const FileRequest& request);
std::optional<ChosenColor> ChooseColor(const ColorRequest& request);

}  // namespace platform
