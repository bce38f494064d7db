#pragma once
// A dialog service for tests: records every box exactly (kind, icon, title,
// text) and answers questions, prompts and file choosers from queues. Install
// it for the lifetime of a test with ScopedScriptedDialogs.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace testing_support {

struct RecordedBox {
  enum Kind { Message, Question, Prompt, FileChooser, ColorChooser } kind;
  platform::BoxIcon icon = platform::BoxIcon::None;
  std::string title;
  std::string text;  // for file choosers: the filter
  bool with_cancel = false;
  std::string default_value;
  platform::FileRequest request;
  platform::ColorRequest color_request;
};

class ScriptedDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon icon, const std::string& title, const std::string& text) override;
  platform::Answer Ask(platform::BoxIcon icon, const std::string& title, const std::string& text,
                       bool with_cancel) override;
  std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                    const std::string& default_value) override;
  std::vector<std::string> ChooseFiles(const platform::FileRequest& request) override;
  std::optional<platform::ChosenColor> ChooseColor(const platform::ColorRequest& request) override;

  // Answers, consumed in order. An empty queue answers No / cancels, and the
  // box is counted in unanswered.
  std::deque<platform::Answer> answers;
  std::deque<std::optional<std::string>> prompt_answers;
  std::deque<std::vector<std::string>> file_answers;
  // nullopt cancels the chooser.
  std::deque<std::optional<platform::ChosenColor>> color_answers;
  // The filter entry (0-based) the "user" ends each file chooser on, in
  // order; an empty queue leaves the request's chosen_filter_index alone.
  std::deque<int> filter_answers;

  std::vector<RecordedBox> boxes;
  int unanswered = 0;
  // Also print every box to stderr as "[title] text" (for death tests).
  bool echo_to_stderr = false;

  // The messages only, as "title|text", in order.
  std::vector<std::string> MessageLog() const;
  void Clear();
};

class ScopedScriptedDialogs {
 public:
  ScopedScriptedDialogs();
  ~ScopedScriptedDialogs();
  ScriptedDialogs* operator->() { return &dialogs_; }
  ScriptedDialogs& operator*() { return dialogs_; }

 private:
  ScriptedDialogs dialogs_;
  platform::DialogService* previous_;
};

}  // namespace testing_support
