#include "scanning/quality_unwrap.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "scanning/phase_math.h"
#include "scanning/residues.h"
#include "scanning/state.h"

namespace {

// Value of the ring that VarianceQualityMap puts around the differences.
constexpr float kQualityBorder = 100.0f;

PixelRect ClipToMap(const PixelRect& rect, int width, int height) {
  PixelRect r = rect;
  IntersectRect(r, PixelRect{0, 0, width, height});
  return r;
}

bool IsEmpty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The pixels waiting to be continued from, highest quality first and, among
// equal qualities, in the order they came. Keys pack the quality (as an
// order-preserving integer) above the inverted arrival number, so one integer
// comparison decides both; the pixel is looked up by arrival number.
class QualityQueue {
 public:
  explicit QualityQueue(size_t expected) {
    heap_.reserve(1024);
    pixels_.reserve(expected);
  }
  bool Empty() const { return heap_.empty(); }

  void Push(float quality, uint32_t pixel) {
    const uint32_t arrival = static_cast<uint32_t>(pixels_.size());
    pixels_.push_back(pixel);
    const uint64_t key = (uint64_t(OrderedBits(quality)) << 32) | uint64_t(~arrival);
    // Sift up in a 4-ary max-heap.
    size_t i = heap_.size();
    heap_.push_back(key);
    while (i > 0) {
      const size_t parent = (i - 1) >> 2;
      if (heap_[parent] >= key) break;
      heap_[i] = heap_[parent];
      i = parent;
    }
    heap_[i] = key;
  }

  uint32_t Pop() {
    const uint64_t top = heap_[0];
    const uint64_t last = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    if (n > 0) {
      // Sift the last key down from the root.
      size_t i = 0;
      for (;;) {
        const size_t first = 4 * i + 1;
        if (first >= n) break;
        size_t best = first;
        const size_t end = std::min(first + 4, n);
        for (size_t k = first + 1; k < end; ++k)
          if (heap_[k] > heap_[best]) best = k;
        if (heap_[best] <= last) break;
        heap_[i] = heap_[best];
        i = best;
      }
      heap_[i] = last;
    }
    return pixels_[~uint32_t(top)];
  }

 private:
  // Maps a float to an unsigned integer of the same order (-0 as +0).
  static uint32_t OrderedBits(float q) {
    if (q == 0.0f) q = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  }

  std::vector<uint64_t> heap_;
  std::vector<uint32_t> pixels_;
};

}  // namespace

void IntersectRect(PixelRect& a, const PixelRect& b) {
  if (IsEmpty(a) || IsEmpty(b)) {
    a = PixelRect{};
    return;
  }
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
}

void FillRect(int width, const PixelRect& rect, float* map, int height, float value) {
  const PixelRect r = ClipToMap(rect, width, height);
  for (int y = r.top; y < r.bottom; ++y)
    std::fill(map + int64_t(y) * width + r.left, map + int64_t(y) * width + r.right, value);
}

void FillRectBorder(const PixelRect& rect, float* map, int width, int height, float value) {
  const PixelRect r = ClipToMap(rect, width, height);
  if (IsEmpty(r)) return;
  if (r.right - r.left < 3 || r.bottom - r.top < 3) {
    FillRect(width, r, map, height, value);
    return;
  }
  FillRect(width, PixelRect{r.left, r.top, r.right, r.top + 1}, map, height, value);
  FillRect(width, PixelRect{r.left, r.bottom - 1, r.right, r.bottom}, map, height, value);
  FillRect(width, PixelRect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, map, height, value);
  FillRect(width, PixelRect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, map, height, value);
}

