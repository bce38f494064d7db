#include "scanning/phase_wrapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

#include "scanning/phase_atan.h"
#include "scanning/state.h"
#include "scanning/vector_paths.h"

// The per-pixel arithmetic follows fixed single-precision rules: each image
// value is normalised to a float, the terms are formed in double precision
// from those floats and rounded to single precision where the rules say so.
// Pixels are processed in row chunks: the terms of a chunk first, then the
// arctangent of the whole chunk, then the outputs.

namespace {

constexpr int kChunk = 512;
// 2 pi rounded to single precision: the phase is the angle over this.
constexpr float kTwoPiSingle = 6.2831855f;
// sqrt(3) rounded to single precision (3-step numerator).
constexpr double kSqrt3Single = static_cast<double>(1.7320508f);
// Stand-in for a zero denominator.
constexpr float kZeroDenominator = 1e-5f;

// y, x: the arctangent's arguments; m: the fringe amplitude (range test);
// q: the fringe contrast, amplitude over mean intensity (ratio test).
struct ChunkTerms {
  float y[kChunk];
  float x[kChunk];
  float m[kChunk];
  float q[kChunk];
  float angle[kChunk];
};

// i / 255 rounded to single precision. With fused multiply-adds one
// correction step of the product with 1/255 gives the correctly rounded
// quotient for every byte (checked for all 256); without them, the division.
template <bool kFma>
__attribute__((always_inline)) inline float Normalised(uint8_t v) {
  const float i = static_cast<float>(v);
  if constexpr (kFma) {
    constexpr float r = 1.0f / 255.0f;
    const float q = i * r;
    return std::fma(std::fma(-q, 255.0f, i), r, q);
  } else {
    return i / 255.0f;
  }
}

inline float NonZero(float x) { return x == 0.0f ? kZeroDenominator : x; }

// The modulation of each step count measures the fringe amplitude B times a
// constant (3 steps: between 1.5 and sqrt(3) times B, depending on the phase;
// 4: B; 5: 6 B; 7: 32 B). The range test takes the 5- and 7-step modulation
// over its constant, so that one range threshold takes out the same shadow
// whatever the step count (3 steps keep max - min). The contrast divides the
// amplitude by the mean intensity, so one ratio threshold means one fringe
// contrast for all of them.

template <bool kFma>
__attribute__((always_inline)) inline void Terms3Body(const uint8_t* const* p, int n,
                                                      ChunkTerms& t) {
  for (int j = 0; j < n; ++j) {
    const float i1 = Normalised<kFma>(p[0][j]), i2 = Normalised<kFma>(p[1][j]),
                i3 = Normalised<kFma>(p[2][j]);
    const float y = static_cast<float>(kSqrt3Single * (double(i1) - double(i3)));
    const float x = static_cast<float>(2.0 * double(i2) - double(i1) - double(i3));
    const float m = std::max(std::max(i1, i2), i3) - std::min(std::min(i1, i2), i3);
    const float s = static_cast<float>(double(i1) + double(i2) + double(i3));
    // Amplitude: sqrt(x^2 + y^2) / 3; mean: s / 3.
    t.q[j] = static_cast<float>(std::sqrt(double(x) * x + double(y) * y) / double(s));
    t.y[j] = y;
    t.x[j] = NonZero(x);
    t.m[j] = m;
  }
}

template <bool kFma>
__attribute__((always_inline)) inline void Terms4Body(const uint8_t* const* p, int n,
                                                      ChunkTerms& t) {
  for (int j = 0; j < n; ++j) {
    const float i1 = Normalised<kFma>(p[0][j]), i2 = Normalised<kFma>(p[1][j]),
                i3 = Normalised<kFma>(p[2][j]), i4 = Normalised<kFma>(p[3][j]);
    const double dx = double(i1) - double(i3), dy = double(i4) - double(i2);
    const float arg = static_cast<float>(dx * dx + dy * dy);
    // 0.5 * sqrt in double rounded to single is 0.5 * the single-precision
    // root (a root rounds the same either way, and halving is exact).
    const float m = 0.5f * std::sqrt(arg);
    const float s = static_cast<float>(double(i1) + double(i2) + double(i3) + double(i4));
    // m / (s / 4): s / 4 is exact, and one division rounds the same in
    // single precision as in double precision rounded to single.
    t.q[j] = m / (s * 0.25f);
    t.y[j] = i4 - i2;
    t.x[j] = NonZero(i1 - i3);
    t.m[j] = m;
  }
}

template <bool kFma>
__attribute__((always_inline)) inline void Terms5Body(const uint8_t* const* p, int n,
                                                      ChunkTerms& t) {
  for (int j = 0; j < n; ++j) {
    const float i1 = Normalised<kFma>(p[0][j]), i2 = Normalised<kFma>(p[1][j]),
                i3 = Normalised<kFma>(p[2][j]), i4 = Normalised<kFma>(p[3][j]),
                i5 = Normalised<kFma>(p[4][j]);
    const double dy = 2.0 * (double(i4) - double(i2));
    const double dx = double(i1) + double(i5) - 2.0 * double(i3);
    const float arg = static_cast<float>(dy * dy + dx * dx);
    const float m = static_cast<float>(1.5 * std::sqrt(double(arg)));
    const float s =
        static_cast<float>(double(i1) + double(i2) + double(i3) + double(i4) + double(i5));
    const double amplitude = double(m) / 6.0;
    t.q[j] = static_cast<float>(amplitude / (double(s) / 5.0));
    t.y[j] = static_cast<float>(dy);
    t.x[j] = NonZero(static_cast<float>(dx));
    t.m[j] = static_cast<float>(amplitude);
  }
}

template <bool kFma>
__attribute__((always_inline)) inline void Terms7Body(const uint8_t* const* p, int n,
                                                      ChunkTerms& t) {
  for (int j = 0; j < n; ++j) {
    const float i1 = Normalised<kFma>(p[0][j]), i2 = Normalised<kFma>(p[1][j]),
                i3 = Normalised<kFma>(p[2][j]), i4 = Normalised<kFma>(p[3][j]),
                i5 = Normalised<kFma>(p[4][j]), i6 = Normalised<kFma>(p[5][j]),
                i7 = Normalised<kFma>(p[6][j]);
    const double sy = double(i2) - 2.0 * double(i4) + double(i6);
    const double sx = -double(i1) + 7.0 * double(i3) - 7.0 * double(i5) + double(i7);
    const float arg = static_cast<float>(16.0 * sy * sy + sx * sx);
    const float m = static_cast<float>(2.0 * std::sqrt(double(arg)));
    const float s = static_cast<float>(double(i1) + double(i2) + double(i3) + double(i4) +
                                       double(i5) + double(i6) + double(i7));
    const double amplitude = double(m) / 32.0;
    t.q[j] = static_cast<float>(amplitude / (double(s) / 7.0));
    t.y[j] = static_cast<float>(4.0 * sy);
    t.x[j] = NonZero(static_cast<float>(sx));
    t.m[j] = static_cast<float>(amplitude);
  }
}

// The outputs of one chunk. A black pixel has a contrast that is not a
// number, which no comparison accepts: it is not low-modulation.
__attribute__((always_inline)) inline void FinishBody(const ChunkTerms& t, int n, bool at_or_below,
                                                      float ratio, float range, float* phase,
                                                      uint8_t* valid, uint8_t* low) {
  for (int j = 0; j < n; ++j) {
    phase[j] = t.angle[j] / kTwoPiSingle;
    valid[j] = t.m[j] > range ? 1 : 0;
    low[j] = (at_or_below ? t.q[j] <= ratio : t.q[j] < ratio) ? 1 : 0;
  }
}

// Each step count's terms and the finish, once built for processors with
// AVX2 and fused multiply-adds and once plain; both give the same bits.
#define SORVANE_TERMS_PAIR(N)                                                               \
  __attribute__((target("avx2,fma"))) void Terms##N##Vector(const uint8_t* const* p, int n, \
                                                            ChunkTerms& t) {                \
    Terms##N##Body<true>(p, n, t);                                                          \
  }                                                                                         \
  void Terms##N##Plain(const uint8_t* const* p, int n, ChunkTerms& t) {                     \
    Terms##N##Body<false>(p, n, t);                                                         \
  }
