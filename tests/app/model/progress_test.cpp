/*
 * Checks that progress reaches an installed sink only at coarse steps. A recording sink collects
 * each Begin, label and End, and the sink that was installed before is put back at the end.
 */
#include "app/model/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
  // 2000 of 3000 is 66.7 per cent, which appears as 67.
  EXPECT_EQ(ProgressLastPercentage(), 67);
  ProgressEnd();
  InstallProgressSink(previous);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "25%", "50%", "75%", "end", "begin",
                                                   "67%", "end"}));
}

}  // namespace