void WindowedVariance(const float* source, int width, int height, const PixelRect& rect,
                      float* destination) {
  const PixelRect r = ClipToMap(rect, width, height);
  if (IsEmpty(r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w == 1 && h == 1) {
    FillRect(width, r, destination, height, 0.0f);
    return;
  }
  // A window is full when it spans min(3, w) columns and min(3, h) rows.
  const int full_n = std::min(3, w) * std::min(3, h);
  // Column sums over the window rows of the current row, in double.
  std::vector<double> s1(static_cast<size_t>(w)), s2(static_cast<size_t>(w));
  for (int y = r.top; y < r.bottom; ++y) {
    const int y0 = std::max(r.top, y - 1), y1 = std::min(r.bottom - 1, y + 1);
    const int rows_in = y1 - y0 + 1;
    {
      const float* a = source + int64_t(y0) * width + r.left;
      for (int c = 0; c < w; ++c) {
        const double v = a[c];
        s1[c] = v;
        s2[c] = v * v;
      }
      for (int yy = y0 + 1; yy <= y1; ++yy) {
        const float* b = source + int64_t(yy) * width + r.left;
        for (int c = 0; c < w; ++c) {
          const double v = b[c];
          s1[c] += v;
          s2[c] += v * v;
        }
      }
    }
    float* out = destination + int64_t(y) * width + r.left;
    auto window = [&](int c) {
      const int c0 = std::max(0, c - 1), c1 = std::min(w - 1, c + 1);
      double a = 0.0, b = 0.0;
      for (int k = c0; k <= c1; ++k) {
        a += s1[k];
        b += s2[k];
      }
      const int n = rows_in * (c1 - c0 + 1);
      double v = (b - a * a / n) / (n - 1);
      if (n == full_n && v < 0.0) v = 0.0;
      out[c] = static_cast<float>(v);
    };
    if (w < 3 || rows_in != 3) {
      for (int c = 0; c < w; ++c) window(c);
      continue;
    }
    window(0);
    for (int c = 1; c < w - 1; ++c) {
      const double a = (s1[c - 1] + s1[c]) + s1[c + 1];
      const double b = (s2[c - 1] + s2[c]) + s2[c + 1];
      double v = (b - a * a / 9) / 8;
      if (v < 0.0) v = 0.0;
      out[c] = static_cast<float>(v);
    }
    window(w - 1);
  }
}

void VarianceQualityMap(const PixelRect& rect, const float* phase, int width, int height,
                        float* quality) {
  const PixelRect r = ClipToMap(rect, width, height);
  if (IsEmpty(r)) return;
  FillRectBorder(r, quality, width, height, kQualityBorder);
  const size_t n = size_t(width) * size_t(height);
  std::unique_ptr<float[]> vx(new float[n]);
  std::unique_ptr<float[]> vy(new float[n]);

  for (int y = r.top; y < r.bottom; ++y) {
    const float* p = phase + int64_t(y) * width;
    float* q = quality + int64_t(y) * width;
    for (int c = r.left; c < r.right - 1; ++c) q[c] = WrapPhaseDifference(p[c + 1] - p[c]);
  }
  WindowedVariance(quality, width, height, r, vx.get());

  for (int y = r.top; y < r.bottom - 1; ++y) {
    const float* p = phase + int64_t(y) * width;
    const float* below = p + width;
    float* q = quality + int64_t(y) * width;
    for (int c = r.left; c < r.right; ++c) q[c] = WrapPhaseDifference(below[c] - p[c]);
  }
  FillRect(width, PixelRect{r.left, r.bottom - 1, r.right, r.bottom}, quality, height,
           kQualityBorder);
  WindowedVariance(quality, width, height, r, vy.get());

  for (int y = r.top; y < r.bottom; ++y) {
    const int64_t row = int64_t(y) * width;
    for (int c = r.left; c < r.right; ++c)
      quality[row + c] =
          static_cast<float>(1.0 / (double(vx[row + c]) + double(vy[row + c]) + 1.0));
  }
}

void QualityGuidedUnwrap(const float* phase, int width, const PixelRect& rect,
                         const float* quality, uint8_t* valid, uint8_t* low_modulation,
                         float* states, bool write_states, float* unwrapped, int height,
                         uint8_t* reached) {
  const PixelRect r = ClipToMap(rect, width, height);
  if (IsEmpty(r)) return;
  std::unique_ptr<uint8_t[]> own_visited;
  uint8_t* visited = reached;
  if (!visited) {
    own_visited.reset(new uint8_t[size_t(width) * size_t(height)]);
    visited = own_visited.get();
  }
  for (int y = r.top; y < r.bottom; ++y)
    std::memset(visited + int64_t(y) * width + r.left, 0, size_t(r.right - r.left));

  // Pixels travel through the queue as (row << 16) | column.
  auto pack = [](int y, int c) { return (uint32_t(y) << 16) | uint32_t(c); };
  QualityQueue queue(size_t(r.right - r.left) * size_t(r.bottom - r.top));
  const int sc = (r.left + r.right) / 2, sr = (r.top + r.bottom) / 2;
  const int64_t seed = int64_t(sr) * width + sc;
  unwrapped[seed] = phase[seed];
  visited[seed] = 1;
  queue.Push(quality[seed], pack(sr, sc));

  while (!queue.Empty()) {
    const uint32_t packed = queue.Pop();
    const int y = int(packed >> 16), c = int(packed & 0xffffu);
    const int64_t p = int64_t(y) * width + c;
    const float up = unwrapped[p], wp = phase[p];
    auto visit = [&](int ny, int nc) {
      const int64_t n = int64_t(ny) * width + nc;
      if (visited[n] || valid[n] != 1) return;
      unwrapped[n] = up + WrapPhaseDifference(phase[n] - wp);
      valid[n] = 0;
      low_modulation[n] = 0;
      if (write_states) states[n] = UnwrappedMark;
      queue.Push(quality[n], pack(ny, nc));
      visited[n] = 1;
    };
    if (c - 1 >= r.left) visit(y, c - 1);
    if (c + 1 < r.right) visit(y, c + 1);
    if (y - 1 >= r.top) visit(y - 1, c);
    if (y + 1 < r.bottom) visit(y + 1, c);
  }
}

void UnwrapQualityGuided(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation,
                         bool write_states) {
  CV_Assert(phase.type() == CV_32FC1 && valid.type() == CV_8UC1 &&
            low_modulation.type() == CV_8UC1);
  CV_Assert(phase.size() == valid.size() && phase.size() == low_modulation.size());
  CV_Assert(phase.isContinuous() && valid.isContinuous() && low_modulation.isContinuous());
  cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  if (write_states)
    CV_Assert(states.type() == CV_32FC1 && states.size() == phase.size() &&
              states.isContinuous());
  const int width = phase.cols, height = phase.rows;
  if (width <= 0 || height <= 0) return;
  // Pixels travel through the queue with 16-bit rows and columns.
  CV_Assert(width <= 65536 && height <= 65536);
  const size_t n = size_t(width) * size_t(height);
  float* ph = phase.ptr<float>();
  uint8_t* va = valid.ptr<uint8_t>();
  uint8_t* lo = low_modulation.ptr<uint8_t>();

  // The residue checks change the maps themselves; the path then works on the
  // masks in place (they hold exactly what the per-pixel copies would).
  MarkAllPhaseDiscontinuities(va, ph, width, height, kResidueLoopThreshold, ResidueThreshold);

  std::unique_ptr<float[]> quality(new float[n]);
  const PixelRect whole{0, 0, width, height};
  VarianceQualityMap(whole, ph, width, height, quality.get());

  std::unique_ptr<float[]> unwrapped(new float[n]);
  std::unique_ptr<uint8_t[]> reached(new uint8_t[n]);
  float* st = write_states ? states.ptr<float>() : nullptr;
  if (write_states) std::fill(st, st + n, 0.0f);
  QualityGuidedUnwrap(ph, width, whole, quality.get(), va, lo, st, write_states, unwrapped.get(),
                      height, reached.get());

  for (size_t i = 0; i < n; ++i) ph[i] = reached[i] ? unwrapped[i] : 0.0f;
}
