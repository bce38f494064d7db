/*
 * Builds the least-squares weights on a WeightGrid, whose width x height image lies in rows of
 * stride values. The caller uses DilateMask on the exclusion flags and then ComputeQualityMap,
 * optionally followed by EqualizeAndThresholdQuality and DilateZeroWeights. The two dilations copy
 * their marks into a dense width x height buffer of 2n bytes, whose first half holds the marks and
 * second half the row pass, and write the result back through the stride. Temporary arrays come
 * from AllocateOrExit, so running out of memory ends the process.
 */
#include "scanning/least_squares_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "scanning/least_squares_memory.h"
#include "scanning/phase_math.h"

namespace {

// Square dilation of the 0/1 marks (packed width x height) in place, as a
// pass along the rows into temp and one along the columns back.
void DilateMarks(uint8_t* marks, uint8_t* temp, int w, int h, int radius) {
  // The row pass reads only the original marks in m, so each offset adds a shift of the input.
  // With radius 2, a mark at column 5 sets columns 3 to 7 of t.
  for (int r = 0; r < h; ++r) {
    const uint8_t* m = marks + size_t(r) * w;
    uint8_t* t = temp + size_t(r) * w;
    std::copy(m, m + w, t);
    for (int off = 1; off <= radius && off < w; ++off) {
      for (int c = 0; c + off < w; ++c) t[c] |= m[c + off];
      for (int c = off; c < w; ++c) t[c] |= m[c - off];
    }
  }
  // The column pass ORs the row-pass rows r0..r1 into each row, clamped at the top and bottom.
  // Together the passes give a (2 radius + 1) square.
  for (int r = 0; r < h; ++r) {
    uint8_t* m = marks + size_t(r) * w;
    const int r0 = std::max(0, r - radius), r1 = std::min(h - 1, r + radius);
    std::fill(m, m + w, uint8_t(0));
    for (int rr = r0; rr <= r1; ++rr) {
      const uint8_t* t = temp + size_t(rr) * w;
      for (int c = 0; c < w; ++c) m[c] |= t[c];
    }
  }
}

bool Excluded(uint8_t flag) { return (flag & kExcludedPixel) != 0; }

// The share of n in total as a percentage; 0 of nothing is 0.
double Percent(int64_t n, int64_t total) {
  return total > 0 ? 100.0 * double(n) / double(total) : 0.0;
}

// The first bin at which the running count reaches target.
int BinReaching(const int32_t* bins, double target) {
  int64_t running = 0;
  for (int i = 0; i < kQualityBins; ++i) {
    running += bins[i];
    if (double(running) >= target) return i;
  }
  return kQualityBins - 1;
}

}  // namespace

void DilateMask(uint8_t* flags, const WeightGrid& g, int radius) {
  if (radius <= 0 || g.width <= 0 || g.height <= 0) return;
  const size_t n = size_t(g.width) * size_t(g.height);
  // This is twice n: the marks and the row-pass buffer.
  ExitArray<uint8_t> temp = AllocateOrExit<uint8_t>(2 * n, "temp array");
  uint8_t* marks = temp.get();
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* f = flags + size_t(r) * g.stride;
    uint8_t* m = marks + size_t(r) * g.width;
    for (int c = 0; c < g.width; ++c) m[c] = Excluded(f[c]) ? 1 : 0;
  }
  DilateMarks(marks, marks + n, g.width, g.height, radius);
  for (int r = 0; r < g.height; ++r) {
    uint8_t* f = flags + size_t(r) * g.stride;
    const uint8_t* m = marks + size_t(r) * g.width;
    for (int c = 0; c < g.width; ++c)
      if (m[c]) f[c] |= kExcludedPixel;
  }
}

// Forward wrapped differences. Along x, with width 4: d0 = s1 - s0, d1 = s2 - s1, d2 = s3 - s2,
// and d3 repeats d2. A single column or row gives 0.
void WrappedDifferences(const float* surface, const WeightGrid& g, bool along_x, float* out) {
  for (int r = 0; r < g.height; ++r) {
    const float* s = surface + size_t(r) * g.stride;
    float* d = out + size_t(r) * g.stride;
    if (along_x) {
      if (g.width < 2) {
        d[0] = 0.0f;
        continue;
      }
      for (int c = 0; c + 1 < g.width; ++c) d[c] = WrapPhaseDifference(s[c + 1] - s[c]);
      d[g.width - 1] = d[g.width - 2];
    } else {
      if (g.height < 2) {
        std::fill(d, d + g.width, 0.0f);
        continue;
      }
      // The last row: the difference from the row above, in the same
      // direction as everywhere else.
      const float* a = r + 1 < g.height ? s : s - g.stride;
      const float* b = r + 1 < g.height ? s + g.stride : s;
      for (int c = 0; c < g.width; ++c) d[c] = WrapPhaseDifference(b[c] - a[c]);
    }
  }
}

