// The offline road: image sets written to disk, read back by the drivers,
// wrapped and unwrapped into the PhaseMapSet, with the drivers' exact boxes.
#include "scanning/offline_processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>
#include <unistd.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "platform/file_choosers.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"
#include "synthetic_fringes.h"

namespace {

namespace fs = std::filesystem;
using scanning_fixtures::SyntheticScene;
using testing_support::ScopedScriptedDialogs;

// The exact box for a set image that cannot be read. "Error|" is the box kind as MessageLog
// records it.
const char* const kMissing =
    "Error|Ops! one of the phase images is missing! \n\nNote: the image sequence should be "
    "_1000000.jpg _1000001.jpg _1000002.jpg _1000003.jpg _1000004.jpg...";

// Clears all four flags, then sets one by index: 0 QualityG, 1 FloodFill, 2 MultiLevel, 3 Linear.
// This is the order of kMethods. Any negative index leaves them all off.
void SetUnwrap(int which) {
  UnwrapAlgorithm = UnwrapAlgorithmFlags{0, 0, 0, 0};
  int* flags[4] = {&UnwrapAlgorithm.QualityG, &UnwrapAlgorithm.FloodFill,
                   &UnwrapAlgorithm.MultiLevel, &UnwrapAlgorithm.Linear};
  if (which >= 0) *flags[which] = 1;
}

class OfflineProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id and test name, so concurrent test processes and tests
    // never share files.
    folder_ = fs::temp_directory_path() /
              ("sorvane_offline_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleasePhaseDisplayCopies();
    ReleaseWrappedReferenceCopy();
    // 40000 is not a scene size here, so a later equality with the scene's width and height shows
    // the processing wrote them.
    PhaseMapSet.Width = PhaseMapSet.Height = 40000;
    SetUnwrap(0);
    // Default setup, gn 0 among it; the GN test changes setup_.gn, and the hook passes it on.
    setup_ = ScanSetupValues{};
    ScanModuleHooks().read_setup = [this](ScanSetupValues& v) {
      v = setup_;
      return true;
    };
  }
  void TearDown() override {
    // The hook captures this, so it is cleared before the fixture is gone.
    ScanModuleHooks().read_setup = nullptr;
    fs::remove_all(folder_);
  }

  // Writes an N-step set (object, texture, optional reference of the plane
  // without the bump) as name_1000000.ext onwards; returns the file names.
  std::vector<std::string> WriteSet(const SyntheticScene& scene, int steps, bool with_reference,
                                    const std::string& name = "scan",
                                    const std::string& ext = ".png") {
    // The set is ordered as the fringe images (0 to steps - 1), then the texture at index steps,
    // then any reference fringes. For 3 steps with reference, names[3] is the texture and names[6]
    // the last reference image.
    std::vector<cv::Mat> images = scanning_fixtures::FringeImages(scene, steps);
    cv::Mat texture(scene.height, scene.width, CV_8UC3);
    // A random texture makes a colour check that passed by chance unlikely.
    cv::randu(texture, 0, 256);
    images.push_back(texture);
    if (with_reference) {
      SyntheticScene plane = scene;
      plane.bump_height = 0;
      for (const cv::Mat& m : scanning_fixtures::FringeImages(plane, steps)) images.push_back(m);
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < images.size(); ++i) {
      names.push_back((folder_ / (name + "_" + std::to_string(1000000 + i) + ext)).string());
      // EXPECT rather than ASSERT, so a failed write is reported and the set is still returned.
      EXPECT_TRUE(cv::imwrite(names.back(), images[i]));
    }
    return names;
  }

  fs::path folder_;
  ScanSetupValues setup_;
  ScopedScriptedDialogs dialogs_;
};