SORVANE_TERMS_PAIR(3)
SORVANE_TERMS_PAIR(4)
SORVANE_TERMS_PAIR(5)
SORVANE_TERMS_PAIR(7)
#undef SORVANE_TERMS_PAIR

__attribute__((target("avx2,fma"))) void FinishChunkVector(const ChunkTerms& t, int n,
                                                           bool at_or_below, float ratio,
                                                           float range, float* phase,
                                                           uint8_t* valid, uint8_t* low) {
  FinishBody(t, n, at_or_below, ratio, range, phase, valid, low);
}

void FinishChunkPlain(const ChunkTerms& t, int n, bool at_or_below, float ratio, float range,
                      float* phase, uint8_t* valid, uint8_t* low) {
  FinishBody(t, n, at_or_below, ratio, range, phase, valid, low);
}

using TermsFunction = void (*)(const uint8_t* const*, int, ChunkTerms&);

struct TermsPair {
  TermsFunction vector, plain;
};
const TermsPair kTerms3{Terms3Vector, Terms3Plain};
const TermsPair kTerms4{Terms4Vector, Terms4Plain};
const TermsPair kTerms5{Terms5Vector, Terms5Plain};
const TermsPair kTerms7{Terms7Vector, Terms7Plain};

struct WrapOutputs {
  cv::Mat* phase;
  cv::Mat* valid;
  cv::Mat* low;
  cv::Mat* copy;  // may be null
};

