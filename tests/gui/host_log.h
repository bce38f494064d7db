#pragma once
// For test hosts (the real program with additions): lines appended to the
// file an environment variable names, and a dialog service that writes
// every box there as "title|text" before the program's own dialogs show it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
