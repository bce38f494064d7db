#include "scanning/quality_unwrap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/phase_math.h"
#include "scanning/residues.h"
#include "scanning/scratch.h"
#include "scanning/state.h"
#include "scanning/usable_pixels.h"

namespace {

// Value of the ring that VarianceQualityMap puts around the differences.
constexpr float kQualityBorder = 100.0f;

PixelRect ClipToMap(const PixelRect& rect, int width, int height) {
  PixelRect r = rect;
  IntersectRect(r, PixelRect{0, 0, width, height});
  return r;
}

bool IsEmpty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// A pixel waiting to be continued from, with its wrapped phase (its unwrapped
// phase is in the walk's copy of the map).
struct WaitingPixel {
  uint32_t packed;  // (row << 16) | column
  float wrapped;
  uint32_t next;  // the next pixel of the same quality
};

// The pixels waiting to be continued from, highest quality first and, among
// equal qualities, in the order they came. Qualities repeat a lot (smooth
// regions give the same few values), so pixels of one quality wait in a
// first-in first-out list of their own, and only the distinct qualities that
// have waiting pixels sit in a small max-heap. The pixel records live in
// memory the caller provides, room for every pixel that can come.
class QualityQueue {
 public:
  explicit QualityQueue(WaitingPixel* storage) : nodes_(storage) { Rehash(1024); }
  bool Empty() const { return heap_.empty(); }

