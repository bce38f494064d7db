#pragma once
// For test hosts (the real program with additions): lines appended to the
// file an environment variable names, and a dialog service that writes
// every box there as "title|text" before the program's own dialogs show it.
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "platform/dialogs.h"

namespace gui_test {

// Appends the line to the file named by the variable; nothing when unset.
inline void AppendToLog(const char* variable, const std::string& line) {
  const char* path = std::getenv(variable);
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Runs each line of the file the commands variable names once, in order,
// from line `read` on: a registered command, else a word of the host's own;
// logs "run <line>", with " (unknown)" when neither knew it. Hosts call it
// from a repeating timer.
inline void RunNewCommandLines(const char* commands_variable, const char* log_variable,
                               std::size_t& read, bool (*host_line)(const std::string&)) {
  const char* path = std::getenv(commands_variable);
  if (!path) return;
  std::ifstream in(path);
  std::string line;
  for (std::size_t n = 0; std::getline(in, line); ++n) {
    if (n < read || line.empty()) continue;
    read = n + 1;
    AppendToLog(log_variable,
                "run " + line + (RunCommand(line) || host_line(line) ? "" : " (unknown)"));
  }
}

class LoggingDialogs : public platform::DialogService {
 public:
  LoggingDialogs(platform::DialogService* inner, const char* log_variable)
      : inner_(inner), log_variable_(log_variable) {}
  void Message(platform::BoxIcon icon, const std::string& title, const std::string& text) override {
    Log(title + "|" + text);
    inner_->Message(icon, title, text);
  }
  platform::Answer Ask(platform::BoxIcon icon, const std::string& title, const std::string& text,
                       bool with_cancel) override {
    Log(title + "|" + text);
    return inner_->Ask(icon, title, text, with_cancel);
  }
  std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                    const std::string& default_value) override {
    Log(title + "|" + text);
    return inner_->Prompt(title, text, default_value);
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest& request) override {
    Log("chooser|" + request.title);
    return inner_->ChooseFiles(request);
  }

 protected:
  void Log(const std::string& line) { AppendToLog(log_variable_, line); }

 private:
  platform::DialogService* inner_;
  const char* log_variable_;
};

}  // namespace gui_test
