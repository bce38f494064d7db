// Real-time scanning in the real program under Xvfb, with the camera
// stand-in that sees the projector: patterns loaded into the pattern window,
// the camera started, the bare plane captured and saved as the reference set
// and loaded through the real-time steps choice (multi-level unwrapping),
// then the sphere scanned live and its live mesh exported by File > Export as
// PLY: its points lie on the true sphere, the plane removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>

#include "scanning/fringe_patterns.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
constexpr int kSize = 400, kPitch = 32;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RtScanGui, ThePlaneBecomesTheReferenceAndTheSphereIsScannedLive) {
  gui_test::ProgramFolders folders;
  ASSERT_TRUE(folders.Make("sorvane-rt-scan"));
  for (int k = 0; k < 4; ++k) {
    cv::Mat pattern(kSize, kSize, CV_32FC1);
    GenerateSinusoidalPattern(pattern, true, kPitch, kSize, kSize, FringePhaseShift(4, k), 127.5,
                              127.5);
    cv::Mat bytes;
    pattern.convertTo(bytes, CV_8UC1);
    ASSERT_TRUE(cv::imwrite(folders.files + "/fringe" + std::to_string(k) + ".bmp", bytes));
  }
  const std::string scene = folders.folder + "/scene", log = folders.folder + "/host.log",
                    commands = folders.folder + "/commands";
  std::ofstream(scene) << "plane\n";
  std::ofstream(commands).flush();
  std::vector<std::string> env = folders.env;
  env.push_back("SORVANE_CAMERA0=projector:" + std::to_string(kSize) + "x" + std::to_string(kSize) +
                "," + scene);
  env.push_back("RT_HOST_LOG=" + log);
  env.push_back("RT_HOST_COMMANDS=" + commands);
  ASSERT_EQ(chdir(folders.files.c_str()), 0);
  XServer x;
  ASSERT_NE(x.display(), nullptr);
  Process program({RT_HOST_BIN}, env);
  ASSERT_TRUE(x.WaitFor(kTitle, 60)) << "the program did not start";
  Sleep(1.0);
  auto run = [&](const std::string& line) {
    std::ofstream(commands, std::ios::app) << line << "\n";
  };
  auto logged = [&](const std::string& text, double seconds = 20) {
    return Eventually([&] { return ReadAll(log).find(text) != std::string::npos; }, seconds);
  };

  run("pick 3D Scanning/Camera Module");
  run("panel enable_rt 1");
  run("file " + folders.files + "/fringe2.bmp");
  run("ImportPatternImages4");
  run("panel delay 6");
  run("ShowScanningModuleDialog");
  ASSERT_TRUE(x.WaitFor("Switching PS Patterns - KvqScanner Image Viewer", 20));
  run("StartCamera");
  ASSERT_TRUE(logged("run StartCamera"));
  Sleep(2.0);
  run("SavePsImagesCallback");
  const std::string captured = folders.folder + "/home/Documents/SORVANE SCANNER/CapturedImages/";
  ASSERT_TRUE(Eventually([&] { return !cv::imread(captured + "step4_1000004.bmp").empty(); }, 30))
      << ReadAll(log);
  Sleep(0.5);
  // The saved set: four fringe images of the plane and the texture (white).
  const cv::Mat texture = cv::imread(captured + "step4_1000004.bmp", cv::IMREAD_GRAYSCALE);
  EXPECT_GT(cv::mean(texture)[0], 100);
  for (int k = 0; k < 4; ++k) {
    const cv::Mat slot =
        cv::imread(captured + "step4_100000" + std::to_string(k) + ".bmp", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(slot.empty());
    cv::Scalar mean, deviation;
    cv::meanStdDev(slot, mean, deviation);
    EXPECT_GT(deviation[0], 30) << "slot " << k << " shows no fringes";
  }

  run("module enable_rts 1");
  run("module with_ref 1");
  for (const char* setting :
       {"unwrapping 3", "pitch 32", "distance 200", "baseline 60", "plane_width 12",
        "plane_height 12", "barycenter 0", "remove_ref 1", "render 1"})
    run(std::string("module ") + setting);
  run("file " + captured + "step4_1000001.bmp");
  run("module rts_steps 2");
  ASSERT_TRUE(
      logged("Done|Phase of Reference images have been wrapped and unwrapped successfully!"))
      << ReadAll(log);
  run("module start_reference 1");
  std::ofstream(scene, std::ios::trunc) << "sphere\n";
  Sleep(4.0);
  // The live mesh ("ON Triangulation", once a cloud exists): a PLY file
  // holds triangles, not a bare cloud.
  run("TriangulationOnCallback");
  // The live cloud, exported: inside the sphere's outline every point on the
  // true sphere (radius 3 about the plane's origin), and the plane (outside
  // it) removed.
  int dumps = 0;
  struct Cloud {
    std::vector<double> d;  // distances to the sphere inside its outline
    size_t plane = 0, total = 0;
  };
  auto dump = [&]() {
    // File > Export of the live scan as PLY (the first entry of the
    // chooser's list), read back by VTK.
    Cloud cloud;
    const std::string path = folders.folder + "/live" + std::to_string(++dumps) + ".ply";
    run("file " + path);
    run("ExportCallback");
    run("state");
    // The state line follows the export's box. Before the first live mesh
    // the export is refused (no triangles).
    const auto states = [&] {
      const std::string text = ReadAll(log);
      int n = 0;
      for (size_t at = text.find("run state"); at != std::string::npos;
           at = text.find("run state", at + 1))
        ++n;
      return n;
    };
    if (!Eventually([&] { return states() >= dumps; }, 20) ||
        !logged("Done|File has been exported at " + path, 0.1))
      return cloud;
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* ply = reader->GetOutput();
    EXPECT_GT(ply->GetNumberOfPolys(), ply->GetNumberOfPoints()) << path;
    for (vtkIdType i = 0; i < ply->GetNumberOfPoints(); ++i, ++cloud.total) {
      double p[3];
      ply->GetPoint(i, p);
      const double r = std::hypot(p[0], p[1]);
      if (r < 2.9) cloud.d.push_back(std::fabs(std::sqrt(r * r + p[2] * p[2]) - 3.0));
      if (r > 3.1) ++cloud.plane;
    }
    return cloud;
  };
  auto check_cloud = [&](const char* what, bool after_change = true) {
    // A busy machine processes a set every few seconds: after a change the
    // first cloud made since is waited for (the plane is gone from it).
    Cloud cloud = dump();
    if (after_change)
      Eventually([&] {
        if (cloud.d.size() > 10000 && cloud.plane < cloud.total / 100) return true;
        cloud = dump();
        return false;
      }, 60);
    std::vector<double>& d = cloud.d;
    ASSERT_GT(d.size(), 10000u) << what << "\n" << ReadAll(log);
    EXPECT_LT(cloud.plane, cloud.total / 100) << what;
    double sum = 0;
    for (double v : d) sum += v * v;
    const double rms = std::sqrt(sum / d.size());
    std::sort(d.begin(), d.end());
    const double p95 = d[size_t(0.95 * (d.size() - 1))];
    const std::string text = ReadAll(log);
    const size_t at = text.rfind("state sets");
    if (at != std::string::npos)
      std::printf("%s\n", text.substr(at, text.find('\n', at) - at).c_str());
    std::printf("%s: %zu points on the sphere, %zu beyond it, RMS %.4f, 95th percentile %.4f\n",
                what, d.size(), cloud.plane, rms, p95);
    EXPECT_LE(rms, 0.01 * 6) << what;  // 1% of the diameter
    EXPECT_LE(p95, 0.02 * 6) << what;  // 2%
  };
  check_cloud("delay 6");
  // With two frames per pattern no set mixes two patterns: the cloud stays.
  run("panel delay 2");
  Sleep(3.0);
  check_cloud("delay 2");
  Sleep(1.0);
  check_cloud("delay 2, later", false);
  run("StopCamera");
  ASSERT_TRUE(logged("run StopCamera", 30));
}

}  // namespace