  void Push(float quality, uint32_t packed, float wrapped) {
    const uint32_t node = count_++;
    nodes_[node] = WaitingPixel{packed, wrapped, kNone};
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

  WaitingPixel Pop() {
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

  WaitingPixel* nodes_;
  uint32_t count_ = 0;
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

// The target clones stay inside this file: clang names their dispatcher
// apart from the function, so callers elsewhere reach them through the plain
// functions below.
__attribute__((target_clones("avx2", "default"))) static void WindowedVarianceClones(
    const float* source, int width, int height, const PixelRect& rect, float* destination) {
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

void WindowedVariance(const float* source, int width, int height, const PixelRect& rect,
                      float* destination) {
  WindowedVarianceClones(source, width, height, rect, destination);
}

__attribute__((target_clones("avx2", "default"))) static void VarianceQualityMapClones(
    const PixelRect& rect, const float* phase, int width, int height, float* quality) {
  const PixelRect r = ClipToMap(rect, width, height);
  if (IsEmpty(r)) return;
  FillRectBorder(r, quality, width, height, kQualityBorder);
  const size_t n = size_t(width) * size_t(height);
  float* vx = ScratchArray<float>(Scratch::VarianceX, n);
  float* vy = ScratchArray<float>(Scratch::VarianceY, n);

  for (int y = r.top; y < r.bottom; ++y) {
    const float* p = phase + int64_t(y) * width;
    float* q = quality + int64_t(y) * width;
    for (int c = r.left; c < r.right - 1; ++c) q[c] = WrapPhaseDifference(p[c + 1] - p[c]);
  }
  WindowedVariance(quality, width, height, r, vx);

  for (int y = r.top; y < r.bottom - 1; ++y) {
    const float* p = phase + int64_t(y) * width;
    const float* below = p + width;
    float* q = quality + int64_t(y) * width;
    for (int c = r.left; c < r.right; ++c) q[c] = WrapPhaseDifference(below[c] - p[c]);
  }
  FillRect(width, PixelRect{r.left, r.bottom - 1, r.right, r.bottom}, quality, height,
           kQualityBorder);
  WindowedVariance(quality, width, height, r, vy);

  // A window that holds a phase that is not a number has no quality: such
  // pixels wait until every other one has been continued from.
  for (int y = r.top; y < r.bottom; ++y) {
    const int64_t row = int64_t(y) * width;
    for (int c = r.left; c < r.right; ++c) {
      const float q = static_cast<float>(1.0 / (double(vx[row + c]) + double(vy[row + c]) + 1.0));
      quality[row + c] = q == q ? q : 0.0f;
    }
  }
}

void VarianceQualityMap(const PixelRect& rect, const float* phase, int width, int height,
                        float* quality) {
  VarianceQualityMapClones(rect, phase, width, height, quality);
}

namespace {

constexpr uint8_t kWalkValid = 1, kWalkReached = 2;

// The walk over rectangle r (clipped, not empty) from the seed (column, row
// within r): afterwards pixels holds the unwrapped phase of every reached
// pixel and state its bits (valid, reached), both packed w x h; seed is the
// seed's index there.
struct Walk {
  WalkPixel* pixels;
  uint8_t* state;
  int w, h;
  size_t seed;
};

Walk RunWalk(const float* phase, int width, const PixelRect& r, const float* quality,
             const uint8_t* valid, int sc, int sr) {
  // Pixels travel through the queue with 16-bit rows and columns.
  CV_Assert(r.right - r.left <= 65536 && r.bottom - r.top <= 65536);
  Walk walk;
  walk.w = r.right - r.left;
  walk.h = r.bottom - r.top;
  const int w = walk.w, h = walk.h;
  const size_t n = size_t(w) * size_t(h);
  // The walk runs on a packed copy of the rectangle: phase and quality side
  // by side, and one byte of state.
  walk.pixels = ScratchArray<WalkPixel>(Scratch::WalkPixels, n);
  walk.state = ScratchArray<uint8_t>(Scratch::WalkState, n);
  WalkPixel* work = walk.pixels;
  uint8_t* state = walk.state;
  for (int y = 0; y < h; ++y) {
    const int64_t src = int64_t(y + r.top) * width + r.left;
    const size_t dst = size_t(y) * w;
    for (int c = 0; c < w; ++c) {
      work[dst + c] = WalkPixel{phase[src + c], quality[src + c]};
      state[dst + c] = valid[src + c] == 1 ? kWalkValid : 0;
    }
  }

  QualityQueue queue(ScratchArray<WaitingPixel>(Scratch::WalkQueue, n));
  walk.seed = size_t(sr) * w + sc;
  state[walk.seed] |= kWalkReached;
  queue.Push(work[walk.seed].quality, (uint32_t(sr) << 16) | uint32_t(sc), work[walk.seed].phase);

  while (!queue.Empty()) {
    const WaitingPixel p = queue.Pop();
    const int y = int(p.packed >> 16), c = int(p.packed & 0xffffu);
    const size_t i = size_t(y) * w + c;
    const float base = work[i].phase;  // unwrapped once reached
    auto visit = [&](size_t j, int ny, int nc) {
      if (state[j] != kWalkValid) return;  // reached, or not valid
      state[j] = kWalkReached;             // the valid bit goes with the reach
      WalkPixel& wp = work[j];
      const float wrapped = wp.phase;
      wp.phase = base + WrapPhaseDifference(wrapped - p.wrapped);
      queue.Push(wp.quality, (uint32_t(ny) << 16) | uint32_t(nc), wrapped);
    };
    if (c > 0) visit(i - 1, y, c - 1);
    if (c + 1 < w) visit(i + 1, y, c + 1);
    if (y > 0) visit(i - w, y - 1, c);
    if (y + 1 < h) visit(i + w, y + 1, c);
  }
  return walk;
}

}  // namespace

void QualityGuidedUnwrap(const float* phase, int width, const PixelRect& rect, const float* quality,
                         uint8_t* valid, uint8_t* low_modulation, float* states, bool write_states,
                         float* unwrapped, int height, uint8_t* reached) {
  const PixelRect r = ClipToMap(rect, width, height);
  if (reached) std::memset(reached, 0, size_t(width) * size_t(height));
  if (IsEmpty(r)) return;
  const Walk walk = RunWalk(phase, width, r, quality, valid, (r.left + r.right) / 2 - r.left,
                            (r.top + r.bottom) / 2 - r.top);
  // Reached pixels other than the seed lose their valid and low-modulation
  // bits and carry the mark; the seed keeps its own.
  for (int y = 0; y < walk.h; ++y) {
    const int64_t dst = int64_t(y + r.top) * width + r.left;
    const size_t src = size_t(y) * walk.w;
    for (int c = 0; c < walk.w; ++c) {
      if (!(walk.state[src + c] & kWalkReached)) continue;
      if (reached) reached[dst + c] = 1;
      unwrapped[dst + c] = walk.pixels[src + c].phase;
      if (src + c == walk.seed) continue;
      valid[dst + c] = 0;
      low_modulation[dst + c] = 0;
      if (write_states) states[dst + c] = UnwrappedMark;
    }
  }
}

void UnwrapQualityGuided(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation,
                         bool write_states) {
  float* st = CheckUnwrapMaps(phase, valid, low_modulation, write_states);
  const int width = phase.cols, height = phase.rows;
  if (width <= 0 || height <= 0) return;
  const size_t n = size_t(width) * size_t(height);
  float* ph = phase.ptr<float>();
  uint8_t* va = valid.ptr<uint8_t>();
  uint8_t* lo = low_modulation.ptr<uint8_t>();

  // The residue checks change the maps themselves; the path then starts from
  // what they left, at the centre when it is usable.
  TakeOutNonFinitePhase(ph, va, n, std::numeric_limits<float>::quiet_NaN());
  MarkAllPhaseDiscontinuities(va, ph, width, height, kResidueLoopThreshold, ResidueThreshold);
  const cv::Point seed = UnwrapSeedOnMasks(va, lo, width, height);
  if (seed.x < 0) {
    // Nothing to start from: nothing is unwrapped.
    std::fill(ph, ph + n, 0.0f);
    if (st) std::fill(st, st + n, 0.0f);
    return;
  }
  float* quality = ScratchArray<float>(Scratch::QualityMap, n);
  const PixelRect whole{0, 0, width, height};
  VarianceQualityMap(whole, ph, width, height, quality);
  const Walk walk = RunWalk(ph, width, whole, quality, va, seed.x, seed.y);

  // Every pixel, from the walk: the unwrapped phase where reached and 0
  // elsewhere; reached pixels other than the seed lose their bits and carry
  // the mark, all others have state 0.
  for (size_t i = 0; i < n; ++i) {
    const bool got = walk.state[i] & kWalkReached;
    ph[i] = got ? walk.pixels[i].phase : 0.0f;
    const bool marked = got && i != walk.seed;
    if (marked) {
      va[i] = 0;
      lo[i] = 0;
    }
    if (st) st[i] = marked ? UnwrappedMark : 0.0f;
  }
}
