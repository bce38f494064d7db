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

// A pixel waiting to be continued from, with what the walk needs of it: its
// unwrapped and its wrapped phase (so a pop reads no map).
struct WaitingPixel {
  uint32_t packed;  // (row << 16) | column
  float unwrapped;
  float wrapped;
  uint32_t next;    // the next pixel of the same quality
};

// The pixels waiting to be continued from, highest quality first and, among
// equal qualities, in the order they came. Qualities repeat a lot (smooth
// regions give the same few values), so pixels of one quality wait in a
// first-in first-out list of their own, and only the distinct qualities that
// have waiting pixels sit in a small max-heap.
class QualityQueue {
 public:
  explicit QualityQueue(size_t capacity) {
    nodes_.reserve(capacity);
    Rehash(1024);
  }
  bool Empty() const { return heap_.empty(); }

  void Push(float quality, const WaitingPixel& pixel) {
    const uint32_t node = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(pixel);
    nodes_.back().next = kNone;
    const uint32_t key = OrderedBits(quality);
    const uint32_t b = FindOrAddBucket(key);
    Bucket& bucket = buckets_[b];
    if (bucket.head == kNone) {
      bucket.head = bucket.tail = node;
      HeapPush((uint64_t(key) << 32) | b);
    } else {
      nodes_[bucket.tail].next = node;
      bucket.tail = node;
    }
  }

  const WaitingPixel& Pop() {
    const uint32_t b = static_cast<uint32_t>(heap_[0]);
    Bucket& bucket = buckets_[b];
    const uint32_t node = bucket.head;
    bucket.head = nodes_[node].next;
    if (bucket.head == kNone) HeapPopTop();
    return nodes_[node];
  }

 private:
  static constexpr uint32_t kNone = 0xffffffffu;
  struct Bucket {
    uint32_t key;
    uint32_t head = kNone, tail = kNone;
  };

  // Maps a float to an unsigned integer of the same order (-0 as +0).
  static uint32_t OrderedBits(float q) {
    if (q == 0.0f) q = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  }

  static uint32_t Hash(uint32_t key) { return key * 0x9E3779B1u; }

  uint32_t FindOrAddBucket(uint32_t key) {
    uint32_t slot = Hash(key) >> shift_;
    for (;;) {
      const uint32_t b = table_[slot];
      if (b == kNone) break;
      if (buckets_[b].key == key) return b;
      slot = (slot + 1) & mask_;
    }
    const uint32_t b = static_cast<uint32_t>(buckets_.size());
    buckets_.push_back(Bucket{key});
    table_[slot] = b;
    if (buckets_.size() * 2 > table_.size()) Rehash(table_.size() * 2);
    return b;
  }

  void Rehash(size_t size) {
    table_.assign(size, kNone);
    mask_ = static_cast<uint32_t>(size - 1);
    shift_ = 32 - static_cast<uint32_t>(__builtin_ctzll(size));
    for (uint32_t b = 0; b < buckets_.size(); ++b) {
      uint32_t slot = Hash(buckets_[b].key) >> shift_;
      while (table_[slot] != kNone) slot = (slot + 1) & mask_;
      table_[slot] = b;
    }
  }

  // Binary max-heap of (key << 32 | bucket); keys in the heap are distinct,
  // so the whole value orders by key.
  void HeapPush(uint64_t entry) {
    size_t i = heap_.size();
    heap_.push_back(entry);
    while (i > 0) {
      const size_t parent = (i - 1) / 2;
      if (heap_[parent] >= entry) break;
      heap_[i] = heap_[parent];
      i = parent;
    }
    heap_[i] = entry;
  }

  void HeapPopTop() {
    const uint64_t last = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    if (n == 0) return;
    size_t i = 0;
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && heap_[child + 1] > heap_[child]) ++child;
      if (heap_[child] <= last) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = last;
  }

  std::vector<WaitingPixel> nodes_;
  std::vector<Bucket> buckets_;
  std::vector<uint32_t> table_;
  uint32_t mask_ = 0, shift_ = 0;
  std::vector<uint64_t> heap_;
};

