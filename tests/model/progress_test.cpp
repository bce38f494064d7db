/*
 * Checks that progress reporting forwards begin, end and a few coarse percentage labels to an
 * installed sink, and that named commands can be registered, found, run, replaced and cleared.
 * Both tests swap in a recording sink and put the previous one back afterwards.
 */
#include "model/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns each sink call into one string so a test can compare the whole call sequence at once; the
// fraction given to Show is not recorded.
struct RecordingSink : ProgressSink {
  std::vector<std::string> events;
  void Begin() override { events.push_back("begin"); }
  void Show(float, const std::string& label) override { events.push_back(label); }
  void End() override { events.push_back("end"); }
};

TEST(Progress, ShowsCoarseSteps) {
  RecordingSink sink;
  ProgressSink* previous = InstallProgressSink(&sink);
  ProgressBegin();
  for (int i = 0; i < 20000; ++i) ProgressUpdate(i, 20000);  // step 5000
  ProgressEnd();
  ProgressBegin();
  for (int i = 0; i < 3000; ++i) ProgressUpdate(i, 3000);  // step 2000
  // 2000 of 3000 is 66.67 percent, reported as 67.
  EXPECT_EQ(ProgressLastPercentage(), 67);
  ProgressEnd();
  InstallProgressSink(previous);
  // Neither run lists a 0% label, and neither lists a 100% label, although both loops start at
  // step 0.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "25%", "50%", "75%", "end", "begin",
                                                   "67%", "end"}));
}

// Totals of 0 or less (a reader's count minus a margin, for a small file)
// show nothing: their fraction is not a number. Steps past the total show
// the bar full.
TEST(Progress, TotalsWithoutAFractionShowNothing) {
  RecordingSink sink;
  ProgressSink* previous = InstallProgressSink(&sink);
  ProgressBegin();
  // Totals of 0 and -3 add no event and leave the last percentage at 0.
  ProgressUpdate(0, 0.0f);
  ProgressUpdate(0, -3.0f);
  EXPECT_EQ(ProgressLastPercentage(), 0);
  // 2000 steps of a total of 1 is clamped to 100 percent.
  ProgressUpdate(2000, 1.0f);
  EXPECT_EQ(ProgressLastPercentage(), 100);
  InstallProgressSink(previous);
  // No "end" appears because ProgressEnd is never called in this test.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "100%"}));
}

}  // namespace

#include "model/command_registry.h"

namespace {

TEST(CommandRegistry, FindsRunsAndReplacesByName) {
  int runs = 0;
  EXPECT_FALSE(RunCommand("TestCommandThatDoesNotExist"));
  RegisterCommand("TestCommand", [&] { runs += 1; });
  EXPECT_NE(FindCommand("TestCommand"), nullptr);
  EXPECT_TRUE(RunCommand("TestCommand"));
  RegisterCommand("TestCommand", [&] { runs += 10; });
  RunCommand("TestCommand");
  // 1 from the first command plus 10 from its replacement shows that the second registration
  // replaced the first instead of being added beside it.
  EXPECT_EQ(runs, 11);
  RegisterCommand("TestCommand", nullptr);
  EXPECT_EQ(FindCommand("TestCommand"), nullptr) << "an empty command counts as absent";
}

}  // namespace
