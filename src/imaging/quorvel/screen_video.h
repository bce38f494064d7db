#pragma once
// The headless half of the screen recorder: which drawn frames are recorded
// (the Skip Frames counter) and the AVI writer that takes them. Frames arrive
// as 3-channel blue-green-red images of the view's size; the writer keeps the
// size it was opened with, so a frame of another size (the view was resized
// during the recording) is scaled to it rather than dropped, and a writer
// opened without colour is given grey frames. The video library cuts odd
// widths and heights to even ones (the codecs need them), so the stream is
// opened one column or row larger instead and each frame is padded with its
// own last column or row: every frame keeps the whole view.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

namespace Quorvel {

// Which drawn frames are recorded. The counter goes up by one per frame;
// when it has reached the Skip Frames value the frame is recorded and the
// counter starts again, so 20 records one frame in 20, and 0 or 1 every
// frame. A Skip Frames value lowered below the count records at the next
// frame.
class RecorderFrameCounter {
 public:
  // True when this frame is to be recorded.
  bool Step(int skip_frames) {
    ++count_;
    if (count_ < skip_frames) return false;
    count_ = 0;
    return true;
  }
  void Reset() { count_ = 0; }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

// The four-character code of a codec name ("MJPG").
int CodecFourcc(const std::string& name);
// The codec the recorder uses by default: Motion JPEG.
inline const char* const kDefaultRecorderCodec = "MJPG";
// The codecs offered for choice, in order; CodecsThatOpen keeps those whose
// AVI writer opens on this machine (tried in a scratch file in folder).
const std::vector<std::string>& OfferedRecorderCodecs();
std::vector<std::string> CodecsThatOpen(const std::string& folder);

class ScreenVideoWriter {
 public:
  // Opens an AVI writer for frames of the size (the stream's size is the
  // next even one); false (and closed) when the library refuses.
  bool Open(const std::string& path, int fourcc, double fps, cv::Size size, bool color);
  bool IsOpened() const { return writer_.isOpened(); }
  // Hands one 3-channel frame to the writer (scaled to the opened size,
  // padded to the stream's, turned grey without colour). False when no writer is open or the frame
  // is not an 8-bit image of 3 channels.
  bool Write(const cv::Mat& bgr);
  // Completes the file.
  void Release();
  // The frame size it was opened with, and the stream's even size.
  cv::Size size() const { return size_; }
  cv::Size stream_size() const { return stream_size_; }
  bool color() const { return color_; }

 private:
  cv::VideoWriter writer_;
  cv::Size size_, stream_size_;
  bool color_ = true;
  cv::Mat scaled_, padded_, grey_;
};

}  // namespace Quorvel
