// The real program with two additions for the scanning GUI test:
//  - the "3-Step" button's command loads a synthetic 3-step set of a bump on
//    a plane (made, wrapped and unwrapped by the scanner's own numerics),
//    orange, as the offline driver would after its file dialog;
//  - every box the program shows is also written to the file named by
//    SCAN_HOST_LOG as "title|text" (the boxes themselves still show).
// Both are put in place once the event loop runs, after the program has
// registered its own commands and installed its dialogs.
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/state.h"
#include "host_log.h"
#include "synthetic_fringes.h"

int SorvaneProgramMain(int argc, char** argv);

namespace {

void Log(const std::string& line) { gui_test::AppendToLog("SCAN_HOST_LOG", line); }

// What an offline 3-step set leaves: the flags of the button, then the
// wrapped and unwrapped maps of the set with its texture.
void LoadSyntheticSet() {
  ReferenceFreeMode = 0;
  ReferenceMode = 0;
  VirtualScanActive = 0;
  ScanningActive = 0;
  IdleScanUpdate = 1;
  scanning_fixtures::SyntheticScene scene;
  scene.width = 256;
  scene.height = 192;
  // One fringe every cols / Skew pixels: the reference-free ramp of the
  // module's default Skew cancels the plane, which then faces the viewer.
  scene.pitch = 256 / 14.67;
  const std::vector<cv::Mat> images = scanning_fixtures::FringeImages(scene, 3);
  const cv::Mat colour(scene.height, scene.width, CV_8UC3, cv::Scalar(40, 120, 220));
  PhaseMapSet.Width = scene.width;
  PhaseMapSet.Height = scene.height;
  ReleasePhaseMaps();
  AllocatePhaseMaps(scene.height, scene.width);
  ReleasePhaseDisplayCopies();
  AllocatePhaseDisplayCopies(scene.height, scene.width);
  WrappedPhase3Step(images[0], &colour, images[1], images[2], PhaseMapSet.ObjectPhase,
                    &PhaseMapSet.TextureMap, PhaseMapSet.ObjectValidMask,
                    PhaseMapSet.ObjectLowModulationMask, &PhaseMapSet.WrappedObjectPhase, 0.5f,
                    0.02f);
  UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                      PhaseMapSet.ObjectLowModulationMask, true);
  Log("loaded");
}

void Install(void*) {
  static gui_test::LoggingDialogs logging(&platform::Dialogs(), "SCAN_HOST_LOG");
  platform::InstallDialogService(&logging);
  RegisterCommand("ProcessPhaseFiles3StepCallback", LoadSyntheticSet);
}

}  // namespace

int main(int argc, char** argv) {
  Fl::add_timeout(0.0, Install);
  return SorvaneProgramMain(argc, argv);
}
