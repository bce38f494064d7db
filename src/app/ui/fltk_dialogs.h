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

// The filter as the toolkit's chooser is handed it. Both of its back ends
// show an entry as its name followed by "(pattern)" and read the pattern
// back from the first '(' of that text: a name that lists its patterns
// itself loses the list ("Stanford Polygon Format (*.ply)" would show the
// pattern twice and match nothing), and its other parentheses become
// brackets ("Stereolithography [ascii and binary] (*.stl)").
std::string ToolkitChooserFilter(const std::string& filter);