// With window >= 3, values are overwritten in place with their windowed maxima; a separable
// maximum gives the window-sized square. window 5 gives h = 2 and a 5 x 5 square. With accumulate,
// the result is added to out instead of replacing it.
void WindowedMaxGradient(float* values, const uint8_t* flags, const WeightGrid& g, int window,
                         float* out, bool accumulate) {
  // Windows under 3 pass the values through unchanged.
  if (window < 3) {
    for (int r = 0; r < g.height; ++r) {
      const float* v = values + size_t(r) * g.stride;
      float* o = out + size_t(r) * g.stride;
      for (int c = 0; c < g.width; ++c) o[c] = accumulate ? o[c] + v[c] : v[c];
    }
    return;
  }
  const int h = window / 2;
  // |value| of the unflagged pixels, 0 for the others (every |value| is at
  // least 0, so a window of flagged pixels only gives 0); then the largest
  // along the rows, and along the columns into out.
  std::vector<float> row(size_t(g.width));
  for (int r = 0; r < g.height; ++r) {
    float* v = values + size_t(r) * g.stride;
    const uint8_t* f = flags + size_t(r) * g.stride;
    // Excluded pixels enter as 0, so they cannot raise a neighbour's maximum.
    for (int c = 0; c < g.width; ++c) v[c] = Excluded(f[c]) ? 0.0f : std::fabs(v[c]);
    std::copy(v, v + g.width, row.begin());
    for (int off = 1; off <= h && off < g.width; ++off) {
      for (int c = 0; c + off < g.width; ++c) v[c] = std::max(v[c], row[size_t(c + off)]);
      for (int c = off; c < g.width; ++c) v[c] = std::max(v[c], row[size_t(c - off)]);
    }
  }
  for (int r = 0; r < g.height; ++r) {
    // The window is clamped at the top and bottom rows.
    const int r0 = std::max(0, r - h), r1 = std::min(g.height - 1, r + h);
    std::copy(values + size_t(r0) * g.stride, values + size_t(r0) * g.stride + g.width,
              row.begin());
    for (int rr = r0 + 1; rr <= r1; ++rr) {
      const float* v = values + size_t(rr) * g.stride;
      for (int c = 0; c < g.width; ++c) row[size_t(c)] = std::max(row[size_t(c)], v[c]);
    }
    float* o = out + size_t(r) * g.stride;
    for (int c = 0; c < g.width; ++c) o[c] = accumulate ? o[c] + row[size_t(c)] : row[size_t(c)];
  }
}

// out = the windowed max of |dx| plus the windowed max of |dy|. The dx pass writes out, and the dy
// pass adds to it.
void MaxGradientQuality(const float* surface, const uint8_t* flags, const WeightGrid& g, int window,
                        float* out) {
  // temp spans the full stride, since WrappedDifferences writes through it.
  ExitArray<float> temp = AllocateOrExit<float>(size_t(g.height) * size_t(g.stride), "temp data");
  std::printf("Extracting dx gradients\n");
  WrappedDifferences(surface, g, true, temp.get());
  std::printf("Extracting dx max's\n");
  WindowedMaxGradient(temp.get(), flags, g, window, out, false);
  std::printf("Extracting dy gradients\n");
  WrappedDifferences(surface, g, false, temp.get());
  std::printf("Extracting dy max's\n");
  WindowedMaxGradient(temp.get(), flags, g, window, out, true);
}

