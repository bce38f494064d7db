#include "model/progress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {
ProgressSink* sink = nullptr;
int last_percentage = 0;
}  // namespace

ProgressSink* InstallProgressSink(ProgressSink* s) {
  ProgressSink* previous = sink;
  sink = s;
  return previous;
}

void ProgressBegin() {
  last_percentage = 0;
  if (sink) sink->Begin();
}

void ProgressUpdate(int i, float n) {
  // A total of 0 or less (a reader's count minus a margin) has no fraction:
  // i / n would be NaN or infinite, and that must never become the
  // percentage's integer.
  if (!(n > 0.0f)) return;
  int step = n > 10000.0f ? static_cast<int>(std::min(n / 4.0f, 2.0e9f)) : 2000;
  if (step <= 0 || i % step != 0) return;
  // A step past the total shows the bar full.
  float fraction = std::clamp(static_cast<float>(i) / n, 0.0f, 1.0f);
  int percentage = static_cast<int>(fraction * 100.0f + 0.5f);
  if (percentage == last_percentage) return;
  last_percentage = percentage;
  if (sink) {
    char label[16];
    std::snprintf(label, sizeof label, "%d%%", percentage);
    sink->Show(fraction, label);
  }
}

void ProgressEnd() {
  if (sink) sink->End();
}

int ProgressLastPercentage() { return last_percentage; }

ProgressTicker::ProgressTicker(float total) : total_(total) {
  // The step of ProgressUpdate.
  step_ = total > 10000.0f ? int64_t(total / 4.0f) : 2000;
  if (step_ <= 0) step_ = INT64_MAX;
}

void ProgressTicker::Advance(int64_t i) {
  if (i % step_ == 0 && i <= INT32_MAX) ProgressUpdate(int(i), total_);
  next_ = (i / step_ + 1) * step_;
}
