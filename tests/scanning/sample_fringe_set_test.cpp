// The sample fringe set the start command lays out (data/Samples/
// fringe_images/sphere: the virtual scanner's capture of a sphere on its
// reference plane) through the offline road with the values its
// settings.txt gives, opened through the chooser as it first shows: the
// points are the sphere's front half on the plane.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_lifecycle.h"
#include "platform/paths.h"
#include "scanning/live_scan.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

const std::string kSet = SORVANE_SAMPLES_DIR "/fringe_images/sphere/";

// The "Name: value" lines of settings.txt (its other lines hold no ": ").
std::map<std::string, std::string> ReadSettings() {
  std::map<std::string, std::string> values;
  std::ifstream in(kSet + "settings.txt");
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return values;
}

TEST(SampleFringeSet, ItsSettingsScanTheSpheresFrontHalf) {
  const auto settings = ReadSettings();
  testing_support::ScopedScriptedDialogs dialogs;
  RegisterScanningResetSteps();
  ScanSetupValues setup;
  int steps = 0, model = 0;
  std::string method;
  for (const auto& [name, value] : settings) {
    const float number = std::strtof(value.c_str(), nullptr);
    if (name == "Phase-Shifting Algorithms") steps = std::atoi(value.c_str());
    else if (name == "Phase Unwrapping Algorithm") method = value;
    else if (name == "Phase-to-Coordinates Conv. Algorithms") model = std::atoi(value.c_str());
    else if (name == "Residue") ResidueThreshold = number;
    else if (name == "Range") setup.reference_range = number;
    else if (name == "P") setup.P = number;
    else if (name == "L") setup.L = number;
    else if (name == "D") setup.D = number;
    else if (name == "Do") setup.Do = number;
    else if (name == "W") setup.W = number;
    else if (name == "H") setup.H = number;
    else if (name == "X") setup.X = number;
    else if (name == "Y") setup.Y = number;
    else if (name == "Z") setup.Z = number;
    else ADD_FAILURE() << "settings.txt names a value the module does not have: " << name;
  }
  ASSERT_EQ(steps, 4) << "settings.txt names no step count the set has";
  ASSERT_EQ(method, "Quality-G");
  ASSERT_EQ(model, 2);
  setup.step = 1;
  setup.barycenter = 0;
  ScanModuleHooks().read_setup = [&](ScanSetupValues& v) {
    v = setup;
    return true;
  };

  // Opened through the chooser, as a user opens it. The chooser starts on
  // its first file type: every image of the set must show under it, or a
  // new user would see an empty folder.
  dialogs->file_answers.push_back({kSet + "sphere_1000000.bmp"});
  IdleScanUpdate = 1;
  ProcessPhaseFiles(steps, true, 0.5f, setup.reference_range);
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  ASSERT_EQ(dialogs->boxes[0].kind, testing_support::RecordedBox::FileChooser);
  EXPECT_EQ(dialogs->boxes[1].title, "Done");
  const platform::FileRequest& chooser = dialogs->boxes[0].request;
  std::istringstream entries(chooser.filter);
  std::string entry;
  for (int i = 0; i <= chooser.filter_index; ++i) std::getline(entries, entry);
  const std::string shown = entry.substr(entry.find('\t') + 1);
  int images = 0;
  for (const auto& file : std::filesystem::directory_iterator(kSet)) {
    const std::string name = file.path().filename().string();
    if (name == "settings.txt") continue;
    ++images;
    EXPECT_EQ(fnmatch(shown.c_str(), name.c_str(), 0), 0)
        << name << " is not listed under the chooser's first type " << entry;
  }
  EXPECT_EQ(images, 9);
  StartRenderingWithReferenceCallback();
  RealTimeScannerIdleStep();

  // The sphere (radius 4 of the plane's 12 in height, its centre on the
  // plane) raises the points inside its outline; the plane's stay at 0.
  const int n = ScanCloud.ScanVertexCount;
  int plane = 0, sphere = 0, fitting = 0;
  double highest = 0;
  for (int i = 0; i < n; ++i) {
    const Vec3f& p = ScanCloud.ScanPoints[i];
    const double r = std::hypot(p.x, p.y);
    if (std::fabs(p.z) < 0.05 && r > 4.2) ++plane;
    if (r > 3.5 || std::fabs(p.z) < 0.05) continue;
    ++sphere;
    highest = std::max(highest, double(std::fabs(p.z)));
    fitting += std::fabs(std::fabs(p.z) - std::sqrt(16 - r * r)) < 0.2;
  }
  std::printf("%d points: %d on the plane, %d on the sphere (%d within 0.2 of it), highest %.3f\n",
              n, plane, sphere, fitting, highest);
  EXPECT_GT(plane, 30000);
  EXPECT_GT(sphere, 8000);
  EXPECT_GT(fitting, sphere * 95 / 100);
  EXPECT_NEAR(highest, 4.0, 0.25);

  ScanModuleHooks() = ScanModuleHooksRecord();
  ResetSystem(true);
  IdleScanUpdate = ScanPointDisplay = 0;
  ReleasePhaseMaps();
  ReleaseReferencePhaseMaps();
  ReleaseIndexGrid();
}

}  // namespace
