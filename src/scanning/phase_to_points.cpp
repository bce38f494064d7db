/*
 * Converts the unwrapped object phase into 3-D points, with optional colours. PhaseToPoints scales
 * the phase after removing a linear ramp. PhaseDifferenceToPoints subtracts a reference phase and
 * applies the geometry model that the first set ConversionModel flag selects. Both functions visit
 * every step-th row and column, and use only pixels whose low-modulation mask is 0 and whose state
 * is UnwrappedMark. PointSink packs the points densely, copies texture colours, records each
 * pixel's point index (or -1) in IndexGrid, and enforces the ScanCloud capacity. Each function
 * returns the number of points written.
 */
#include "scanning/phase_to_points.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>

#include "scanning/state.h"

namespace {

// Depths and differences closer to 0 than this are 0.
constexpr float kZeroBand = 0.0001f;

// The band is open: 0.00005 becomes 0, but -0.0001 stays as it is.
inline float Snap(float v) { return (v > -kZeroBand && v < kZeroBand) ? 0.0f : v; }

inline bool Finite(float x, float y, float z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The object maps the conversion reads, checked to belong together.
bool ObjectMapsReady() {
  // TextureMap is not required here; PointSink checks it on its own.
  const PhaseMapSetState& s = PhaseMapSet;
  if (s.ObjectPhase.empty() || s.ObjectLowModulationMask.empty() || s.UnwrapStateMap.empty())
    return false;
  const cv::Size size = s.ObjectPhase.size();
  return s.ObjectPhase.type() == CV_32FC1 && s.ObjectLowModulationMask.type() == CV_8UC1 &&
         s.UnwrapStateMap.type() == CV_32FC1 && s.ObjectLowModulationMask.size() == size &&
         s.UnwrapStateMap.size() == size;
}

// Where the points of one call go: the caller's arrays, bounded by the scan
// buffers' capacity when they are the scan buffers, and the index grid.
class PointSink {
 public:
  // Colours are written only when a colours array is given and TextureMap is a float RGB map of
  // the phase's size; otherwise the colours array is left untouched. The count limit applies only
  // when the target is ScanCloud.ScanPoints with a positive capacity; any other array is
  // unbounded.
  PointSink(Vec3f* points, ColorRGBA* colours) : points_(points), colours_(colours) {
    const PhaseMapSetState& s = PhaseMapSet;
    if (colours_ && !s.TextureMap.empty() && s.TextureMap.type() == CV_32FC3 &&
        s.TextureMap.size() == s.ObjectPhase.size())
      texture_ = &s.TextureMap;
    if (points == ScanCloud.ScanPoints && ScanCloud.Capacity > 0) limit_ = ScanCloud.Capacity;
  }

  // Callers test this before each pixel, so a full buffer ends the whole call. Pixels after that
  // point keep whatever IndexGrid held before.
  bool Full() const { return count_ >= limit_; }

  // A non-finite point is dropped and its grid cell set to -1. The count does not advance, so the
  // next point fills the same slot.
  void Add(int r, int c, float x, float y, float z) {
    if (!Finite(x, y, z)) {
      Skip(r, c);
      return;
    }
    points_[count_] = Vec3f(x, y, z);
    if (texture_) {
      const float* rgb = texture_->ptr<float>(r) + 3 * c;
      colours_[count_] = ColorRGBA(rgb[0], rgb[1], rgb[2], 1.0f);
    }
    // The stored index counts from the start of this call's output array.
    if (InGrid(r, c)) IndexGrid[r][c] = static_cast<int32_t>(count_);
    ++count_;
  }

  void Skip(int r, int c) {
    if (InGrid(r, c)) IndexGrid[r][c] = -1;
  }

  int Count() const { return static_cast<int>(count_); }

 private:
  // Rows of the grid may be null. Indices from the loops are never negative, so only the upper
  // bounds are checked.
  static bool InGrid(int r, int c) {
    return IndexGrid && r < IndexGridRows && c < IndexGridColumns && IndexGrid[r];
  }

  Vec3f* points_;
  ColorRGBA* colours_;
  const cv::Mat* texture_ = nullptr;
  int64_t count_ = 0;
  int64_t limit_ = std::numeric_limits<int64_t>::max();
};

// A map one pixel wide or high spans no millimetres per pixel (the scales
// divide by the width and height less one): it gives no points, and its
// selected pixels get -1 in the grid like any other pixel that gives none.
int NoPointsFromALine(Vec3f* points, ColorRGBA* colours, int step) {
  // The same pixel selection as the converters, but every selected pixel is marked -1 and no point
  // is written.
  const cv::Mat& low = PhaseMapSet.ObjectLowModulationMask;
  const cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  PointSink sink(points, colours);
  for (int r = 0; r < low.rows; r += step)
    for (int c = 0; c < low.cols; c += step)
      if (low.at<uint8_t>(r, c) == 0 && states.at<float>(r, c) == UnwrappedMark) sink.Skip(r, c);
  return 0;
}

enum class Geometry { Model1, Model2, Model3, Model4, Model5 };

// The first set flag wins, in order Model1 to Model5. With none set, Model2 is used.
Geometry ChosenGeometry() {
  if (ConversionModel.Model1) return Geometry::Model1;
  if (ConversionModel.Model2) return Geometry::Model2;
  if (ConversionModel.Model3) return Geometry::Model3;
  if (ConversionModel.Model4) return Geometry::Model4;
  if (ConversionModel.Model5) return Geometry::Model5;
  return Geometry::Model2;
}

}  // namespace

// x and y run from 0 to W and H. Example: W = 100 with 101 columns gives sx = 1, so column 50
// lands at x = 50. A step below 1 is treated as 1.
int PhaseToPoints(float W, Vec3f* points, ColorRGBA* colours, float H, float Skew, float Scale,
                  int step) {
  if (!points || !ObjectMapsReady()) return 0;
  if (step < 1) step = 1;
  const cv::Mat& phase = PhaseMapSet.ObjectPhase;
  const cv::Mat& low = PhaseMapSet.ObjectLowModulationMask;
  const cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  const int rows = phase.rows, cols = phase.cols;
  if (rows < 2 || cols < 2) return NoPointsFromALine(points, colours, step);
  const float sx = static_cast<float>(double(W) / (cols - 1));
  const float sy = static_cast<float>(double(H) / (rows - 1));
  const bool vertical = VerticalFringes != 0;
  PointSink sink(points, colours);
  for (int r = 0; r < rows; r += step) {
    const float* ph = phase.ptr<float>(r);
    const uint8_t* lo = low.ptr<uint8_t>(r);
    const float* st = states.ptr<float>(r);
    const float y = static_cast<float>(r * double(sy));
    for (int c = 0; c < cols; c += step) {
      if (lo[c] != 0 || st[c] != UnwrappedMark) continue;
      if (sink.Full()) return sink.Count();
      const float x = static_cast<float>(c * double(sx));
      // For vertical fringes the ramp grows with the column. For horizontal fringes it falls with
      // the distance from the middle row, where rows / 2 is integer division. Example: 100
      // columns, Skew 10, column 50 gives a ramp of 5, so a phase of 7 gives z = 2 * Scale.
      const float ramp = vertical ? static_cast<float>(double(c) / cols * Skew)
                                  : static_cast<float>(0.5 - double(r - rows / 2) / Skew);
      const float z = Snap(static_cast<float>((double(ph[c]) - ramp) * Scale));
      sink.Add(r, c, x, y, z);
    }
  }
  return sink.Count();
}

// Unlike PhaseToPoints, this function needs a colours array, and it rejects a reference that is
// not one-channel float of the phase's size. Coordinates are centred on the map rather than
// starting at its corner.
int PhaseDifferenceToPoints(Vec3f* points, ColorRGBA* colours, const cv::Mat& reference_phase,
                            float P, float D, float Do, float L, float W, float H, float X, float Y,
                            float Z, int step, int remove_ref) {
  if (!points || !colours || !ObjectMapsReady()) return 0;
  const cv::Mat& phase = PhaseMapSet.ObjectPhase;
  if (reference_phase.empty() || reference_phase.type() != CV_32FC1 ||
      reference_phase.size() != phase.size())
    return 0;
  if (step < 1) step = 1;
  const cv::Mat& low = PhaseMapSet.ObjectLowModulationMask;
  const cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  const int rows = phase.rows, cols = phase.cols;
  if (rows < 2 || cols < 2) return NoPointsFromALine(points, colours, step);
  // A pixel the object road reaches but whose reference fringes were too weak
  // to read has no reference phase to subtract: it gives no point.
  const cv::Mat& reference_low = PhaseMapSet.ReferenceLowModulationMask;
  // When the reference mask does not match the phase in type and size, no pixel is rejected for
  // reference weakness.
  const bool check_reference = reference_low.type() == CV_8UC1 && reference_low.size() == phase.size();

  // Example: D = 110, Do = 10, L = 100 gives theta = atan(1) = pi/4 and k = 1/sin(theta), about
  // 1.414. The trigonometric values are rounded to float before being held as double.
  const float theta = static_cast<float>(std::atan(static_cast<float>((double(D) - Do) / L)));
  const double ct = static_cast<float>(std::cos(double(theta)));
  const double st = static_cast<float>(std::sin(double(theta)));
  const double tt = static_cast<float>(std::tan(double(theta)));
  const double k = static_cast<float>(1.0 / std::sin(double(theta)));
  const float B = static_cast<float>(double(W) / (cols - 1));
  const float C = static_cast<float>(double(H) / (rows - 1));
  // Pp is B * P: P scaled by the millimetres per column.
  const double Pp = static_cast<float>(double(B) * P);
  const float half_columns = static_cast<float>(cols * 0.5);
  const float half_rows = static_cast<float>(rows * 0.5);
  // Example: 101 columns give half_columns = 50.5 and centre_column = 50, so column 50 sits at x =
  // -0.5 * B.
  const int centre_column = static_cast<int>(std::floor(half_columns));
  const Geometry model = ChosenGeometry();
  const double dL = L, dD = D;

  PointSink sink(points, colours);
  for (int r = 0; r < rows; r += step) {
    const float* po = phase.ptr<float>(r);
    const float* pr = reference_phase.ptr<float>(r);
    const uint8_t* lo = low.ptr<uint8_t>(r);
    const float* sm = states.ptr<float>(r);
    const uint8_t* rlo = check_reference ? reference_low.ptr<uint8_t>(r) : nullptr;
    // The reference phase at this row's centre column; shift measures each object phase against
    // it.
    const float phi_c = pr[centre_column];
    const float y = static_cast<float>((double(r) - half_rows) * C);
    for (int c = 0; c < cols; c += step) {
      if (lo[c] != 0 || sm[c] != UnwrappedMark) continue;
      if (sink.Full()) return sink.Count();
      if (rlo && rlo[c] != 0) {
        sink.Skip(r, c);
        continue;
      }
      // Differences within 0.0001 of zero become exactly 0, which remove_ref below relies on.
      const float delta = Snap(po[c] - pr[c]);
      float x = static_cast<float>((double(c) - half_columns) * B);
      const double shift = double(po[c]) - double(phi_c);  // object minus centre reference
      float depth = 0.0f;
      switch (model) {
        case Geometry::Model1: {
          const float R = static_cast<float>(double(x) * ct * st + dL);
          const float t1 =
              static_cast<float>(dL * dL * dD * ct / ((Pp * delta / ct) * (double(R) * R)));
          const float t2 = static_cast<float>(ct * dD * st / R);
          depth = static_cast<float>(dL / (double(t1) - t2 + 1.0));
          break;
        }
        // Example: Pp = 0.5, delta = 2 and theta = pi/4 give a depth of about 1.414.
        case Geometry::Model2:
          depth = static_cast<float>(Pp * delta * k);
          break;
        // The depth is S * L / (S + D) with S = -Pp * delta. The centred x is replaced by the
        // shifted phase times Pp.
        case Geometry::Model3: {
          const double S = -Pp * delta;
          depth = static_cast<float>(S * dL / (S + dD));
          x = static_cast<float>(shift * Pp);
          break;
        }
        // x4 starts as shift * Pp. A negative x4 is recomputed by the first formula, and the
        // second test then sees the updated value, so a result that turns positive is recomputed
        // again.
        case Geometry::Model4: {
          const double U = Pp * delta;
          const float Dp = static_cast<float>(U / st);
          depth = Dp;
          float x4 = static_cast<float>(shift * Pp);
          if (x4 < 0.0f) {
            const float inner = static_cast<float>(9.6 * x4 * Dp / (dL - Dp) + double(Dp) * tt);
            const float with_u = static_cast<float>(double(inner) - U);
            x4 = static_cast<float>((double(with_u) + shift) * Pp);
          }
          if (x4 > 0.0f) {
            const float inner = static_cast<float>(double(Dp) * tt - 5.7 * x4 * Dp / (dL - Dp));
            const float with_u = static_cast<float>(double(inner) - U);
            x4 = static_cast<float>((double(with_u) + shift) * Pp);
          }
          x = x4;
          break;
        }
        // The depth is U * L / (U + D). The bracket formula is chosen by the sign of the centred
        // column position x, and its result plus the shift, times Pp, becomes the new x.
        case Geometry::Model5: {
          const double U = Pp * delta;
          const float Dp = static_cast<float>(U * dL / (U + dD));
          depth = Dp;
          const float bracket =
              x <= 0.0f ? static_cast<float>(U - (5.4 * x * Dp + double(Dp) * dD) / (dL - Dp))
                        : static_cast<float>(U - (double(Dp) * dD - 13.0 * x * Dp) / (dL - Dp));
          x = static_cast<float>((double(bracket) + shift) * Pp);
          break;
        }
      }
      depth = Snap(depth);
      // The test runs after the model and uses the snapped delta, so it drops every pixel whose
      // difference lies within 0.0001 of zero.
      if (remove_ref && delta == 0.0f) {
        sink.Skip(r, c);
        continue;
      }
      // X, Y and Z scale each axis independently.
      sink.Add(r, c, x * X, y * Y, depth * Z);
    }
  }
  return sink.Count();
}
