/*
 * Fakes the dialog service for tests. Each call appends a RecordedBox to boxes and takes the front
 * of its own answer queue. An empty queue gives a fallback (No or Cancel, nullopt, no files) and
 * adds one to unanswered. ScopedScriptedDialogs installs its instance on construction and puts the
 * previous service back on destruction, so scopes must nest.
 */
#include "support/scripted_dialogs.h"

#include <cstdio>

namespace testing_support {

void ScriptedDialogs::Message(platform::BoxIcon icon, const std::string& title,
                              const std::string& text) {
  RecordedBox b;
  b.kind = RecordedBox::Message;
  b.icon = icon;
  b.title = title;
  b.text = text;
  boxes.push_back(b);
  if (echo_to_stderr) {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
  }
}

platform::Answer ScriptedDialogs::Ask(platform::BoxIcon icon, const std::string& title,
                                      const std::string& text, bool with_cancel) {
  RecordedBox b;
  b.kind = RecordedBox::Question;
  b.icon = icon;
  b.title = title;
  b.text = text;
  b.with_cancel = with_cancel;
  boxes.push_back(b);
  if (echo_to_stderr) std::fprintf(stderr, "[%s] %s ?\n", title.c_str(), text.c_str());
  // Fallback example: two queued answers and three Ask calls, so the third returns No (Cancel if
  // with_cancel) and unanswered becomes 1.
  if (answers.empty()) {
    ++unanswered;
    return with_cancel ? platform::Answer::Cancel : platform::Answer::No;
  }
  platform::Answer a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedDialogs::Prompt(const std::string& title,
                                                   const std::string& text,
                                                   const std::string& default_value) {
  RecordedBox b;
  b.kind = RecordedBox::Prompt;
  b.title = title;
  b.text = text;
  b.default_value = default_value;
  boxes.push_back(b);
  // A queued nullopt is returned as a cancel without counting; only an empty queue counts. Prompt
  // never echoes to stderr.
  if (prompt_answers.empty()) {
    ++unanswered;
    return std::nullopt;
  }
  auto a = prompt_answers.front();
  prompt_answers.pop_front();
  return a;
}

std::vector<std::string> ScriptedDialogs::ChooseFiles(const platform::FileRequest& request) {
  RecordedBox b;
  b.kind = RecordedBox::FileChooser;
  b.title = request.title;
  b.text = request.filter;
  b.request = request;
  boxes.push_back(b);
  // The filter queue is consumed on every chooser call, even when chosen_filter_index is null or
  // no file answer is queued.
  if (!filter_answers.empty()) {
    if (request.chosen_filter_index) *request.chosen_filter_index = filter_answers.front();
    filter_answers.pop_front();
  }
  if (file_answers.empty()) {
    ++unanswered;
    return {};
  }
  auto a = file_answers.front();
  file_answers.pop_front();
  return a;
}

std::optional<platform::ChosenColor> ScriptedDialogs::ChooseColor(
    const platform::ColorRequest& request) {
  RecordedBox b;
  b.kind = RecordedBox::ColorChooser;
  b.title = request.title;
  b.color_request = request;
  boxes.push_back(b);
  if (color_answers.empty()) {
    ++unanswered;
    return std::nullopt;
  }
  auto a = color_answers.front();
  color_answers.pop_front();
  return a;
}

// Message("A","x"), Ask(...), then Message("B","y") gives {"A|x", "B|y"}.
std::vector<std::string> ScriptedDialogs::MessageLog() const {
  std::vector<std::string> out;
  for (const auto& b : boxes)
    if (b.kind == RecordedBox::Message) out.push_back(b.title + "|" + b.text);
  return out;
}

// echo_to_stderr is kept.
void ScriptedDialogs::Clear() {
  boxes.clear();
  answers.clear();
  prompt_answers.clear();
  file_answers.clear();
  color_answers.clear();
  filter_answers.clear();
  unanswered = 0;
}

// previous_ is what InstallDialogService returns; the destructor reinstalls it.
ScopedScriptedDialogs::ScopedScriptedDialogs()
    : previous_(platform::InstallDialogService(&dialogs_)) {}

ScopedScriptedDialogs::~ScopedScriptedDialogs() { platform::InstallDialogService(previous_); }

}  // namespace testing_support