// The distance of a from b + k over the marked pixels, k being their mean
// difference (with fit) or 0: the largest, and the share within tolerance.
struct Score {
  // worst is the largest distance over the marked pixels, and share the fraction within tolerance.
  // compared is the number of marked pixels.
  double worst = 0, share = 0;
  int compared = 0;
};
// The first pass sums a - b over marked pixels to get the mean offset k when fit is set. The
// second pass measures |a - b - k|. For example, with a = b + 2 everywhere, k = 2, worst = 0 and
// share = 1. a is float, b double and marks 8-bit.
Score ScoreAfterConstant(const cv::Mat& a, const cv::Mat& b, const cv::Mat& marks, bool fit,
                         double tolerance = 0.01) {
  double sum = 0;
  Score s;
  for (int r = 0; r < a.rows; ++r)
    for (int c = 0; c < a.cols; ++c)
      if (marks.at<uint8_t>(r, c)) sum += a.at<float>(r, c) - b.at<double>(r, c), ++s.compared;
  // With no marked pixel, k and share stay 0 rather than dividing by zero.
  const double k = fit && s.compared ? sum / s.compared : 0.0;
  int within = 0;
  for (int r = 0; r < a.rows; ++r)
    for (int c = 0; c < a.cols; ++c)
      if (marks.at<uint8_t>(r, c)) {
        const double e = std::fabs(a.at<float>(r, c) - b.at<double>(r, c) - k);
        s.worst = std::max(s.worst, e);
        within += e <= tolerance;
      }
  s.share = s.compared ? double(within) / s.compared : 0.0;
  return s;
}

// The mask of pixels whose state is UnwrappedMark (255 where it is, 0 elsewhere).
cv::Mat Marked() { return PhaseMapSet.UnwrapStateMap == UnwrappedMark; }

// Flip code 0 mirrors the rows. The truth, mask and texture are flipped to match the maps, which
// hold the set upside down.
cv::Mat Flipped(const cv::Mat& m) {
  cv::Mat f;
  cv::flip(m, f, 0);
  return f;
}

// Every step count, method and group: the maps hold the flipped set, the
// unwrapped object phase is the scene's phase up to one constant (none for
// the path methods' difference with reference), with the driver's text.
TEST_F(OfflineProcessingTest, EveryDriverAndMethodRecoversThePhase) {
  // These are the method endings of the done text, in SetUnwrap's index order.
  const char* const kMethods[4] = {"quality guided phase unwrapping algorithms!",
                                   "Flood-fill phase unwrapping algorithms!",
                                   "Multi-level Quality Guided phase unwrapping algorithms!",
                                   "Linear phase unwrapping algorithms!"};
  SyntheticScene scene;
  scene.width = 160;
  scene.height = 120;
  scene.pitch = 20;
  scene.bump_height = 1.5;
  SyntheticScene plane = scene;
  plane.bump_height = 0;
  const cv::Mat truth = Flipped(scanning_fixtures::TruePhase(scene));
  const cv::Mat plane_truth = Flipped(scanning_fixtures::TruePhase(plane));
  const cv::Mat lit = Flipped(scanning_fixtures::LitMask(scene));
  // The phase the bump alone adds, which is the expected object minus reference difference.
  cv::Mat bump_truth = truth - plane_truth;
  // 4 step counts x 2 reference choices x 4 methods gives 32 runs. Each set is written once and
  // processed by all four methods.
  for (int steps : {3, 4, 5, 7})
    for (bool with_reference : {false, true}) {
      const auto names = WriteSet(scene, steps, with_reference, "s" + std::to_string(steps));
      for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE(::testing::Message() << steps << " steps, reference " << with_reference
                                          << ", method " << method);
        SetUnwrap(method);
        dialogs_->Clear();
        ProcessPhaseFileSet(steps, with_reference, names, 0.5f, 0.02f);
        std::string text = "Done|Phase has been wrapped using " + std::to_string(steps) +
                           "-step and unwrapped using " + kMethods[method];
        // Two combinations, 3 steps with reference using methods 2 or 3, have their own wording
        // with "3-step algorithm" and a singular "algorithm".
        if (with_reference && steps == 3 && method == 2)
          text = "Done|Phase has been wrapped using 3-step algorithm and unwrapped using "
                 "Multi-level Quality Guided phase unwrapping algorithm!";
        if (with_reference && steps == 3 && method == 3)
          text = "Done|Phase has been wrapped using 3-step algorithm and unwrapped using Linear "
                 "phase unwrapping algorithm!";
        EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{text});
        ASSERT_EQ(PhaseMapSet.Width, scene.width);
        ASSERT_EQ(PhaseMapSet.Height, scene.height);
        // Only pixels that are both unwrapped and lit in the scene are scored.
        const cv::Mat marks = Marked() & lit;
        Score score;
        const bool least_squares = with_reference && method == 3;
        if (!with_reference) {
          // Without reference the phase is known only up to a constant, so one is fitted, and
          // every compared pixel must lie within 0.01.
          score = ScoreAfterConstant(PhaseMapSet.ObjectPhase, truth, marks, true);
          EXPECT_LT(score.worst, 0.01);
        } else {
          const cv::Mat difference = PhaseMapSet.ObjectPhase - PhaseMapSet.ReferencePhase;
          // A handful of lit border pixels that the object path reaches are
          // not usable in the reference image.
          score = ScoreAfterConstant(difference, bump_truth, marks, least_squares);
          // With reference, 99% of compared pixels must lie within 0.01, which allows for the few
          // border pixels the reference cannot use.
          EXPECT_GT(score.share, 0.99);
        }
        // The least-squares weights cut the steep rim of the lit region away.
        EXPECT_GT(score.compared, cv::countNonZero(lit) * (least_squares ? 7 : 9) / 10);
      }
    }
}

