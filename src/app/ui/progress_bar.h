#pragma once
// The progress bar of the main window as the model layer's progress sink.
#include "model/progress.h"

class Fl_Progress;

class FltkProgressSink final : public ProgressSink {
 public:
  void Begin() override;
  // Repaints the bar alone: no events are handled in the middle of a long
  // operation, so no menu command, drop, hand-over, idle pass or frame of the
  // view can run while the operation has the model half changed.
  void Show(float fraction, const std::string& label) override;
  void End() override;
};

// Installs the sink for ProgressBar (once, at start-up).
void InstallProgressBarSink();
