/*
 * Checks two recording helpers and the codec helpers. RecorderFrameCounter decides, frame by
 * frame, whether to record under a skip value, including a skip lowered mid-way. ScreenVideoWriter
 * opens an AVI at a fixed view size. It scales frames of other sizes to that size, pads odd sizes
 * to even by repeating the last row and column, rejects non-colour frames, and writes grey when
 * colour is off. Each writer test gets a fresh temporary folder from the fixture, removed
 * afterwards, and reads its file back through FFmpeg to compare against resized expectations.
 */
#include "imaging/quorvel/screen_video.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

using Quorvel::RecorderFrameCounter;
using Quorvel::ScreenVideoWriter;

// Step returns whether this frame is recorded. Its bool result is summed over the given number of
// frames.
int Recorded(RecorderFrameCounter& counter, int frames, int skip) {
  int n = 0;
  for (int i = 0; i < frames; ++i) n += counter.Step(skip);
  return n;
}

TEST(ScreenRecorderCounter, SkipFramesRecordsOneFrameInSkip) {
  struct Case {
    int skip, frames, recorded;
  } cases[] = {{20, 200, 10}, {0, 37, 37}, {1, 37, 37}, {2, 9, 4}, {10000, 200, 0}};
  for (const Case& c : cases) {
    RecorderFrameCounter counter;
    EXPECT_EQ(Recorded(counter, c.frames, c.skip), c.recorded) << "skip " << c.skip;
  }
}

TEST(ScreenRecorderCounter, LoweringSkipMidRecordingRecordsAtTheNextFrame) {
  RecorderFrameCounter counter;
  // Under skip 20, 15 frames are counted and none recorded. Lowering the skip to 5 then records at
  // once and resets the count to 0. Four more frames follow, and the fifth is recorded.
  EXPECT_EQ(Recorded(counter, 15, 20), 0);
  EXPECT_EQ(counter.count(), 15);
  EXPECT_TRUE(counter.Step(5)) << "15 frames counted is past 5";
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(Recorded(counter, 4, 5), 0);
  EXPECT_TRUE(counter.Step(5));
  counter.Reset();
  EXPECT_EQ(counter.count(), 0);
}

class ScreenVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char folder[] = "/tmp/sorvane-video-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
  // A frame of the view: a colour that changes with i, and a white bar.
  static cv::Mat Frame(cv::Size size, int i) {
    // Blue rises and red falls by 10 per index. The white bar sits at a quarter of the width and a
    // third of the height, half as wide and a sixth as high.
    cv::Mat m(size, CV_8UC3, cv::Scalar(40 + 10 * i, 90, 200 - 10 * i));
    cv::rectangle(m, cv::Rect(size.width / 4, size.height / 3, size.width / 2, size.height / 6),
                  cv::Scalar(255, 255, 255), cv::FILLED);
    return m;
  }
  std::string folder_;
};

TEST_F(ScreenVideo, FramesOfAnotherSizeAreScaledNotDropped) {
  const std::string path = folder_ + "/take.avi";
  ScreenVideoWriter writer;
  const cv::Size view(320, 240);
  ASSERT_TRUE(writer.Open(path, Quorvel::CodecFourcc(Quorvel::kDefaultRecorderCodec), 10, view, true));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer.Write(Frame(view, i)));
  // The view was resized during the recording.
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(writer.Write(Frame(cv::Size(500, 301), i)));
  // A single-channel frame is refused.
  EXPECT_FALSE(writer.Write(cv::Mat(view, CV_8UC1, cv::Scalar(0)))) << "not a colour frame";
  writer.Release();

  cv::VideoCapture in(path, cv::CAP_FFMPEG);
  ASSERT_TRUE(in.isOpened());
  EXPECT_EQ(static_cast<int>(in.get(cv::CAP_PROP_FRAME_WIDTH)), 320);
  EXPECT_EQ(static_cast<int>(in.get(cv::CAP_PROP_FRAME_HEIGHT)), 240);
  // The default codec is expected to be MJPG.
  EXPECT_EQ(static_cast<int>(in.get(cv::CAP_PROP_FOURCC)), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
  EXPECT_DOUBLE_EQ(in.get(cv::CAP_PROP_FPS), 10.0);
  int frames = 0;
  for (cv::Mat f; in.read(f); ++frames) {
    cv::Mat expected;
    cv::resize(Frame(frames < 3 ? view : cv::Size(500, 301), frames), expected, view, 0, 0,
               cv::INTER_AREA);
    // The tolerance allows a mean absolute difference below 6 per channel, to absorb lossy
    // compression.
    EXPECT_LT(cv::norm(f, expected, cv::NORM_L1) / f.total() / 3, 6.0) << "frame " << frames;
  }
  EXPECT_EQ(frames, 6);
}

