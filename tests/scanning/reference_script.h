#pragma once
// The files and the command line of the reference script
// (bench/scanning/reference_unwrap.py) beyond its scikit-image mode, for the
// cross-checks and the benchmarks: maps travel as two little-endian int32
// (rows, columns) and the elements in row order (WriteRawMap writes them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <opencv2/core/mat.hpp>
#include <regex>
#include <string>

#include "scikit_unwrap.h"  // WriteRawMap

namespace scanning_fixtures {

// A float map; empty when the file is missing or short.
inline cv::Mat ReadRawFloatMap(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  int32_t header[2] = {0, 0};
  f.read(reinterpret_cast<char*>(header), sizeof header);
  if (!f || header[0] <= 0 || header[1] <= 0) return cv::Mat();
  cv::Mat m(header[0], header[1], CV_32FC1);
  f.read(m.ptr<char>(), std::streamsize(m.total() * sizeof(float)));
  return f ? m : cv::Mat();
}

// The shell command that runs the script with python and the arguments
// (each already quoted as it needs).
inline std::string ReferenceCommand(const char* python, const char* script,
                                    const std::string& arguments) {
  return std::string("'") + python + "' '" + script + "' " + arguments;
}

// Runs a timing command of the script and reads its lines
// "<name> <columns>x<rows> <best seconds> <mean seconds>": the best time of
// each size.
inline std::map<std::string, double> ReadReferenceTimes(const std::string& command) {
  std::map<std::string, double> times;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char name[64], size[32];
    double best, mean;
    while (std::fscanf(pipe, "%63s %31s %lf %lf", name, size, &best, &mean) == 4)
      times[size] = best;
    pclose(pipe);
  }
  return times;
}

// Whether a --benchmark_filter on the command line leaves the row out (a
// benchmark then need not run the script for it).
inline bool FilterLeavesOut(int argc, char** argv, const char* row) {
  const std::string flag = "--benchmark_filter=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(flag, 0) != 0) continue;
    try {
      return !std::regex_search(row, std::regex(arg.substr(flag.size())));
    } catch (const std::regex_error&) {
      return false;
    }
  }
  return false;
}

}  // namespace scanning_fixtures
