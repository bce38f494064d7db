#include "app/ui/fltk_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/ui/file_chooser_fit.h"

namespace {

const char* IconLetter(platform::BoxIcon icon) {
  switch (icon) {
    case platform::BoxIcon::Error: return "X";
    case platform::BoxIcon::Warning: return "!";
    case platform::BoxIcon::Question: return "?";
    case platform::BoxIcon::Information: return "i";
    default: return "i";
  }
}

// The process's working folder; empty when it cannot be told.
std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

}  // namespace

void FltkDialogService::Message(platform::BoxIcon icon, const std::string& title,
                                const std::string& text) {
  fl_message_title(title.c_str());
  fl_message_icon()->label(IconLetter(icon));
  fl_message("%s", text.c_str());
}

platform::Answer FltkDialogService::Ask(platform::BoxIcon icon, const std::string& title,
                                        const std::string& text, bool with_cancel) {
  fl_message_title(title.c_str());
  fl_message_icon()->label(IconLetter(icon));
  // fl_choice puts button 0 on the right; the buttons read No, Yes[, Cancel].
  int r = with_cancel ? fl_choice("%s", "Cancel", "No", "Yes", text.c_str())
                      : fl_choice("%s", "No", "Yes", nullptr, text.c_str());
  if (with_cancel) return r == 2 ? platform::Answer::Yes : r == 1 ? platform::Answer::No
                                                                  : platform::Answer::Cancel;
  return r == 1 ? platform::Answer::Yes : platform::Answer::No;
}

std::optional<std::string> FltkDialogService::Prompt(const std::string& title,
                                                     const std::string& text,
                                                     const std::string& default_value) {
  fl_message_title(title.c_str());
  const char* r = fl_input("%s", default_value.c_str(), text.c_str());
  if (!r) return std::nullopt;
  return std::string(r);
}

std::vector<std::string> FltkDialogService::ChooseFiles(const platform::FileRequest& request) {
  Fl_Native_File_Chooser chooser;
  switch (request.kind) {
    case platform::FileDialogKind::OpenFile:
      chooser.type(Fl_Native_File_Chooser::BROWSE_FILE);
      break;
    case platform::FileDialogKind::OpenMultiple:
      chooser.type(Fl_Native_File_Chooser::BROWSE_MULTI_FILE);
      break;
    case platform::FileDialogKind::SaveFile:
      chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
      chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
      break;
    case platform::FileDialogKind::Directory:
      chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
      break;
  }
  chooser.title(request.title.c_str());
  if (!request.filter.empty()) chooser.filter(request.filter.c_str());
  if (request.filter_index > 0) chooser.filter_value(request.filter_index);
  // Without a start folder the toolkit's own chooser shows the working
  // folder, but GTK's opens on "Recently Used", where Ctrl+L brings up no
  // location field and a relative path has no folder: both start in the
  // same folder.
  const std::string start = request.directory.empty() ? WorkingFolder() : request.directory;
  if (!start.empty()) chooser.directory(start.c_str());
  if (!request.preset_file.empty()) chooser.preset_file(request.preset_file.c_str());
  std::vector<std::string> paths;
  int shown = 0;
  {
    const FileChooserFit fit;
    shown = chooser.show();
  }
  if (shown != 0) return paths;
  if (request.chosen_filter_index) *request.chosen_filter_index = chooser.filter_value();
  for (int i = 0; i < chooser.count(); ++i)
    if (const char* f = chooser.filename(i)) paths.emplace_back(f);
  return paths;
}

std::optional<platform::ChosenColor> FltkDialogService::ChooseColor(
    const platform::ColorRequest& request) {
  unsigned char r = request.r, g = request.g, b = request.b;
  // The chooser's modes: rgb 0, byte 1, hex 2, hsv 3.
  if (!fl_color_chooser(request.title.c_str(), r, g, b, static_cast<int>(request.mode)))
    return std::nullopt;
  return platform::ChosenColor{r, g, b};
}