bool Present(const cv::Mat* m) { return m != nullptr && !m->empty(); }

void CheckInputsAndOutputs(const cv::Mat* const* inputs, int steps, const cv::Mat* colour,
                           const WrapOutputs& out, const cv::Mat* texture) {
  const cv::Size size = inputs[0]->size();
  for (int k = 0; k < steps; ++k) {
    CV_Assert(!inputs[k]->empty() && inputs[k]->type() == CV_8UC1);
    CV_Assert(inputs[k]->size() == size);
  }
  if (Present(colour)) CV_Assert(colour->type() == CV_8UC3 && colour->size() == size);
  CV_Assert(out.phase->type() == CV_32FC1 && out.phase->size() == size);
  CV_Assert(out.valid->type() == CV_8UC1 && out.valid->size() == size);
  CV_Assert(out.low->type() == CV_8UC1 && out.low->size() == size);
  if (Present(out.copy)) CV_Assert(out.copy->type() == CV_32FC1 && out.copy->size() == size);
  if (Present(texture) && Present(colour))
    CV_Assert(texture->type() == CV_32FC3 && texture->size() == size);
}

// One row of one set: terms, arctangent and outputs chunk by chunk.
void WrapRow(const cv::Mat* const* inputs, int steps, const TermsPair& pair, int r,
             const WrapOutputs& out, float ratio, float range, ChunkTerms& t) {
  const bool vector = VectorPathsEnabled();
  const TermsFunction terms = vector ? pair.vector : pair.plain;
  const auto finish = vector ? FinishChunkVector : FinishChunkPlain;
  const int cols = inputs[0]->cols;
  const uint8_t* rows[7];
  for (int k = 0; k < steps; ++k) rows[k] = inputs[k]->ptr<uint8_t>(r);
  float* phase = out.phase->ptr<float>(r);
  uint8_t* valid = out.valid->ptr<uint8_t>(r);
  uint8_t* low = out.low->ptr<uint8_t>(r);
  for (int c0 = 0; c0 < cols; c0 += kChunk) {
    const int n = std::min(kChunk, cols - c0);
    const uint8_t* chunk[7];
    for (int k = 0; k < steps; ++k) chunk[k] = rows[k] + c0;
    terms(chunk, n, t);
    Atan2RowSingle(t.y, t.x, t.angle, n);
    finish(t, n, steps == 3, ratio, range, phase + c0, valid + c0, low + c0);
  }
  if (Present(out.copy))
    std::memcpy(out.copy->ptr<float>(r), phase, sizeof(float) * static_cast<size_t>(cols));
}

void TextureRow(const cv::Mat& colour, cv::Mat& texture, int r) {
  const uint8_t* bgr = colour.ptr<uint8_t>(r);
  float* rgb = texture.ptr<float>(r);
  for (int c = 0; c < colour.cols; ++c) {
    rgb[3 * c + 0] = Normalised<false>(bgr[3 * c + 2]);
    rgb[3 * c + 1] = Normalised<false>(bgr[3 * c + 1]);
    rgb[3 * c + 2] = Normalised<false>(bgr[3 * c + 0]);
  }
}

