#pragma once
// scikit-image's unwrap_phase, run through bench/scanning/reference_unwrap.py
// by the interpreter the build found (the including target defines
// SORVANE_REFERENCE_PYTHON, empty when there is none, and
// SORVANE_REFERENCE_SCRIPT). Each call works in a folder of its own, since
// the tests run side by side.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/core.hpp>
#include <string>

namespace scanning_fixtures {

inline bool ScikitAvailable() { return SORVANE_REFERENCE_PYTHON[0] != '\0'; }

// Two little-endian int32 (rows, columns), then the elements row by row.
inline void WriteRawMap(const std::string& path, const cv::Mat& m) {
  std::ofstream f(path, std::ios::binary);
  const int32_t header[2] = {m.rows, m.cols};
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  for (int r = 0; r < m.rows; ++r)
    f.write(m.ptr<const char>(r), std::streamsize(m.cols * m.elemSize()));
}

// unwrap_phase of the wrapped phase (CV_32FC1, cycles) masked where valid
// (CV_8UC1) is not 1; the result in cycles, 0 where masked. Empty when the
// reference cannot run.
inline cv::Mat ScikitUnwrap(const cv::Mat& wrapped, const cv::Mat& valid) {
  if (!ScikitAvailable()) return cv::Mat();
  char folder[] = "/tmp/sorvane_scikit_XXXXXX";
  if (!mkdtemp(folder)) return cv::Mat();
  const std::string dir = folder;
  const std::string in = dir + "/wrapped.f32", mask = dir + "/mask.u8",
                    out = dir + "/unwrapped.f32";
  cv::Mat radians;
  wrapped.convertTo(radians, CV_32F, 2 * M_PI);
  WriteRawMap(in, radians);
  WriteRawMap(mask, valid);
  const std::string command = std::string("'") + SORVANE_REFERENCE_PYTHON + "' '" +
                              SORVANE_REFERENCE_SCRIPT + "' unwrap '" + in + "' '" + mask + "' '" +
                              out + "'";
  cv::Mat result;
  if (std::system(command.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    int32_t header[2] = {0, 0};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    if (f && header[0] == wrapped.rows && header[1] == wrapped.cols) {
      result.create(header[0], header[1], CV_32FC1);
      f.read(result.ptr<char>(), std::streamsize(result.total() * sizeof(float)));
      if (f)
        result.convertTo(result, CV_32F, 1 / (2 * M_PI));
      else
        result.release();
    }
  }
  for (const std::string& file : {in, mask, out}) std::remove(file.c_str());
  rmdir(folder);
  return result;
}

}  // namespace scanning_fixtures