TEST_F(OfflineProcessingTest, ChosenFileNamesTheWholeSetAndTheFourStepListsJpeg) {
  SyntheticScene scene;
  scene.width = 64;
  scene.height = 48;
  const auto names = WriteSet(scene, 4, false);
  // names[2], a middle file, is chosen, and the whole set is found from it.
  dialogs_->file_answers.push_back({names[2]});
  ProcessPhaseFiles4StepCallback();
  // Two boxes: the file chooser and the done message.
  ASSERT_EQ(dialogs_->boxes.size(), 2u);
  EXPECT_EQ(dialogs_->boxes[0].kind, testing_support::RecordedBox::FileChooser);
  EXPECT_NE(dialogs_->boxes[0].request.filter.find("jpeg (*.jpeg)\t*.jpeg"), std::string::npos);
  EXPECT_EQ(IdleScanUpdate, 1);
  EXPECT_EQ(PhaseMapSet.Width, 64);
  // Texture: file 4, flipped, BGR to RGB in 0..1.
  const cv::Mat texture = Flipped(cv::imread(names[4], cv::IMREAD_COLOR));
  // Pixel (5, 7) is checked for the channel swap: red comes from the file's third byte and blue
  // from its first, each divided by 255.
  const cv::Vec3b bgr = texture.at<cv::Vec3b>(5, 7);
  const cv::Vec3f rgb = PhaseMapSet.TextureMap.at<cv::Vec3f>(5, 7);
  EXPECT_NEAR(rgb[0], bgr[2] / 255.0, 1e-5);
  EXPECT_NEAR(rgb[2], bgr[0] / 255.0, 1e-5);

  dialogs_->Clear();
  dialogs_->file_answers.push_back({names[0]});
  ProcessPhaseFiles3StepCallback();
  // The 3-step chooser's filter lists no jpeg, unlike the 4-step one.
  EXPECT_EQ(dialogs_->boxes[0].request.filter.find("jpeg"), std::string::npos);
  EXPECT_EQ(ImageFileTypeList().size(), 11u);
  EXPECT_EQ(ImageFileTypeList(true)[5].description, "jpeg (*.jpeg)");
}