void ComputeQualityMap(int mode, const float* surface, const uint8_t* flags, const WeightGrid& g,
                       int window, float* weights) {
  if (mode != 1) {
    for (int r = 0; r < g.height; ++r) {
      const uint8_t* f = flags + size_t(r) * g.stride;
      float* w = weights + size_t(r) * g.stride;
      for (int c = 0; c < g.width; ++c) w[c] = Excluded(f[c]) ? 0.0f : 1.0f;
    }
    return;
  }
  // After this call, the weights hold gradient sums; they are mapped to 0..1 below.
  MaxGradientQuality(surface, flags, g, window, weights);
  float gmin = weights[0], gmax = weights[0];
  for (int r = 0; r < g.height; ++r) {
    const float* w = weights + size_t(r) * g.stride;
    for (int c = 0; c < g.width; ++c) {
      gmin = std::min(gmin, w[c]);
      gmax = std::max(gmax, w[c]);
    }
  }
  std::printf("Min&max 'max phase gradient' = %lf %lf\n", double(gmin), double(gmax));
  // Equal gradients everywhere (a perfectly linear phase) are equally good,
  // not equally bad: every pixel keeps weight 1.
  const float range = gmax - gmin;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* f = flags + size_t(r) * g.stride;
    float* w = weights + size_t(r) * g.stride;
    for (int c = 0; c < g.width; ++c) {
      if (Excluded(f[c]))
        w[c] = 0.0f;
      else
        w[c] = range > 0.0f ? (gmax - w[c]) / range : 1.0f;
    }
  }
}

// Only unexcluded pixels are counted. Their values are clamped in place to 0..1, and the return
// value is their count.
int64_t QualityHistogram(float* values, const uint8_t* flags, const WeightGrid& g, int32_t* bins) {
  std::fill(bins, bins + kQualityBins, 0);
  int64_t total = 0;
  bool warned = false;
  float lowest = 0.0f, highest = 0.0f;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* f = flags + size_t(r) * g.stride;
    float* v = values + size_t(r) * g.stride;
    for (int c = 0; c < g.width; ++c) {
      if (Excluded(f[c])) continue;
      float q = v[c];
      if (total == 0) lowest = highest = q;
      lowest = std::min(lowest, q);
      highest = std::max(highest, q);
      if ((q < -0.00001f || q > 1.00001f) && !warned) {
        std::printf("WARNING: Quality values must be between 0 and 1!\n");
        std::printf("(Found a magnitude of %f.)\n", double(q));
        std::printf("Results of this run may be invalid!\n\n");
        warned = true;
      }
      q = std::min(1.0f, std::max(0.0f, q));
      v[c] = q;
      // Truncation puts q into its bin; q = 1 would index one past the end, so it goes to the last
      // bin.
      ++bins[std::min(kQualityBins - 1, int(q * kQualityBins))];
      ++total;
    }
  }
  std::printf("Min & max qual = %lf, %lf\nHistogram (percentages) = \n", double(lowest),
              double(highest));
  // The printout groups the bins into ten runs of 1000 bins each.
  for (int j = 0; j < 10; ++j) {
    int64_t n = 0;
    for (int i = 1000 * j; i < 1000 * j + 1000; ++i) n += bins[i];
    std::printf("Bins %.3f-%.3f:  %d\n", j / 10.0, (j + 1) / 10.0,
                int(std::floor(Percent(n, total) + 0.5)));
  }
  return total;
}

