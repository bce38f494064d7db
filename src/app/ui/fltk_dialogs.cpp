#include "app/ui/fltk_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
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

// fl_message, fl_choice and fl_input size their box to the text's longest
// line: the icon, the margins and the frame add this much, and the box keeps
// this far from the work area's edges (its border included).
constexpr int kBoxBesideText = 90;
constexpr int kBoxFromScreenEdges = 20;

// The text with each of its lines ('\n' between them) replaced by what
// `map` makes of it.
template <class Map>
std::string MapLines(const std::string& text, Map map) {
  std::string out;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += map(text.substr(start, end - start));
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

// Where a line of text may break: after `start`, at the last space whose
// text up to it fits `limit` pixels, else (a word wider than the box) at the
// last character that fits; at least one character.
std::size_t LineBreak(const std::string& line, std::size_t start, int limit) {
  std::size_t last_space = std::string::npos, end = start;
  while (end < line.size()) {
    std::size_t next = end + 1;
    // UTF-8: the continuation bytes stay with their character.
    while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
    if (fl_width(line.data() + start, static_cast<int>(next - start)) > limit) break;
    if (line[end] == ' ') last_space = end;
    end = next;
  }
  if (end >= line.size()) return line.size();
  if (last_space != std::string::npos && last_space > start) return last_space;
  return end > start ? end : start + 1;
}

// The text with line breaks where a line would make the box wider than the
// work area of the screen it opens on (the pointer's); the text as it is
// when it fits.
std::string WrappedForScreen(const std::string& text) {
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  const int limit = std::max(100, sw - 2 * kBoxFromScreenEdges - kBoxBesideText);
  fl_font(fl_message_font_, fl_message_size_ > 0 ? fl_message_size_ : FL_NORMAL_SIZE);
  return MapLines(text, [&](const std::string& line) {
    std::string wrapped;
    std::size_t start = 0;
    do {
      const std::size_t cut = LineBreak(line, start, limit);
      wrapped.append(line, start, cut - start);
      start = cut;
      if (start < line.size()) {
        wrapped += '\n';
        if (line[start] == ' ') ++start;  // the space the line broke at
      }
    } while (start < line.size());
    return wrapped;
  });
}

// The process's working folder; empty when it cannot be told.
std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// A chooser entry's name without the pattern list it ends with, its other
// parentheses as brackets, and a space before the toolkit's "(pattern)".
std::string ChooserEntryName(std::string name) {
  auto trim = [&] {
    while (!name.empty() && name.back() == ' ') name.pop_back();
  };
  trim();
  const std::size_t open = name.rfind('(');
  if (!name.empty() && name.back() == ')' && open != std::string::npos &&
      name.find('*', open) != std::string::npos) {
    name.erase(open);
    trim();
  }
  for (char& c : name) {
    if (c == '(') c = '[';
    if (c == ')') c = ']';
  }
  return name.empty() ? name : name + ' ';
}

}  // namespace

std::string ToolkitChooserFilter(const std::string& filter) {
  return MapLines(filter, [](const std::string& line) {
    const std::size_t tab = line.find('\t');
    return tab == std::string::npos ? line : ChooserEntryName(line.substr(0, tab)) + line.substr(tab);
  });
}

void FltkDialogService::Message(platform::BoxIcon icon, const std::string& title,
                                const std::string& text) {
  fl_message_title(title.c_str());
  fl_message_icon()->label(IconLetter(icon));
  fl_message("%s", WrappedForScreen(text).c_str());
}

platform::Answer FltkDialogService::Ask(platform::BoxIcon icon, const std::string& title,
                                        const std::string& text, bool with_cancel) {
  fl_message_title(title.c_str());
  fl_message_icon()->label(IconLetter(icon));
  // fl_choice puts button 0 on the right; the buttons read No, Yes[, Cancel].
  const std::string shown = WrappedForScreen(text);
  int r = with_cancel ? fl_choice("%s", "Cancel", "No", "Yes", shown.c_str())
                      : fl_choice("%s", "No", "Yes", nullptr, shown.c_str());
  if (with_cancel) return r == 2 ? platform::Answer::Yes : r == 1 ? platform::Answer::No
                                                                  : platform::Answer::Cancel;
  return r == 1 ? platform::Answer::Yes : platform::Answer::No;
}

std::optional<std::string> FltkDialogService::Prompt(const std::string& title,
                                                     const std::string& text,
                                                     const std::string& default_value) {
  fl_message_title(title.c_str());
  const char* r = fl_input("%s", default_value.c_str(), WrappedForScreen(text).c_str());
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
  const std::string filter = ToolkitChooserFilter(request.filter);
  if (!filter.empty()) chooser.filter(filter.c_str());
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