// Bad input: the exact box, and the maps, Width and Height as they were.
TEST_F(OfflineProcessingTest, BadSetsChangeNothing) {
  SyntheticScene scene;
  scene.width = 64;
  scene.height = 48;
  auto names = WriteSet(scene, 3, false);
  ProcessPhaseFileSet(3, false, names, 0.5f, 0.02f);
  // The contents and data pointer from a good run are kept, so each bad set can be shown to
  // neither reallocate nor change them.
  const cv::Mat before = PhaseMapSet.ObjectPhase.clone();
  const uchar* data = PhaseMapSet.ObjectPhase.data;

  struct Case {
    const char* name;
    std::function<void()> spoil;
    bool with_reference;
    std::string box;
  };
  // Every size error ends with the name of the first file that fails.
  const std::string sizes = "Error|Ops! the phase images must all have the same size, at least 2 x 2: ";
  // The cases are: the second fringe image removed; a texture 40 rows high; all four images 1 x
  // 64; and (spoiled in the loop) a reference image 60 wide.
  std::vector<Case> cases = {
      {"missing", [&] { fs::remove(names[2]); }, false, kMissing},
      {"texture smaller",
       [&] { cv::imwrite(names[3], cv::Mat(40, 64, CV_8UC3, cv::Scalar::all(9))); }, false,
       sizes + names[3]},
      {"one pixel high",
       [&] {
         for (int i = 0; i < 4; ++i) cv::imwrite(names[i], cv::Mat(1, 64, CV_8UC1, cv::Scalar(9)));
       },
       false, sizes + names[0]},
      {"reference of another size", [&] {}, true, ""},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The set is written again for each case, so an earlier spoil does not carry over.
    names = WriteSet(scene, 3, k.with_reference);
    k.spoil();
    if (k.with_reference) {
      cv::imwrite(names[6], cv::Mat(48, 60, CV_8UC1, cv::Scalar(9)));
      k.box = sizes + names[6];
    }
    dialogs_->Clear();
    ProcessPhaseFileSet(3, k.with_reference, names, 0.5f, 0.02f);
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{k.box});
    EXPECT_EQ(PhaseMapSet.ObjectPhase.data, data);
    EXPECT_EQ(cv::norm(PhaseMapSet.ObjectPhase, before, cv::NORM_INF), 0.0);
    EXPECT_EQ(PhaseMapSet.Width, 64);
    EXPECT_EQ(PhaseMapSet.Height, 48);
    // No bad set leaves a reference phase behind.
    EXPECT_TRUE(PhaseMapSet.ReferencePhase.empty());
  }

  // A cancelled chooser: only the button's flags.
  dialogs_->Clear();
  // The flags are set to 1 first, so the cancelled callback can be seen to clear them and set
  // IdleScanUpdate to 1.
  ReferenceMode = ReferenceFreeMode = VirtualScanActive = ScanningActive = 1;
  IdleScanUpdate = 0;
  ProcessPhaseFilesWithReference5StepCallback();
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{});
  EXPECT_EQ(ReferenceMode + ReferenceFreeMode + VirtualScanActive + ScanningActive, 0);
  EXPECT_EQ(IdleScanUpdate, 1);
  EXPECT_EQ(PhaseMapSet.ObjectPhase.data, data);
}

TEST_F(OfflineProcessingTest, NoUnwrappingChoiceLeavesThePhaseWrappedWithoutABox) {
  SyntheticScene scene;
  scene.width = 64;
  scene.height = 48;
  SetUnwrap(-1);
  ProcessPhaseFileSet(4, false, WriteSet(scene, 4, false), 0.5f, 0.02f);
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{});
  // With no method chosen, the object phase equals the wrapped phase exactly and no box is shown.
  EXPECT_EQ(cv::norm(PhaseMapSet.ObjectPhase, PhaseMapSet.WrappedObjectPhase, cv::NORM_INF), 0.0);
}

// GN: odd sizes smooth every image (replicated border), even ones do not, a
// value beyond 99 counts as 99 and one below 0 as 0.
TEST_F(OfflineProcessingTest, GaussianSmoothingByGN) {
  SyntheticScene scene;
  scene.width = 64;
  scene.height = 48;
  const auto names = WriteSet(scene, 4, false);
  const cv::Mat texture = Flipped(cv::imread(names[4], cv::IMREAD_COLOR));
  for (double gn : {0.0, 4.0, 1.0, 5.0, 7.9, 250.0, -3.0}) {
    SCOPED_TRACE(gn);
    setup_.gn = gn;
    ProcessPhaseFileSet(4, false, names, 0.5f, 0.02f);
    // The size is clamped to 0..99 and truncated: 7.9 gives 7, 250 gives 99, -3 gives 0. Sizes 1,
    // 5, 7 and 99 blur; 0 and 4 do not.
    int size = static_cast<int>(std::min(std::max(gn, 0.0), 99.0));
    cv::Mat expected = texture.clone();
    if (size % 2 == 1)
      cv::GaussianBlur(expected, expected, cv::Size(size, size), 0, 0, cv::BORDER_REPLICATE);
    cv::Mat rgb;
    cv::cvtColor(expected, rgb, cv::COLOR_BGR2RGB);
    // The expected texture goes through the same conversion as the maps, BGR to RGB scaled to
    // 0..1.
    rgb.convertTo(rgb, CV_32FC3, 1.0 / 255);
    EXPECT_LT(cv::norm(PhaseMapSet.TextureMap, rgb, cv::NORM_INF), 1e-5);
  }
}

