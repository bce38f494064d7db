#include "model/progress.h"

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
  int step = n > 10000.0f ? static_cast<int>(n / 4.0f) : 2000;
  if (step <= 0 || i % step != 0) return;
  float fraction = static_cast<float>(i) / n;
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
