#include "settings/settings_file.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "model/model_hooks.h"
#include "settings/settings_hooks.h"
#include "settings/state.h"
#include "platform/folders.h"

namespace {

enum class KeyKind { Float, Color, Toggle, Int };

// One line of the file after the recent files. Floats and colours carry the
// range a value must lie in to be taken (the Options dialog's limits), ints
// their own check below.
struct SettingsKey {
  const char* text;  // written as is, followed by the value
  KeyKind kind;
  float SettingsRecord::*value;
  float (SettingsRecord::*color)[3];
  int32_t SettingsRecord::*integer;
  int toggle;  // bottom toggle index
  float min, max;
};

constexpr SettingsKey Float(const char* text, float SettingsRecord::*v, float min, float max) {
  return {text, KeyKind::Float, v, nullptr, nullptr, -1, min, max};
}
constexpr SettingsKey Color(const char* text, float (SettingsRecord::*c)[3]) {
  return {text, KeyKind::Color, nullptr, c, nullptr, -1, 0.0f, 1.0f};
}
constexpr SettingsKey Toggle(const char* text, int index) {
  return {text, KeyKind::Toggle, nullptr, nullptr, nullptr, index, 0.0f, 0.0f};
}
constexpr SettingsKey Int(const char* text, int32_t SettingsRecord::*i) {
  return {text, KeyKind::Int, nullptr, nullptr, i, -1, 0.0f, 0.0f};
}

const SettingsKey kKeys[] = {
    Float("vertex normal length : ", &SettingsRecord::VertexNormalLength, 0.001f, 100000.0f),
    Float("face normal length : ", &SettingsRecord::FaceNormalLength, 0.001f, 100000.0f),
    Float("dot size : ", &SettingsRecord::DotSize, 0.001f, 100000.0f),
    Float("point size : ", &SettingsRecord::PointSize, 0.001f, 100000.0f),
    Float("3d axis size : ", &SettingsRecord::AxisSize, 0.0f, 1000000.0f),
    Float("grid size : ", &SettingsRecord::GridSize, 0.01f, 100000.0f),
    Float("grid length : ", &SettingsRecord::GridLength, 0.001f, 1000000.0f),
    Float("animation speed : ", &SettingsRecord::AnimationSpeed, 0.0f, 360.0f),
    Float("zoom speed : ", &SettingsRecord::ZoomSpeed, 0.0f, 1.0f),
    Float("spin speed : ", &SettingsRecord::SpinSpeed, 0.0f, 1.0f),
    Float("pan speed : ", &SettingsRecord::PanSpeed, 0.0f, 1.0f),
    Float("image to mesh resolution : ", &SettingsRecord::ImageToMeshResolution, 1.0f, 100000.0f),
    Color("Background Color Top : ", &SettingsRecord::BackgroundTop),
    Color("Background Color Bottom : ", &SettingsRecord::BackgroundBottom),
    Toggle("is animate on : ", kToggleAnimate),
    Toggle("is edges on : ", kToggleEdges),
    Toggle("is 3daxis on : ", kToggle3DAxis),
    Toggle("is smooth on : ", kToggleShading),
    Toggle("is hiddenlines on : ", kToggleHLines),
    Toggle("is grids on : ", kToggleGrids),
    Toggle("is cube on : ", kToggleInfo),
    Int("Set Default StartUp Window Size : ", &SettingsRecord::StartupWindowSize),
    Int("Set Default StartUp Window Theme : ", &SettingsRecord::StartupTheme),
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Matches the key text at the start of the line, a blank of the key matching
// any run of white space (none included). Returns the position after the key
// or npos.
std::size_t MatchKey(const std::string& line, const char* key) {
  std::size_t pos = 0;
  for (const char* k = key; *k; ++k) {
    if (*k == ' ') {
      while (pos < line.size() && IsSpace(line[pos])) ++pos;
    } else {
      if (pos >= line.size() || line[pos] != *k) return std::string::npos;
      ++pos;
    }
  }
  return pos;
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// One float conversion as a "%f" of the C library would read it (leading
// white space skipped), in the C locale whatever the process locale is.
bool ReadFloat(const std::string& line, std::size_t& pos, float& out) {
  if (pos >= line.size()) return false;
  const char* start = line.c_str() + pos;
  char* end = nullptr;
  const float v = strtof_l(start, &end, CLocale());
  if (end == start) return false;
  pos += static_cast<std::size_t>(end - start);
  out = v;
  return true;
}

bool InRange(float v, float min, float max) { return std::isfinite(v) && v >= min && v <= max; }

bool ToggleIsOn(int index) {
  const SettingsHooks& hooks = GetSettingsHooks();
  if (hooks.toggle_state) return hooks.toggle_state(index);
  return SettingsToggleStates[static_cast<std::size_t>(index)] != 0;
}

void SetToggle(int index, bool on) {
  SettingsToggleStates[static_cast<std::size_t>(index)] = on ? 1 : 0;
  HookSetToggle(index, on);
  // A stored Animate of 1 also starts the scene animation.
  if (index == kToggleAnimate && on && GetSettingsHooks().start_animation)
    GetSettingsHooks().start_animation();
}

void ApplyBottomColor() {
  if (GetSettingsHooks().set_widgets_background_color)
    GetSettingsHooks().set_widgets_background_color(Settings.BackgroundBottom[0],
                                                    Settings.BackgroundBottom[1],
                                                    Settings.BackgroundBottom[2]);
}

bool ValidInt(const SettingsKey& key, double v) {
  if (key.integer == &SettingsRecord::StartupTheme) return v >= 0 && v <= 3;
  return (v >= 0 && v <= 19) || v == kNoStartupWindowSize;
}

// Applies the value part of a line whose key matched; a value that does not
// parse or is out of range gives the key's default.
void ApplyKey(const SettingsKey& key, const std::string& line, std::size_t pos) {
  static const SettingsRecord defaults;
  switch (key.kind) {
    case KeyKind::Float: {
      float v = 0.0f;
      const bool ok = ReadFloat(line, pos, v) && InRange(v, key.min, key.max);
      Settings.*key.value = ok ? v : defaults.*key.value;
      break;
    }
    case KeyKind::Color: {
      float c[3] = {0.0f, 0.0f, 0.0f};
      bool ok = true;
      // The blanks between the numbers need no matching of their own: each
      // conversion skips the white space before it.
      for (int i = 0; i < 3 && ok; ++i)
        ok = ReadFloat(line, pos, c[i]) && InRange(c[i], key.min, key.max);
      for (int i = 0; i < 3; ++i) (Settings.*key.color)[i] = ok ? c[i] : (defaults.*key.color)[i];
      if (key.color == &SettingsRecord::BackgroundBottom) ApplyBottomColor();
      break;
    }
    case KeyKind::Toggle: {
      // Truncated toward zero: 0.9 is off, 2 is on.
      float v = 0.0f;
      const bool ok = ReadFloat(line, pos, v) && std::isfinite(v);
      SetToggle(key.toggle, ok ? std::trunc(v) != 0.0f
                               : kInitialToggleStates[static_cast<std::size_t>(key.toggle)] != 0);
      break;
    }
    case KeyKind::Int: {
      float v = 0.0f;
      double t = 0.0;
      const bool ok = ReadFloat(line, pos, v) && std::isfinite(v) &&
                      ValidInt(key, t = std::trunc(static_cast<double>(v)));
      Settings.*key.integer = ok ? static_cast<int32_t>(t) : defaults.*key.integer;
      break;
    }
  }
}

void AppendNumber(std::string& out, float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                               std::chars_format::general, 5);
  out.append(buf, r.ptr);
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void SetUpFolders() {
  ApplicationFolder = platform::ApplicationFolder();
  UserDataFolder = platform::UserDataFolder();
}

std::string SettingsFilePath() { return UserDataFolder + kSettingsFileName; }

bool ReadSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    for (const SettingsKey& key : kKeys) {
      const std::size_t pos = MatchKey(line, key.text);
      if (pos == std::string::npos) continue;
      ApplyKey(key, line, pos);
      break;
    }
  }
  return true;
}

std::string SettingsFileText() {
  std::string out;
  for (const std::string& entry : RecentFiles) {
    // A line end inside a name cannot be stored in a line of its own; such an
    // entry is written empty rather than split into lines that would be
    // misread as further entries or settings.
    if (entry.find_first_of("\r\n") == std::string::npos) out += entry;
    out += "\r\n";
  }
  for (const SettingsKey& key : kKeys) {
    out += key.text;
    switch (key.kind) {
      case KeyKind::Float:
        AppendNumber(out, Settings.*key.value);
        break;
      case KeyKind::Color:
        for (int i = 0; i < 3; ++i) {
          if (i) out += ' ';
          AppendNumber(out, (Settings.*key.color)[i]);
        }
        break;
      case KeyKind::Toggle:
        out += ToggleIsOn(key.toggle) ? '1' : '0';
        break;
      case KeyKind::Int:
        out += std::to_string(Settings.*key.integer);
        break;
    }
    out += "\r\n";
  }
  return out;
}

bool WriteSettingsFile(const std::string& path) {
  const std::string text = SettingsFileText();
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

void WriteSettings() {
  if (UserDataFolder.empty()) return;
  WriteSettingsFile(SettingsFilePath());
}
