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

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "rt_host_session.h"

namespace {

using gui_test::Eventually;
using gui_test::RtHostSession;
using gui_test::Sleep;
using gui_test::XServer;

TEST(RtScanGui, ThePlaneBecomesTheReferenceAndTheSphereIsScannedLive) {
  XServer x;
  ASSERT_NE(x.display(), nullptr);
  RtHostSession session;
  ASSERT_TRUE(session.Start("sorvane-rt-scan", x)) << session.failure;
  const gui_test::ProgramFolders& folders = session.folders;
  auto run = [&](const std::string& line) { session.Run(line); };
  auto logged = [&](const std::string& text, double seconds = 20) {
    return session.Logged(text, seconds);
  };
  const std::string captured = session.CaptureReferenceSet(x, 6);
  ASSERT_FALSE(captured.empty()) << session.failure;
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

  ASSERT_TRUE(session.ScanSphereWithReference(captured, 3)) << session.failure;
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
    if (!Eventually([&] { return session.TimesLogged("run state") >= dumps; }, 20) ||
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
    ASSERT_GT(d.size(), 10000u) << what << "\n" << session.Log();
    EXPECT_LT(cloud.plane, cloud.total / 100) << what;
    double sum = 0;
    for (double v : d) sum += v * v;
    const double rms = std::sqrt(sum / d.size());
    std::sort(d.begin(), d.end());
    const double p95 = d[size_t(0.95 * (d.size() - 1))];
    const std::string text = session.Log();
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
