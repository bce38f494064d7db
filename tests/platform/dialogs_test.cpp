/*
 * Checks the platform dialog calls against a scripted service that records every box and hands out
 * queued answers in order. With no service installed, questions are answered No and choosers
 * return an empty path.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include "support/scripted_dialogs.h"

namespace {

using platform::Answer;

TEST(Dialogs, ScriptedServiceRecordsBoxesAndAnswersInOrder) {
  // Installs the scripted service for the length of this test.
  testing_support::ScopedScriptedDialogs dialogs;
  dialogs->answers = {Answer::Yes, Answer::Cancel};
  dialogs->prompt_answers = {std::string("12")};
  dialogs->file_answers = {{"/tmp/a.ply", "/tmp/b.ply"}};

  platform::ShowError("Error", "File data doesn't match or incompatible.");
  EXPECT_TRUE(platform::AskYesNo("Question", "Load shaders?"));
  EXPECT_EQ(platform::AskYesNoCancel("Wallpaper", "Stretch?"), Answer::Cancel);
  EXPECT_EQ(platform::PromptText("Input", "Iterations:", "5"), std::optional<std::string>("12"));
  platform::FileRequest req;
  req.title = "Open";
  req.filter = "PLY\t*.ply";
  // Only the first path of the queued pick is returned.
  EXPECT_EQ(platform::ChooseFile(req), "/tmp/a.ply");
  // Queues empty: No, cancel, nothing chosen.
  EXPECT_FALSE(platform::AskYesNo("Question", "Again?"));
  EXPECT_EQ(platform::PromptText("Input", "x", ""), std::nullopt);
  EXPECT_EQ(platform::ChooseFile(req), "");

  // Eight boxes were recorded: error, yes/no, yes/no/cancel, prompt, chooser, then yes/no, prompt
  // and chooser again. The last three found their queues empty, which gives the count of 3
  // unanswered.
  ASSERT_EQ(dialogs->boxes.size(), 8u);
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Error);
  EXPECT_EQ(dialogs->boxes[3].default_value, "5");
  EXPECT_EQ(dialogs->boxes[4].text, "PLY\t*.ply");
  EXPECT_EQ(dialogs->unanswered, 3);
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|File data doesn't match or incompatible."});
}

TEST(Dialogs, WithoutServiceQuestionsAreAnsweredNo) {
  // Installing nullptr returns the service that was active, which is restored at the end.
  platform::DialogService* previous = platform::InstallDialogService(nullptr);
  EXPECT_FALSE(platform::AskYesNo("Q", "?"));
  EXPECT_EQ(platform::AskYesNoCancel("Q", "?"), Answer::No);
  EXPECT_EQ(platform::ChooseFile({}), "");
  platform::InstallDialogService(previous);
}

}  // namespace
