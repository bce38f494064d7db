#pragma once
// A small scan grid drawn as text, one string per row: '#' a marked pixel the
// conversion gave a point, 'x' a marked pixel it gave none (-1 in the index
// grid), 'l' a marked pixel the low-modulation mask rejects, '.' a pixel no
// unwrapper marked; 'l' entries name point 0, as a stale entry may. Points are numbered row by row
// over the '#' pixels of the sampled rows and columns, as the conversion numbers them; the points
// lie on a flat grid of unit spacing (x = column, y = row, z = 0).
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "model/types.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"

namespace scanning_fixtures {

class GridPicture {
 public:
  explicit GridPicture(const std::vector<std::string>& rows, int step = 1) : step_(step) {
    rows_ = int(rows.size());
    cols_ = rows.empty() ? 0 : int(rows[0].size());
    states_ = cv::Mat(rows_, cols_, CV_32FC1, cv::Scalar(0));
    low_ = cv::Mat(rows_, cols_, CV_8UC1, cv::Scalar(0));
    grid_ = AllocateIndexGrid(rows_, cols_);
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        const char k = rows[size_t(r)][size_t(c)];
        grid_[r][c] = 99999;  // what an untouched entry may hold
        if (k != '.') states_.at<float>(r, c) = UnwrappedMark;
        // A rejected pixel is skipped by the conversion: its entry is whatever
        // an earlier scan left, here a number that names a real point.
        if (k == 'l') {
          low_.at<uint8_t>(r, c) = 1;
          grid_[r][c] = 0;
        }
        if (r % step != 0 || c % step != 0) continue;
        if (k == '#') {
          grid_[r][c] = int32_t(points_.size());
          points_.push_back(Vec3f(float(c), float(r), 0.0f));
        } else if (k == 'x') {
          grid_[r][c] = -1;
        }
      }
  }
  ~GridPicture() { FreeIndexGrid(grid_, rows_); }
  GridPicture(const GridPicture&) = delete;
  GridPicture& operator=(const GridPicture&) = delete;

  ScanGridSource Source() const {
    ScanGridSource s;
    s.state_map = &states_;
    s.low_modulation = &low_;
    s.index_grid = grid_;
    s.grid_rows = rows_;
    s.grid_cols = cols_;
    s.point_count = int32_t(points_.size());
    s.step = step_;
    return s;
  }
  std::vector<Vec3f>& points() { return points_; }
  int32_t** grid() { return grid_; }
  cv::Mat& low_modulation() { return low_; }

 private:
  int rows_ = 0, cols_ = 0, step_ = 1;
  cv::Mat states_, low_;
  int32_t** grid_ = nullptr;
  std::vector<Vec3f> points_;
};

}  // namespace scanning_fixtures