void EqualizeAndThresholdQuality(float* weights, const uint8_t* flags, const WeightGrid& g) {
  std::vector<int32_t> bins(kQualityBins);
  std::printf("Computing histogram, equalizing & applying threshold\n");
  const int64_t total = QualityHistogram(weights, flags, g, bins.data());

  // lo and hi are the qualities at the 5th and 95th percentile bins. Between them the values are
  // stretched linearly, and outside them they go to 0 or 1.
  const double lo = BinReaching(bins.data(), double(total) * 5 / 100) / double(kQualityBins);
  double hi = BinReaching(bins.data(), double(total) * 95 / 100) / double(kQualityBins);
  // When most values share one bin, lo can reach hi; nudging hi avoids a division by 0.
  if (lo >= hi) hi = lo + 0.0001;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* f = flags + size_t(r) * g.stride;
    float* w = weights + size_t(r) * g.stride;
    for (int c = 0; c < g.width; ++c) {
      if (Excluded(f[c])) continue;
      const double q = w[c];
      w[c] = q < lo ? 0.0f : q > hi ? 1.0f : static_cast<float>((q - lo) / (hi - lo));
    }
  }
  std::printf("Stretching histogram...\n");
  // The histogram is rebuilt from the stretched values for the trough search.
  QualityHistogram(weights, flags, g, bins.data());

  std::printf("Looking for trough of histogram to set threshold...\n");
  double threshold = -1.0;
  // The bins are grouped into 10, 20, ... 100 groups until a trough is found. A drop of more than
  // 1 point starts the downhill, and a rise of more than 0.5 point after it marks the trough. For
  // example, group shares 30, 20, 5, 8 go downhill at J = 1 and rise at J = 3, so groups 0..2 lie
  // below the trough.
  for (int n = 10; n <= 100 && threshold < 0.0; n += 10) {
    std::vector<double> coarse(static_cast<size_t>(n));
    std::vector<int64_t> counts(static_cast<size_t>(n));
    for (int J = 0; J < n; ++J) {
      int64_t count = 0;
      for (int i = J * kQualityBins / n; i < (J + 1) * kQualityBins / n; ++i) count += bins[i];
      counts[size_t(J)] = count;
      coarse[size_t(J)] = Percent(count, total);
    }
    bool downhill = false;
    for (int J = 1; J < n; ++J) {
      if (!downhill) {
        if (coarse[size_t(J)] < coarse[size_t(J - 1)] - 1.0) {
          downhill = true;
          std::printf("Downhill at %d\n", J);
        }
      } else if (coarse[size_t(J)] > coarse[size_t(J - 1)] + 0.5) {
        // The pixels of the coarse bins before the rise, counted (the sum of
        // their percentages, scaled back, can land a rounding above the count
        // and move the threshold past the first bin of the next cluster).
        double percent = 0.0;
        int64_t below = 0;
        for (int i = 0; i < J; ++i) {
          percent += coarse[size_t(i)];
          below += counts[size_t(i)];
        }
        // The threshold is the upper edge of the bin where the count of those pixels is reached.
        const int k = BinReaching(bins.data(), double(below));
        // For the last two bins the threshold stays at 0.9999, so quality 1 still passes.
        threshold = k > kQualityBins - 2 ? 0.9999 : (k + 1) / double(kQualityBins);
        std::printf("Found trough.  Setting threshold to %g (%g%%).\n", threshold, percent);
        break;
      }
    }
  }
  // When no trough is found, the threshold falls at the median bin.
  if (threshold < 0.0) {
    const int k = BinReaching(bins.data(), double(total) / 2);
    threshold = k > kQualityBins - 2 ? 0.9999 : (k + 1) / double(kQualityBins);
    std::printf("Could not find min of histogram.\n");
    std::printf("Setting thresh at 50%%.\n");
  }

  std::printf("Threshold = %lf\n", threshold);
  int64_t zeros = 0;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* f = flags + size_t(r) * g.stride;
    float* w = weights + size_t(r) * g.stride;
    for (int c = 0; c < g.width; ++c) {
      if (Excluded(f[c])) continue;
      // The weights become strictly 0 or 1.
      w[c] = double(w[c]) < threshold ? 0.0f : 1.0f;
      if (w[c] == 0.0f) ++zeros;
    }
  }
  std::printf("%lg percent of the weights are now zero-weights\n", Percent(zeros, total));
}

// The same square dilation, applied to the zero weights of the image part: every pixel within
// radius of a zero weight (in either axis) gets weight 0.
void DilateZeroWeights(float* weights, const WeightGrid& g, int radius) {
  if (radius <= 0 || g.width <= 0 || g.height <= 0) return;
  const size_t n = size_t(g.width) * size_t(g.height);
  ExitArray<uint8_t> temp = AllocateOrExit<uint8_t>(2 * n, "temp array");
  uint8_t* marks = temp.get();
  for (int r = 0; r < g.height; ++r) {
    const float* w = weights + size_t(r) * g.stride;
    uint8_t* m = marks + size_t(r) * g.width;
    for (int c = 0; c < g.width; ++c) m[c] = w[c] == 0.0f ? 1 : 0;
  }
  DilateMarks(marks, marks + n, g.width, g.height, radius);
  for (int r = 0; r < g.height; ++r) {
    float* w = weights + size_t(r) * g.stride;
    const uint8_t* m = marks + size_t(r) * g.width;
    for (int c = 0; c < g.width; ++c)
      if (m[c]) w[c] = 0.0f;
  }
}