TEST_F(ScreenVideo, OddSizesArePaddedToEvenNeverCut) {
  // A dark view with a white last row and last column: both must be in the
  // stream, the padding repeating them.
  for (const cv::Size view : {cv::Size(320, 241), cv::Size(321, 240), cv::Size(321, 241)}) {
    const std::string path = folder_ + "/odd.avi";
    ScreenVideoWriter writer;
    ASSERT_TRUE(writer.Open(path, Quorvel::CodecFourcc("MJPG"), 10, view, true));
    // size() reports the requested view even when the stream is padded.
    EXPECT_EQ(writer.size(), view);
    cv::Mat frame(view, CV_8UC3, cv::Scalar(30, 30, 30));
    frame.row(view.height - 1).setTo(cv::Scalar(255, 255, 255));
    frame.col(view.width - 1).setTo(cv::Scalar(255, 255, 255));
    EXPECT_TRUE(writer.Write(frame));
    // A frame of another size is scaled to the view's, then padded.
    EXPECT_TRUE(writer.Write(Frame(cv::Size(500, 301), 0)));
    writer.Release();

    cv::VideoCapture in(path, cv::CAP_FFMPEG);
    ASSERT_TRUE(in.isOpened());
    cv::Mat f;
    ASSERT_TRUE(in.read(f));
    // Rounding up to even: 241 becomes 242, 321 becomes 322, and even sizes stay as they are.
    const cv::Size even((view.width + 1) & ~1, (view.height + 1) & ~1);
    ASSERT_EQ(f.size(), even) << view;
    auto mean = [&](const cv::Mat& m) { return cv::mean(m)[1]; };
    const int w = view.width, h = view.height;
    EXPECT_GT(mean(f(cv::Rect(0, h - 1, w - 1, 1))), 200) << view << ": the view's last row";
    EXPECT_GT(mean(f(cv::Rect(w - 1, 0, 1, h - 1))), 200) << view << ": its last column";
    // Two rows above the white row must stay dark, showing that the white was not spread by
    // scaling.
    EXPECT_LT(mean(f(cv::Rect(0, h - 3, w - 3, 1))), 60) << view << ": the rows above stay dark";
    EXPECT_GT(mean(f(cv::Rect(0, even.height - 1, w - 1, 1))), 200) << view << ": padding";
    EXPECT_GT(mean(f(cv::Rect(even.width - 1, 0, 1, h - 1))), 200) << view << ": padding";
    cv::Mat expected;
    cv::resize(Frame(cv::Size(500, 301), 0), expected, view, 0, 0, cv::INTER_AREA);
    ASSERT_TRUE(in.read(f));
    EXPECT_LT(cv::norm(f(cv::Rect(cv::Point(), view)), expected, cv::NORM_L1) / expected.total() / 3,
              6.0)
        << view << ": the scaled frame";
  }
}

TEST_F(ScreenVideo, WithoutColourTheStreamIsGrey) {
  const std::string path = folder_ + "/grey.avi";
  ScreenVideoWriter writer;
  const cv::Size view(160, 120);
  // With colour off, the decoded frames still have three channels. Blue and red must match within
  // 2, and green must follow the grey conversion of the same frame.
  ASSERT_TRUE(writer.Open(path, Quorvel::CodecFourcc("MJPG"), 10, view, false));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(writer.Write(Frame(view, i)));
  writer.Release();
  cv::VideoCapture in(path, cv::CAP_FFMPEG);
  ASSERT_TRUE(in.isOpened());
  int frames = 0;
  for (cv::Mat f; in.read(f); ++frames) {
    std::vector<cv::Mat> channels;
    cv::split(f, channels);
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_LE(cv::norm(channels[0], channels[2], cv::NORM_INF), 2) << "grey: blue equals red";
    cv::Mat expected;
    cv::cvtColor(Frame(view, frames), expected, cv::COLOR_BGR2GRAY);
    EXPECT_LT(cv::norm(channels[1], expected, cv::NORM_L1) / expected.total(), 6.0);
  }
  EXPECT_EQ(frames, 4);
}

TEST_F(ScreenVideo, TheOfferedCodecsOpenAndABadWriterStaysClosed) {
  // Every codec CodecsThatOpen reports must open in this folder, and MJPG is listed first.
  const auto usable = Quorvel::CodecsThatOpen(folder_);
  ASSERT_FALSE(usable.empty());
  EXPECT_EQ(usable.front(), "MJPG");
  for (const std::string& codec : usable) {
    ScreenVideoWriter writer;
    EXPECT_TRUE(writer.Open(folder_ + "/" + codec + ".avi", Quorvel::CodecFourcc(codec), 10,
                            cv::Size(64, 48), true))
        << codec;
  }
  ScreenVideoWriter writer;
  // A missing folder leaves the writer closed, and a closed writer refuses frames.
  EXPECT_FALSE(writer.Open(folder_ + "/no/such/folder.avi", Quorvel::CodecFourcc("MJPG"), 10,
                           cv::Size(64, 48), true));
  EXPECT_FALSE(writer.IsOpened());
  EXPECT_FALSE(writer.Write(Frame(cv::Size(64, 48), 0)));
  // A zero-width view fails to open.
  EXPECT_FALSE(writer.Open(folder_ + "/zero.avi", Quorvel::CodecFourcc("MJPG"), 10, cv::Size(0, 48), true));
  EXPECT_EQ(Quorvel::CodecFourcc("msvc"), cv::VideoWriter::fourcc('m', 's', 'v', 'c'));
  // Four letters map to a fourcc. A five-letter name gives -1.
  EXPECT_EQ(Quorvel::CodecFourcc("MJPEG"), -1);
}

}  // namespace
