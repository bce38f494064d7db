/*
 * Builds and saves the phase-shifting fringe patterns kept in the shared FringePatternSet. The
 * fringe type picks the step count and the direction. Each step's slot gets a float image of one
 * sinusoid at that step's shift. Saving stretches each pattern to 8 bits and writes it under a
 * numbered name, and it needs GenerateFringePatterns to have filled the first three slots.
 */
#include "scanning/fringe_patterns.h"

#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_images.h"
#include "scanning/state.h"

namespace {

// 2 pi rounded to single precision, as the profile increment uses it.
constexpr double kTwoPiSingle = 6.2831854820251465;
// 2 pi / 3 rounded to single precision (the 3-step shifts).
constexpr double kTwoThirdsPiSingle = 2.094395160675049;

}  // namespace

// Types 1-4 and 5-8 each map to 3, 4, 5 and 7 steps; any other type gives 0.
int FringeStepCount(int fringe_type) {
  switch (fringe_type) {
    case 1:
    case 5:
      return 3;
    case 2:
    case 6:
      return 4;
    case 3:
    case 7:
      return 5;
    case 4:
    case 8:
      return 7;
    default:
      return 0;
  }
}

double FringePhaseShift(int steps, int slot) {
  const bool known = steps == 3 || steps == 4 || steps == 5 || steps == 7;
  // Each table holds one shift per step and no more.
  if (known) CV_Assert(slot >= 0 && slot < steps);
  // Slots are checked only for the four known step counts; any other count returns a shift of 0
  // for every slot.
  switch (steps) {
    case 3: {
      static const double shifts[] = {-kTwoThirdsPiSingle, 0.0, kTwoThirdsPiSingle};
      return shifts[slot];
    }
    case 4: {
      static const double shifts[] = {0.0, M_PI / 2, M_PI, 3 * M_PI / 2};
      return shifts[slot];
    }
    case 5: {
      static const double shifts[] = {-M_PI, -M_PI / 2, 0.0, M_PI / 2, M_PI};
      return shifts[slot];
    }
    case 7: {
      // The shifts are a quarter period apart, from -pi up to 2 pi.
      static const double shifts[] = {-M_PI, -M_PI / 2,    0.0,     M_PI / 2,
                                      M_PI,  3 * M_PI / 2, 2 * M_PI};
      return shifts[slot];
    }
    default:
      return 0.0;
  }
}

void CreateFringeImages(int count, int width, int height) {
  // Counts above kSlots are capped, and any images already in these slots are replaced.
  for (int k = 0; k < count && k < FringePatternSetState::kSlots; ++k)
    FringePatternSet.Slots[k] = cv::Mat(height, width, CV_32FC1);
}

void CreateVirtualPatternImages(int width, int height) {
  for (int k = 0; k < 4; ++k) FringePatternSet.Slots[k] = cv::Mat(height, width, CV_8UC1);
}

void ReleaseFringeImages() {
  for (cv::Mat& slot : FringePatternSet.Slots) slot.release();
}

void ReleaseAllFringeImages() { ReleaseFringeImages(); }

bool FringeSlotPresent(int slot) {
  if (slot < 0 || slot >= FringePatternSetState::kSlots) return false;
  const cv::Mat& m = FringePatternSet.Slots[slot];
  return !m.empty() && m.data != nullptr;
}

int GenerateSinusoidalPattern(cv::Mat& image, bool vertical, int pitch, int width, int height,
                              double shift, double average, double modulation) {
  CV_Assert(image.type() == CV_32FC1 && image.cols == width && image.rows == height);
  // A pitch below 1 or an empty size leaves the image untouched; the result is 0 either way.
  if (pitch < 1 || width <= 0 || height <= 0) return 0;

  // One period. The angle is held in single precision and advanced by the
  // single-precision 2 pi over pitch, so the samples match the projector's.
  std::vector<float> period(static_cast<size_t>(pitch));
  // A pitch of 4 gives steps of about pi/2, so the period samples the shift plus 0, pi/2, pi and
  // 3pi/2.
  const double increment = kTwoPiSingle / pitch;
  float theta = 0.0f;
  for (int i = 0; i < pitch; ++i) {
    period[i] = static_cast<float>(average + modulation * std::cos(shift + theta));
    theta = static_cast<float>(theta + increment);
  }

  if (vertical) {
    float* first = image.ptr<float>(0);
    // x % pitch repeats the period: width 10 with pitch 4 uses samples 0,1,2,3,0,1,2,3,0,1.
    for (int x = 0; x < width; ++x) first[x] = period[x % pitch];
    for (int y = 1; y < height; ++y)
      std::memcpy(image.ptr<float>(y), first, sizeof(float) * static_cast<size_t>(width));
  } else {
    for (int y = 0; y < height; ++y) {
      float* row = image.ptr<float>(y);
      const float v = period[y % pitch];
      for (int x = 0; x < width; ++x) row[x] = v;
    }
  }
  return 0;
}

void GenerateFringePatterns(int pitch, double average, double modulation, int width, int height) {
  if (pitch <= 0) return;
  ReleaseAllFringeImages();
  const int steps = FringeStepCount(FringePatternSet.FringeType);
  if (steps == 0) return;
  const bool vertical = FringePatternSet.FringeType <= 4;
  CreateFringeImages(steps, width, height);
  for (int k = 0; k < steps; ++k)
    GenerateSinusoidalPattern(FringePatternSet.Slots[k], vertical, pitch, width, height,
                              FringePhaseShift(steps, k), average, modulation);
  platform::ShowInformation(
      "Done", std::to_string(steps) + "-Step sinusoidal patterns has been generated successfully!");
  // Pitch, size and the generated flag are recorded only after every step's image is filled.
  FringePatternSet.Pitch = pitch;
  FringePatternSet.Width = width;
  FringePatternSet.Height = height;
  FringePatternSet.PatternsGenerated = 1;
}

void SaveFringePatternsCallback() {
  // The first three slots are required; higher slots are saved only when present.
  if (!FringeSlotPresent(0) || !FringeSlotPresent(1) || !FringeSlotPresent(2)) {
    platform::ShowError("Error", "Ops! Sinusoidal Patterns are not generated yet!");
    return;
  }
  std::string path, extension;
  if (!ChooseImageSavePath(path, extension)) return;
  std::string failed;
  for (int k = 0; k < FringePatternSetState::kSlots; ++k) {
    if (k > 2 && !FringeSlotPresent(k)) continue;
    // Each pattern stretched on its own; a constant one becomes all 0.
    cv::Mat image8;
    // Each image is stretched by its own range: values 0.2..0.8 map to 0..255, so 0.5 becomes
    // about 128.
    cv::normalize(FringePatternSet.Slots[k], image8, 0, 255, cv::NORM_MINMAX, CV_8U);
    double low = 0, high = 0;
    cv::minMaxLoc(FringePatternSet.Slots[k], &low, &high);
    if (!(high > low)) image8.setTo(0);
    // The name is the path, "_100000", the slot number and the extension; slot 2 with ".png" gives
    // path_1000002.png.
    const std::string name = path + "_100000" + std::to_string(k) + extension;
    // A failed write is noted and the remaining slots are still written, so one error message
    // lists every failed name.
    if (!WritePhaseImageFile(name, image8)) failed += "\n" + name;
  }
  if (!failed.empty()) {
    platform::ShowError("Error", "Ops! these images could not be written:" + failed);
    return;
  }
  platform::ShowInformation("Done", "Sinusoidal Patterns have been saved at " + path);
}