TEST(FringeOrderTest, MostFrequentWholeCycleIsTakenOut) {
  cv::Mat object(4, 5, CV_32FC1), reference(4, 5, CV_32FC1, cv::Scalar(0.25f));
  cv::Mat states(4, 5, CV_32FC1, cv::Scalar(UnwrappedMark));
  // Twelve pixels three cycles up, five two cycles up, one 3.3 cycles up (no
  // whole number), and two unmarked ones seven up.
  for (int i = 0; i < 20; ++i) {
    // 3.02 counts as three whole cycles while 3.3 counts as none. The two pixels seven up are left
    // unmarked, so they do not vote.
    const float d = i < 12 ? 3.02f : i < 17 ? 2.0f : i < 18 ? 3.3f : 7.0f;
    object.at<float>(i / 5, i % 5) = 0.25f + d;
    if (i >= 18) states.at<float>(i / 5, i % 5) = 0;
  }
  // The winning order 3 is taken from all 20 pixels, the unmarked ones included.
  cv::Mat expected = object - 3.0f;
  EXPECT_EQ(AlignFringeOrder(object, reference, states), 3);
  EXPECT_EQ(cv::norm(object, expected, cv::NORM_INF), 0.0);
  // No qualifying pixel: nothing changes.
  states.setTo(0);
  // With no pixel marked, 0 is returned and the phase is left unchanged.
  EXPECT_EQ(AlignFringeOrder(object, reference, states), 0);
  EXPECT_EQ(cv::norm(object, expected, cv::NORM_INF), 0.0);
}

// Orders far from 0 count like near ones, and of equal counts the lowest
// order wins, wherever the orders lie.
TEST(FringeOrderTest, EqualCountsGiveTheLowestOrderFarOrNear) {
  struct Case {
    std::vector<std::pair<float, int>> groups;  // (order, pixels)
    int expected;
  };
  // The expected results are -400 (lowest of two counts of 3), 2 (tie with 600), 700 (four pixels
  // beat two) and -1 (tie with 1).
  const std::vector<Case> cases = {
      {{{5, 3}, {-400, 3}, {1000, 2}}, -400},
      {{{600, 3}, {2, 3}}, 2},
      {{{-3, 2}, {-1, 2}, {700, 4}}, 700},
      {{{1, 1}, {-1, 1}}, -1},
  };
  for (const Case& c : cases) {
    std::vector<float> orders;
    for (const auto& [order, pixels] : c.groups) orders.insert(orders.end(), pixels, order);
    cv::Mat object(1, int(orders.size()), CV_32FC1), reference(object.size(), CV_32FC1);
    for (int i = 0; i < object.cols; ++i) {
      // A reference ramp of 0.1 per column puts each pixel's order into object minus reference.
      reference.at<float>(0, i) = 0.1f * i;
      object.at<float>(0, i) = 0.1f * i + orders[size_t(i)];
    }
    const cv::Mat states(object.size(), CV_32FC1, cv::Scalar(UnwrappedMark));
    EXPECT_EQ(AlignFringeOrder(object, reference, states), c.expected) << c.groups.size();
  }
}

TEST_F(OfflineProcessingTest, StartWithReferenceRefusesReferenceMapsOfAnotherSize) {
  SyntheticScene scene;
  scene.width = 64;
  scene.height = 48;
  ProcessPhaseFileSet(3, true, WriteSet(scene, 3, true), 0.5f, 0.02f);
  scene.width = 60;
  // Processing without reference leaves the earlier 64-wide reference phase, as the next line
  // confirms.
  ProcessPhaseFileSet(3, false, WriteSet(scene, 3, false, "small"), 0.5f, 0.02f);
  ASSERT_EQ(PhaseMapSet.ReferencePhase.cols, 64);
  dialogs_->Clear();
  ModelLoaded = 0;
  StartRenderingWithReferenceCallback();
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|Ops! the reference phase does not match the object "
                                     "phase size. Please process the set again."});
  EXPECT_EQ(ReferenceMode, 0);
  // The refused start leaves ModelLoaded at 0, as it was preset.
  EXPECT_EQ(ModelLoaded, 0);
}

}  // namespace
