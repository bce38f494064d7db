#pragma once
// The shared progress bar of long operations. The model layer decides what the
// bar shows; the GUI installs a sink that draws it.
#include <cstdint>
#include <string>

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Lighting and 2D texturing off, label "Waiting...", value 0, white label.
  virtual void Begin() = 0;
  // A new fraction (0..1) and its label ("25%"); the sink repaints the bar.
  virtual void Show(float fraction, const std::string& label) = 0;
  // Bar full, empty label, white label.
  virtual void End() = 0;
};

// Installs the sink (not owned); nullptr removes it. Returns the previous one.
ProgressSink* InstallProgressSink(ProgressSink* sink);

void ProgressBegin();
// Shows i / n at coarse steps: step = int(n / 4) when n > 10000, else 2000;
// nothing unless i is a multiple of the step or the rounded percentage is new.
void ProgressUpdate(int i, float n);
void ProgressEnd();

// The last percentage shown (0 after ProgressBegin).
int ProgressLastPercentage();

// Calls ProgressUpdate(i, total) for exactly those i at which the progress
// bar can change (multiples of its step), so that the per-element loops pay
// one comparison instead of a division.
class ProgressTicker {
 public:
  explicit ProgressTicker(float total);
  void Tick(int64_t i) {
    if (i >= next_) Advance(i);
  }

 private:
  void Advance(int64_t i);
  float total_;
  int64_t step_;
  int64_t next_ = 0;
};
