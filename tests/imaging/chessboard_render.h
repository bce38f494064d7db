#pragma once
// Chessboard photographs rendered with a known pinhole camera (no
// distortion), for the calibration's tests and benchmark: each pixel is the
// mean of 4 x 4 samples, a sample black or white by the square of the board
// that its ray meets. The board lies in its plane z = 0 with square (i, j)
// (column i, row j) at [i s, (i+1) s) x [j s, (j+1) s); outside it is white.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace chessboard_render {

struct Board {
  int squares_x = 16, squares_y = 13;
  double square = 14.0;
};

struct View {
  cv::Matx33d rotation;  // board to camera
  cv::Vec3d translation;
};

inline cv::Matx33d Intrinsics(double fx, double fy, double cx, double cy) {
  return cv::Matx33d(fx, 0, cx, 0, fy, cy, 0, 0, 1);
}

inline cv::Mat Render(const Board& b, const cv::Matx33d& k, const View& v, cv::Size size) {
  // Image pixel -> board plane: the inverse of K [r1 r2 t].
  const cv::Matx33d h = k * cv::Matx33d(v.rotation(0, 0), v.rotation(0, 1), v.translation[0],
                                        v.rotation(1, 0), v.rotation(1, 1), v.translation[1],
                                        v.rotation(2, 0), v.rotation(2, 1), v.translation[2]);
  const cv::Matx33d inv = h.inv();
  cv::Mat image(size, CV_8UC3);
  const double width = b.squares_x * b.square, height = b.squares_y * b.square;
  for (int y = 0; y < size.height; ++y) {
    auto* row = image.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size.width; ++x) {
      int white = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const cv::Vec3d p = inv * cv::Vec3d(x + (sx + 0.5) / 4 - 0.5, y + (sy + 0.5) / 4 - 0.5, 1);
          const double u = p[0] / p[2], w = p[1] / p[2];
          if (u < 0 || w < 0 || u >= width || w >= height) {
            ++white;
            continue;
          }
          const int i = int(u / b.square), j = int(w / b.square);
          if ((i + j) % 2 == 1) ++white;
        }
      const auto level = uchar(std::lround(255.0 * white / 16));
      row[x] = cv::Vec3b(level, level, level);
    }
  }
  return image;
}

// A pose looking at the board's centre from distance z, tilted by ax about
// the board's x axis and ay about its y axis, turned by az in its plane
// (degrees), its centre shifted by (dx, dy) in millimetres.
inline View Pose(const Board& b, double z, double ax, double ay, double az, double dx = 0,
                 double dy = 0) {
  const double d = CV_PI / 180.0;
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(ax * d, 0, 0), r);
  cv::Matx33d ry, rz;
  cv::Rodrigues(cv::Vec3d(0, ay * d, 0), ry);
  cv::Rodrigues(cv::Vec3d(0, 0, az * d), rz);
  View v;
  v.rotation = r * ry * rz;
  const cv::Vec3d centre(b.squares_x * b.square / 2, b.squares_y * b.square / 2, 0);
  v.translation = cv::Vec3d(dx, dy, z) - v.rotation * centre;
  return v;
}

// The narrowest square of the board as seen in the view, in pixels along
// the image rows.
inline double NarrowestSquare(const Board& b, const cv::Matx33d& k, const View& v) {
  auto column = [&](double u, double w) {
    const cv::Vec3d p = k * (v.rotation * cv::Vec3d(u, w, 0) + v.translation);
    return p[0] / p[2];
  };
  double narrowest = 1e300;
  for (int i = 0; i < b.squares_x; ++i)
    for (int j = 0; j <= b.squares_y; ++j)
      narrowest = std::min(narrowest, std::abs(column((i + 1) * b.square, j * b.square) -
                                               column(i * b.square, j * b.square)));
  return narrowest;
}

// The 15 views the tests use: 640 x 480 images of the 16 x 13 board of 14
// mm under fx 450, fy 370, cx 320, cy 240, tilted up to 10 degrees about
// the board's x axis and 2 about its y axis. Every square stays at least 32
// pixels wide (32.5), as the corner refinement's window of half-size 15 x
// 12 needs, and every inner corner inside the frame; the tilt leaves the
// frame no room for more.
inline cv::Matx33d TestIntrinsics() { return Intrinsics(450, 370, 320, 240); }
inline std::vector<View> TestViews(const Board& b) {
  const double a = 10, c = 2;
  const double tilts[15][2] = {{0, 0},   {a, 0},   {-a, 0},  {0, c},   {0, -c},
                               {a * .8, c * .8},   {-a * .8, c * .8}, {a * .8, -c * .8},
                               {-a * .8, -c * .8}, {a * .6, 0},       {0, c * .6},
                               {-a * .6, c * .4},  {a * .4, -c * .6}, {a, c * .4},
                               {-a * .4, -c}};
  std::vector<View> views;
  for (const auto& t : tilts) views.push_back(Pose(b, 175.0, t[0], t[1], 0));
  return views;
}

// Writes the views as <folder>/<stem>0.<ext> ... and returns the names.
inline std::vector<std::string> WriteSeries(const std::string& folder, const std::string& stem,
                                            const std::string& ext) {
  const Board b;
  std::vector<std::string> names;
  int n = 0;
  for (const View& v : TestViews(b)) {
    const std::string name = folder + "/" + stem + std::to_string(n++) + "." + ext;
    cv::imwrite(name, Render(b, TestIntrinsics(), v, cv::Size(640, 480)));
    names.push_back(name);
  }
  return names;
}

// The angle in degrees between two rotations.
inline double AngleBetween(const cv::Matx33d& a, const cv::Matx33d& b) {
  const cv::Matx33d d = a.t() * b;
  const double c = std::max(-1.0, std::min(1.0, (cv::trace(d) - 1) / 2));
  return std::acos(c) * 180.0 / CV_PI;
}

}  // namespace chessboard_render