// What the walk keeps of each pixel of the rectangle, packed for locality:
// its wrapped phase (the unwrapped phase once reached) and its quality.
struct WalkPixel {
  float phase;
  float quality;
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
  // Pixels travel through the queue with 16-bit rows and columns.
  CV_Assert(width <= 65536 && height <= 65536);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const size_t n = size_t(w) * size_t(h);
  // The walk runs on a packed copy of the rectangle: phase and quality side
  // by side, and one byte of state (bit 0: valid, bit 1: reached).
  std::unique_ptr<WalkPixel[]> work(new WalkPixel[n]);
  std::unique_ptr<uint8_t[]> state(new uint8_t[n]);
  for (int y = 0; y < h; ++y) {
    const int64_t src = int64_t(y + r.top) * width + r.left;
    const size_t dst = size_t(y) * w;
    for (int c = 0; c < w; ++c) {
      work[dst + c] = WalkPixel{phase[src + c], quality[src + c]};
      state[dst + c] = valid[src + c] == 1 ? 1 : 0;
    }
  }
  constexpr uint8_t kValid = 1, kReached = 2;

  QualityQueue queue(n);
  const int sc = (r.left + r.right) / 2 - r.left, sr = (r.top + r.bottom) / 2 - r.top;
  const size_t seed = size_t(sr) * w + sc;
  state[seed] |= kReached;
  queue.Push(work[seed].quality,
             WaitingPixel{(uint32_t(sr) << 16) | uint32_t(sc), work[seed].phase, work[seed].phase, 0});

  while (!queue.Empty()) {
    const WaitingPixel p = queue.Pop();
    const int y = int(p.packed >> 16), c = int(p.packed & 0xffffu);
    const size_t i = size_t(y) * w + c;
    auto visit = [&](size_t j, int ny, int nc) {
      if (state[j] != kValid) return;  // reached, or not valid
      state[j] = kReached;             // the valid bit goes with the reach
      WalkPixel& wp = work[j];
      const float wrapped = wp.phase;
      const float value = p.unwrapped + WrapPhaseDifference(wrapped - p.wrapped);
      wp.phase = value;
      queue.Push(wp.quality, WaitingPixel{(uint32_t(ny) << 16) | uint32_t(nc), value, wrapped, 0});
    };
    if (c > 0) visit(i - 1, y, c - 1);
    if (c + 1 < w) visit(i + 1, y, c + 1);
    if (y > 0) visit(i - w, y - 1, c);
    if (y + 1 < h) visit(i + w, y + 1, c);
  }

  // Everything the walk decided, written back in one pass: reached pixels
  // other than the seed lost their valid and low-modulation bits and carry
  // the mark; the seed keeps its own.
  for (int y = 0; y < h; ++y) {
    const int64_t dst = int64_t(y + r.top) * width + r.left;
    const size_t src = size_t(y) * w;
    for (int c = 0; c < w; ++c) {
      const uint8_t s = state[src + c];
      if (reached) reached[dst + c] = (s & kReached) ? 1 : 0;
      if (!(s & kReached)) continue;
      unwrapped[dst + c] = work[src + c].phase;
      if (src + c == seed) continue;
      valid[dst + c] = 0;
      low_modulation[dst + c] = 0;
      if (write_states) states[dst + c] = UnwrappedMark;
    }
  }
  if (reached) {
    // Outside the rectangle nothing is reached.
    for (int y = 0; y < height; ++y) {
      uint8_t* row = reached + int64_t(y) * width;
      if (y < r.top || y >= r.bottom) {
        std::memset(row, 0, size_t(width));
      } else {
        std::memset(row, 0, size_t(r.left));
        std::memset(row + r.right, 0, size_t(width - r.right));
      }
    }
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
