#pragma once
// Real-time scanning's headless side: the capture slots that the camera
// thread fills in step with the projector's patterns (CaptureImageSet), the
// frame schedule of the two per-frame hooks, the processing of a completed
// set into the live scan, the reference-plane set, and the "Run Scan" and
// alignment values. The pattern window and the camera glue live in
// scanning/ui/pattern_window.
//
// Threads: SwitchPatternFrame and GrabPatternFrame run on the capture thread;
// everything else on the GUI thread. The thread fills one set of slots while
// the GUI thread processes the other: a completed set is swapped into a
// hand-off under a lock and the GUI takes it from there, so neither side ever
// reads images the other writes.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

struct CaptureImageSetState {
  // The set the capture thread fills: N one-channel 8-bit slots and the BGR
  // texture, all of the capture size. Only the capture thread touches them
  // while the camera runs.
  std::vector<cv::Mat> CaptureSlots;
  cv::Mat CaptureTexture;
  // Exactly one is 1 while a pattern set is loaded (its step count).
  std::atomic<int> Step3{0}, Step4{0}, Step5{0}, Step7{0};
  std::atomic<int> PatternDelay{20};  // frames between pattern changes
  std::atomic<int> RtScanning{0};     // the thread switches patterns and fills slots
  std::atomic<int> SaveNextSet{0};    // the next processed set is written to disk
};
extern CaptureImageSetState CaptureImageSet;

// The step count the flags name (tested 3, 4, 5, 7), 0 when none is set.
int CaptureStepCount();
// Sets the flag of `steps` and clears the others (0 clears all).
void SetCaptureStepCount(int steps);

// "Align Patches" and its options, read by the patch registration.
extern int AlignPatchesOn;
extern int OptimizedAlign;
extern float PatchRadius;
extern float PatchIterations;

// What the GUI installs; tests install their own.
struct RtCaptureHookSet {
  // Capture thread: the pattern window is to show pattern k (0..N-1), or
  // nothing for -1. Must not block.
  std::function<void(int pattern)> show_pattern;
  // What the window shows now (-1 blank), once the change has reached the
  // screen; null when nothing reports it (then the schedule never waits).
  std::function<int()> pattern_on_show;
  // Capture thread: ProcessCapturedSet is to run on the GUI thread (false
  // when the post failed).
  std::function<bool()> post_processing;
  // The camera module's region of interest (the capture size).
  std::function<void(int& width, int& height)> capture_size;
  // The scan-patches store (set while "Multi-Patches" exists): the panel's
  // "Multi-Patches" state, and the store itself.
  std::function<bool()> multi_patches_on;
  std::function<void()> store_patch;
  // "With Ref" of the scanning module is on.
  std::function<bool()> with_reference_on;
};
extern RtCaptureHookSet RtCaptureHooks;

// What frame c of a set does with N steps and delay D. pattern: the pattern
// to show (0..N-1), -1 to blank the window, kNoSwitch to leave it. grab: the
// slot the grey frame goes into (0..N-1), kTexture for the colour frame,
// kNoGrab for none. complete: the set is complete after this frame.
struct PatternFrameStep {
  static constexpr int kNoSwitch = -2;
  static constexpr int kTexture = -1;
  static constexpr int kNoGrab = -2;
  int pattern = kNoSwitch;
  int grab = kNoGrab;
  bool complete = false;
};
PatternFrameStep PatternScheduleAt(int c, int steps, int delay);

// The capture thread's hooks. SwitchPatternFrame changes the pattern on show
// (through RtCaptureHooks.show_pattern); GrabPatternFrame copies the frames
// (colour BGR, grey one channel, rows already reversed by the caller) into
// the slots, hands a completed set to the GUI and advances the counter. Both
// do nothing (the counter stands) while RtScanning is 0 or no step count is
// set. At a switching frame whose pattern the window does not show yet (the
// GUI thread is busy) the counter stands too, and nothing is grabbed again,
// so that no slot is taken from a frame of another pattern.
void SwitchPatternFrame(int counter);
void GrabPatternFrame(int* counter, const cv::Mat& color, const cv::Mat& gray);

// The slots (N from the flags; nothing without one) and the texture made
// anew at width x height and zeroed, the hand-off emptied, and the
// PhaseMapSet's object maps and wrapped copy made at that size.
void AllocateCaptureImages(int width, int height);
// Releases the slots, the texture and the hand-off (only while a step count
// is set).
void ReleaseCaptureImages();

// GUI thread: takes the newest completed set and, while ReferenceMode or
// ReferenceFreeMode is on, wraps, unwraps and converts it into the live scan
// (and the model unless in multi-patch mode), runs the live mesh while
// ScanningActive and ScanPointUpdate are set, saves it when asked, and offers
// it to the patch store. Returns false when there was no set to process.
bool ProcessCapturedSet();
// The number of sets taken for processing since the start.
int ProcessedSetCount();
// What the loop has done since the start, for measuring it: the frames the
// schedule ran through (GrabPatternFrame calls while scanning), those that
// stood at a switching frame because the window did not show the pattern
// yet, the sets completed, the completed sets replaced in the hand-off
// before the GUI thread took them (skipped), and the sets processed.
struct RtCaptureCounts {
  long frames = 0, waits = 0, completed = 0, skipped = 0, processed = 0;
};
RtCaptureCounts RtCaptureCounters();

// Writes the slots and then the texture as folder + "stepN_1000000.bmp" ..
// "stepN_100000N.bmp", making the folder when missing; false when one write
// fails.
bool SaveCaptureSet(const std::string& folder, const std::vector<cv::Mat>& slots,
                    const cv::Mat& texture);

// "Save PS Images": the next processed set is written.
void SavePsImagesCallback();
// The panel's "Delay".
void SetPatternDelay(int delay);

// The reference plane's N images (named from the chosen file with the
// counters 1000000..) wrapped and unwrapped into the reference maps. A
// missing image, or images whose size differs from each other or from the
// capture size, change nothing.
void ProcessReferenceFiles(float ratio, float range, int steps);
void ProcessReferenceFileSet(float ratio, float range, int steps,
                             const std::vector<std::string>& names);

// The scanner's image size and ROI offset as the camera's last start set
// them, and the size it last rendered at (40000 x 40000 until a start).
extern int ScanImageSize[2];
extern int ScanRoiOffset[2];
extern int ScanRenderSize[2];
extern const char* const kResolutionChangedText;
// A camera start with the ROI (x, y, width, height): the offset and size are
// stored; a ROI wider or higher than the last rendering size clears the
// rendering flags (the live update stops until rendering starts again) and,
// while the offline update runs, says so ("Warning"); the rendering size
// becomes the ROI's.
void PrepareScanImageSize(int x, int y, int width, int height);

// "Run Scan": one more set, of frames taken after the press.
void RunScanCallback();

// Registers the real-time scanner's reset, release and shut-down steps.
void RegisterRtCaptureSteps();

extern const char* const kReferenceResolutionText;
