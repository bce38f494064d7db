// The real program with these additions for the scanning GUI tests:
//  - the "3-Step" button's command loads a synthetic 3-step set of a bump on
//    a plane (made, wrapped and unwrapped by the scanner's own numerics),
//    orange, as the offline driver would after its file dialog;
//  - every box the program shows is also written to the file named by
//    SCAN_HOST_LOG as "title|text" (the boxes themselves still show);
//  - it runs the lines written to the file named by SCAN_HOST_COMMANDS (a
//    registered command, or "module": what the scanning module's widgets
//    show beside the scanner state they stand for, one logged line).
// All are put in place once the event loop runs, after the program has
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
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/state.h"
#include "scanning/ui/scanning_module_window.h"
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

// "module": the widgets' shown values and the state behind them, as
// "module|<field> <shown> = <in force>|..." ("-" where nothing stands behind
// a widget but itself; "Stop/Start" beside ScanPointUpdate). The choices
// show the label of the item on show.
bool RunHostLine(const std::string& line) {
  const ScanningModuleWindow* w = ScanModuleWindow;
  if (line != "module" || !w) return false;
  auto shown = [](const Fl_Choice* c) {
    const Fl_Menu_Item* item = c->mvalue();
    return std::string(item && item->label() ? item->label() : "");
  };
  std::string radio = "none";
  for (const Fl_Round_Button* r : w->unwrap_radios)
    if (r->value()) radio = r->label();
  const UnwrapAlgorithmFlags& a = UnwrapAlgorithm;
  const std::string method = a.QualityG ? "Quality-G" : a.FloodFill ? "Flood-Fill"
                             : a.MultiLevel ? "MultiLevel" : a.Linear ? "Linear" : "none";
  const ConversionModelFlags& m = ConversionModel;
  const int model = m.Model1 ? 1 : m.Model2 ? 2 : m.Model3 ? 3 : m.Model4 ? 4 : m.Model5 ? 5 : 0;
  Log("module|unwrapping " + shown(w->unwrapping) + " = " + method + "|radios " + radio + " = " +
      method + "|model " + shown(w->conversion_model) + " = " + std::to_string(model) +
      "|steps " + shown(w->reference_steps) + " = -|render " +
      std::to_string(int(w->render->value())) + " = -|barycenter " +
      std::to_string(int(w->barycenter->value())) + " = -|remove ref " +
      std::to_string(int(w->remove_ref->value())) + " = -|mesh filter " +
      std::to_string(int(w->mesh_filter->value())) + " = " + std::to_string(MeshFilterOn) +
      "|stop/start " + std::to_string(int(w->stop_start->value())) + " = " +
      std::to_string(ScanPointUpdate));
  return true;
}

std::size_t CommandsRead = 0;

void RunNewCommands(void*) {
  gui_test::RunNewCommandLines("SCAN_HOST_COMMANDS", "SCAN_HOST_LOG", CommandsRead, RunHostLine);
  Fl::repeat_timeout(0.1, RunNewCommands);
}

void Install(void*) {
  static gui_test::LoggingDialogs logging(&platform::Dialogs(), "SCAN_HOST_LOG");
  platform::InstallDialogService(&logging);
  RegisterCommand("ProcessPhaseFiles3StepCallback", LoadSyntheticSet);
  if (std::getenv("SCAN_HOST_COMMANDS")) Fl::add_timeout(0.1, RunNewCommands);
}

}  // namespace

int main(int argc, char** argv) {
  Fl::add_timeout(0.0, Install);
  return SorvaneProgramMain(argc, argv);
}
