/*
 * Finds which offered codecs can open an FFmpeg AVI writer, and wraps one writer so that every
 * frame it writes has the size and colour mode fixed at Open. Write keeps its scratch images as
 * members and reuses them across frames, scaling, padding and turning grey in that order.
 */
#include "imaging/quorvel/screen_video.h"

#include <unistd.h>

#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace Quorvel {

int CodecFourcc(const std::string& name) {
  if (name.size() != 4) return -1;
  return cv::VideoWriter::fourcc(name[0], name[1], name[2], name[3]);
}

const std::vector<std::string>& OfferedRecorderCodecs() {
  static const std::vector<std::string> codecs = {"MJPG", "XVID", "FFV1"};
  return codecs;
}

std::vector<std::string> CodecsThatOpen(const std::string& folder) {
  std::vector<std::string> usable;
  const std::string path =
      folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "sorvane-codec-" +
      std::to_string(static_cast<long>(getpid())) + ".avi";
  for (const std::string& codec : OfferedRecorderCodecs()) {
    cv::VideoWriter probe;
    if (probe.open(path, cv::CAP_FFMPEG, CodecFourcc(codec), 10.0, cv::Size(64, 48), true))
      usable.push_back(codec);
    probe.release();
    std::remove(path.c_str());
  }
  return usable;
}

bool ScreenVideoWriter::Open(const std::string& path, int fourcc, double fps, cv::Size size,
                             bool color) {
  // Opening closes any writer already open, so a failed Open leaves none.
  Release();
  if (size.width <= 0 || size.height <= 0 || fps <= 0) return false;
  // Adding 1 and clearing the low bit rounds odd sides up: 641 x 481 gives a 642 x 482 stream,
  // even sides stay as they are.
  const cv::Size stream((size.width + 1) & ~1, (size.height + 1) & ~1);
  try {
    writer_.open(path, cv::CAP_FFMPEG, fourcc, fps, stream, color);
  } catch (const cv::Exception&) {
    writer_.release();
  }
  if (!writer_.isOpened()) return false;
  size_ = size;
  stream_size_ = stream;
  color_ = color;
  return true;
}

bool ScreenVideoWriter::Write(const cv::Mat& bgr) {
  if (!writer_.isOpened() || bgr.empty() || bgr.type() != CV_8UC3) return false;
  const cv::Mat* frame = &bgr;
  if (bgr.size() != size_) {
    cv::resize(bgr, scaled_, size_, 0, 0, cv::INTER_AREA);
    frame = &scaled_;
  }
  if (stream_size_ != size_) {
    // Only the bottom and right grow, by 0 or 1 pixel each, copying the last row or column.
    cv::copyMakeBorder(*frame, padded_, 0, stream_size_.height - size_.height, 0,
                       stream_size_.width - size_.width, cv::BORDER_REPLICATE);
    frame = &padded_;
  }
  if (!color_) {
    cv::cvtColor(*frame, grey_, cv::COLOR_BGR2GRAY);
    frame = &grey_;
  }
  writer_.write(*frame);
  return true;
}

void ScreenVideoWriter::Release() {
  if (writer_.isOpened()) writer_.release();
}

}  // namespace Quorvel
