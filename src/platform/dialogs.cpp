/*
 * Routes every message, question, prompt, file and colour request through one process-wide
 * DialogService pointer, with a console service printing to stderr as the fallback.
 * InstallDialogService swaps the pointer and returns the old one. Dialogs() chooses between the
 * installed service and the fallback at each call, so an install takes effect on the next box. The
 * free helpers only fix the icon or the with_cancel flag before delegating.
 */
#include "platform/dialogs.h"

#include <cstdio>

namespace platform {
namespace {

class ConsoleDialogService final : public DialogService {
 public:
  void Message(BoxIcon, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
  // The question is printed with its answer appended and always resolves to No, so a command run
  // without an installed service takes its declining path.
  Answer Ask(BoxIcon, const std::string& title, const std::string& text, bool) override {
    std::fprintf(stderr, "[%s] %s -> No\n", title.c_str(), text.c_str());
    return Answer::No;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const FileRequest&) override { return {}; }
};

ConsoleDialogService console_service;
// Not owned: the caller keeps the service alive until it is replaced or reset with nullptr.
DialogService* installed = nullptr;

}  // namespace

DialogService* InstallDialogService(DialogService* service) {
  DialogService* previous = installed;
  installed = service;
  return previous;
}

DialogService& Dialogs() { return installed ? *installed : console_service; }

void ShowMessage(BoxIcon icon, const std::string& title, const std::string& text) {
  Dialogs().Message(icon, title, text);
}

std::string WriteFailureText(const std::string& path) {
  return "Ops! this file could not be written:\n" + path +
         "\n\nMake sure its folder exists and can be written to.";
}

bool AskYesNo(const std::string& title, const std::string& text) {
  return Dialogs().Ask(BoxIcon::Question, title, text, false) == Answer::Yes;
}

Answer AskYesNoCancel(const std::string& title, const std::string& text) {
  return Dialogs().Ask(BoxIcon::Question, title, text, true);
}

std::optional<std::string> PromptText(const std::string& title, const std::string& text,
                                      const std::string& default_value) {
  return Dialogs().Prompt(title, text, default_value);
}

std::string ChooseFile(const FileRequest& request) {
  std::vector<std::string> paths = Dialogs().ChooseFiles(request);
  // Only the first path is kept; an empty vector, as on cancel, gives an empty string.
  return paths.empty() ? std::string() : paths.front();
}

std::optional<ChosenColor> ChooseColor(const ColorRequest& request) {
  return Dialogs().ChooseColor(request);
}

}  // namespace platform
