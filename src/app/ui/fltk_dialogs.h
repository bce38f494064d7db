#pragma once
// The FLTK implementation of the dialog seam: fl_message-style boxes with the
// system's titles, fl_choice questions, fl_input prompts, the native file
// chooser and the colour chooser.
#include "platform/dialogs.h"

class FltkDialogService final : public platform::DialogService {
 public:
  void Message(platform::BoxIcon icon, const std::string& title, const std::string& text) override;
  platform::Answer Ask(platform::BoxIcon icon, const std::string& title, const std::string& text,
                       bool with_cancel) override;
  std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                    const std::string& default_value) override;
  std::vector<std::string> ChooseFiles(const platform::FileRequest& request) override;
  std::optional<platform::ChosenColor> ChooseColor(const platform::ColorRequest& request) override;
};