void WrapSet(const cv::Mat* const* inputs, int steps, const TermsPair& terms, const cv::Mat* colour,
             const WrapOutputs& out, cv::Mat* texture, float ratio, float range) {
  CheckInputsAndOutputs(inputs, steps, colour, out, texture);
  const bool with_texture = Present(texture) && Present(colour);
  ChunkTerms t;
  for (int r = 0; r < inputs[0]->rows; ++r) {
    WrapRow(inputs, steps, terms, r, out, ratio, range, t);
    if (with_texture) TextureRow(*colour, *texture, r);
  }
}

}  // namespace

void WrappedPhase3Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, cv::Mat& phase, cv::Mat* texture, cv::Mat& valid,
                       cv::Mat& low_modulation, cv::Mat* phase_copy, float ratio_threshold,
                       float range_threshold) {
  const cv::Mat* inputs[] = {&i1, &i2, &i3};
  WrapSet(inputs, 3, kTerms3, colour, {&phase, &valid, &low_modulation, phase_copy}, texture,
          ratio_threshold, range_threshold);
}

void WrappedPhase4Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, const cv::Mat& i4, cv::Mat& phase, cv::Mat* texture,
                       cv::Mat& valid, cv::Mat& low_modulation, cv::Mat* phase_copy,
                       float ratio_threshold, float range_threshold) {
  const cv::Mat* inputs[] = {&i1, &i2, &i3, &i4};
  WrapSet(inputs, 4, kTerms4, colour, {&phase, &valid, &low_modulation, phase_copy}, texture,
          ratio_threshold, range_threshold);
}

void WrappedPhase5Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, const cv::Mat& i4, const cv::Mat& i5, cv::Mat& phase,
                       cv::Mat* texture, cv::Mat& valid, cv::Mat& low_modulation,
                       cv::Mat* phase_copy, float ratio_threshold, float range_threshold) {
  const cv::Mat* inputs[] = {&i1, &i2, &i3, &i4, &i5};
  WrapSet(inputs, 5, kTerms5, colour, {&phase, &valid, &low_modulation, phase_copy}, texture,
          ratio_threshold, range_threshold);
}

void WrappedPhase7Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, const cv::Mat& i4, const cv::Mat& i5, const cv::Mat& i6,
                       const cv::Mat& i7, cv::Mat& phase, cv::Mat* texture, cv::Mat& valid,
                       cv::Mat& low_modulation, cv::Mat* phase_copy, float ratio_threshold,
                       float range_threshold) {
  const cv::Mat* inputs[] = {&i1, &i2, &i3, &i4, &i5, &i6, &i7};
  WrapSet(inputs, 7, kTerms7, colour, {&phase, &valid, &low_modulation, phase_copy}, texture,
          ratio_threshold, range_threshold);
}

void WrappedPhase4StepWithReference(const cv::Mat* colour, const cv::Mat& o1, const cv::Mat& o2,
                                    const cv::Mat& o3, const cv::Mat& o4, const cv::Mat& r1,
                                    const cv::Mat& r2, const cv::Mat& r3, const cv::Mat& r4,
                                    float ratio_threshold, float range_threshold) {
  PhaseMapSetState& s = PhaseMapSet;
  const cv::Mat* object[] = {&o1, &o2, &o3, &o4};
  const cv::Mat* reference[] = {&r1, &r2, &r3, &r4};
  const WrapOutputs object_out{&s.ObjectPhase, &s.ObjectValidMask, &s.ObjectLowModulationMask,
                               &s.WrappedObjectPhase};
  const WrapOutputs reference_out{&s.ReferencePhase, &s.ReferenceValidMask,
                                  &s.ReferenceLowModulationMask, &s.WrappedReferencePhase};
  CheckInputsAndOutputs(object, 4, colour, object_out, &s.TextureMap);
  CheckInputsAndOutputs(reference, 4, nullptr, reference_out, nullptr);
  CV_Assert(r1.size() == o1.size());
  const bool with_texture = Present(&s.TextureMap) && Present(colour);
  ChunkTerms t;
  for (int r = 0; r < o1.rows; ++r) {
    WrapRow(object, 4, kTerms4, r, object_out, ratio_threshold, range_threshold, t);
    WrapRow(reference, 4, kTerms4, r, reference_out, ratio_threshold, range_threshold, t);
    if (with_texture) TextureRow(*colour, s.TextureMap, r);
  }
}
