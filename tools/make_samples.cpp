// Makes the sample data that the start command lays out in the user-data
// folder's Samples/ (committed under data/Samples/; scripts/make_samples.sh
// runs this under a virtual X server):
//  - models/: the ten models File > Recent Files starts with, made by the
//    program itself: its primitives (Create menu), some stood up with its
//    Rotate, and scans of them by its Real-time Virtual 3D Scanner, written
//    by its own writers in the formats the names give;
//  - fringe_images/sphere/: one capture cycle of the virtual scanner over a
//    sphere, as its "Save" writes it (object under the four patterns, the
//    texture image, the bare reference plane under the four patterns), in
//    the offline scanning module's naming, as BMP files (the type its
//    chooser opens on, so that the set shows at once), with settings.txt: the
//    values that process the set in the module's with-reference group.
// Every file is the same at every run: fixed sizes, a fixed clock for the
// writers that stamp a date, and the software renderer's deterministic
// frames. Each model is opened again through File > Import's road as a
// check. Usage: sorvane_make_samples OUTPUT_FOLDER (needs a display).
#include <FL/Fl.H>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "meshio/import_dispatch.h"
#include "meshio/meshio_commands.h"
#include "meshio/state.h"
#include "model/mesh_record.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "processing/primitives.h"
#include "processing/transforms.h"
#include "scanning/fringe_patterns.h"
#include "scanning/scan_takeover.h"
#include "scanning/state.h"
#include "scanning/ui/virtual_scanner_dialog.h"

namespace {

// The camera image and pattern size, and the fringe pitch, of every scan.
constexpr int kImageWidth = 320;
constexpr int kImageHeight = 240;
constexpr int kPitch = 16;
// A date for the writers that stamp one (COLLADA, the text exporters).
constexpr std::time_t kFixedDate = 1704067200;  // 2024-01-01 00:00:00 UTC

// Every box a command would show is printed; an "Error" one fails the run.
// Questions are answered Yes: the writers then write the colours, and
// losslessly.
class ConsoleDialogs : public platform::DialogService {
 public:
  int errors = 0;
  void Message(platform::BoxIcon icon, const std::string& title,
               const std::string& text) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    if (icon == platform::BoxIcon::Error || title.find("Error") != std::string::npos) ++errors;
  }
  platform::Answer Ask(platform::BoxIcon, const std::string& title, const std::string& text,
                       bool) override {
    std::fprintf(stderr, "[%s] %s: Yes\n", title.c_str(), text.c_str());
    return platform::Answer::Yes;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};

bool Fail(const std::string& what) {
  std::fprintf(stderr, "sorvane_make_samples: %s\n", what.c_str());
  return false;
}

// Writes the current model with the export writer registered under `writer`.
bool WriteModel(const std::string& writer, const std::string& path) {
  const ExportWriter* w = FindExportWriter(writer);
  if (!w) return Fail("no writer " + writer);
  if ((*w)(path) != 1) return Fail("not written: " + path);
  return true;
}

// The file opened again as File > Import opens it: at least `vertices`
// vertices, and the model it was written from comes back.
bool OpenedAgain(const std::string& path, int32_t vertices) {
  if (!ImportFile(path, 1) || MeshRecord.VertexCount < vertices)
    return Fail("does not open again with " + std::to_string(vertices) + " vertices: " + path);
  std::printf("%-40s %7d vertices %7d triangles\n", path.c_str(), MeshRecord.VertexCount,
              MeshRecord.TriangleCount);
  return true;
}

bool SaveModel(const std::string& writer, const std::string& path) {
  const int32_t vertices = MeshRecord.VertexCount;
  return WriteModel(writer, path) && OpenedAgain(path, vertices);
}

// ---- the virtual scanner ------------------------------------------------------

// Draws the scanner's GL window frame by frame until `cycles` capture cycles
// have ended (each ends by setting the frame counter back to 0). The window
// draws only once the X server has mapped it, which a loaded machine may
// take seconds to do: the wait is for a time, not a number of frames.
bool RunCaptureCycles(int cycles) {
  VirtualScannerDialog* d = VirtualScannerWindow;
  if (!d || !d->gl) return Fail("no scanning window");
  for (int i = 0; i < 200 && !d->gl->shown(); ++i) Fl::wait(0.05);
  d->start_stop->value(1);
  VirtualStartStopCallback(d->start_stop, nullptr);
  if (!VirtualScanRunning) return Fail("the capture cycle did not start");
  int ended = 0;
  const double deadline = platform::MonotonicSeconds() + 120.0;
  while (ended < cycles && platform::MonotonicSeconds() < deadline) {
    const int before = VirtualRig.FrameCounter;
    d->gl->redraw();
    Fl::flush();
    Fl::check();
    if (VirtualRig.FrameCounter < before) ++ended;
  }
  d->start_stop->value(0);
  VirtualStartStopCallback(d->start_stop, nullptr);
  return ended == cycles || Fail("the capture cycle did not end");
}

// The current model as the scanner's model (through a PLY file, as Step-3
// reads it), generated patterns, the scanning window ("Step-2") and two
// capture cycles: the first cycle's first image is taken before any pattern
// is bound.
bool ScanCurrentModel(const std::string& scratch) {
  const std::string model = scratch + "/model.ply";
  if (!WriteModel("WritePly", model)) return false;
  FringePatternSet.FringeType = 2;  // "Vertical 4-Step"
  GenerateFringePatterns(kPitch, 127.5, 127.5, kImageWidth, kImageHeight);
  StartVirtualScanner();
  std::string error;
  if (LoadVirtualModel(model, &error) != VirtualImportResult::Loaded)
    return Fail("the scanner did not load its model: " + error);
  return RunCaptureCycles(2);
}

// The scan of the last cycle as the model, as the scanner's close leaves it:
// its points triangulated on their grid.
bool TakeScanAsModel() {
  VirtualScannerIdle();  // the idle pass: phases into points, into the model
  if (MeshRecord.VertexCount < 1000) return Fail("the scan has few points");
  ScanTakeOverPauseMs = 0;  // no camera to wait for
  TriangulateScanToModel();
  return MeshRecord.TriangleCount > 0 || Fail("the scan gave no triangles");
}

// The nine images of the last cycle as the with-reference set `stem`_1000000
// ... `stem`_1000008 (BMP, 8-bit grey where the image is), and settings.txt with
// the scanner's values as the module's with-reference group takes them.
bool SaveFringeSet(const std::string& folder, const std::string& stem,
                   const std::string& scratch) {
  if (!SaveVirtualCaptureImages(scratch + "/")) return Fail("the capture images were not saved");
  for (int k = 0; k < kVirtualCaptureCount; ++k) {
    const std::string n = std::to_string(1000000 + k);
    cv::Mat image = cv::imread(scratch + "/o_" + n + ".bmp", cv::IMREAD_UNCHANGED);
    if (image.empty()) return Fail("capture image " + n + " unreadable");
    cv::Mat channels[3];
    cv::split(image, channels);
    // The scene is white under white light: every image is grey.
    if (cv::norm(channels[0], channels[1], cv::NORM_INF) == 0 &&
        cv::norm(channels[0], channels[2], cv::NORM_INF) == 0)
      image = channels[0];
    if (!cv::imwrite(folder + "/" + stem + "_" + n + ".bmp", image))
      return Fail("not written: " + stem + "_" + n + ".bmp");
  }
  const VirtualScanValues v = ReadVirtualScanValues();
  const VirtualScannerDialog* d = VirtualScannerWindow;
  std::ostringstream s;
  // Only the value lines hold ": ", as "Name: value" with the module's label.
  // The scanner's own values, but Range: the module's start value, which the
  // set passes (the scanner's is for its live frames), and Do, which it has
  // not.
  s << "A sphere on a flat reference plane, as the Real-time Virtual 3D Scanner\n"
       "sees it (4-step vertical fringes of pitch "
    << kPitch << ", " << kImageWidth << " x " << kImageHeight << " pixels)\n"
    << "  " << stem << "_1000000.bmp to " << stem
    << "_1000003.bmp  the sphere under the four patterns\n"
    << "  " << stem << "_1000004.bmp                   the sphere without a pattern\n"
    << "  " << stem << "_1000005.bmp to " << stem
    << "_1000008.bmp  the bare plane under the four patterns\n"
       "\n"
       "To scan it, open 3D Scanning > Real-Time 3D Scanning Module. In its group\n"
       "\"Offline - With Ref. Images\" set the values below, then pick \"4-Step\"\n"
       "in the \"Phase-Shifting Algorithms\" choice and open any file of the set.\n"
       "After the \"Done\" box press \"Start Point Cloud Rendering\" below the\n"
       "values, \"ON Triangulation\" for the mesh and \"OFF Scanning\" to keep it\n"
       "as the model (File > Export saves it).\n"
       "\n"
       "Phase-Shifting Algorithms: 4-Step\n"
       "Phase Unwrapping Algorithm: Quality-G\n"
       "Phase-to-Coordinates Conv. Algorithms: 2 - Aligned Camera (Perspective)\n"
       "Residue: "
    << d->residue->value() << "\nRange: 0.02\nP: " << v.P << "\nL: " << v.L << "\nD: " << v.D
    << "\nDo: 0\nW: " << v.W << "\nH: " << v.H << "\nX: " << v.X << "\nY: " << v.Y
    << "\nZ: " << v.Z << "\n";
  std::ofstream out(folder + "/settings.txt", std::ios::binary);
  out << s.str();
  out.close();
  return bool(out) || Fail("settings.txt not written");
}

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST || Fail("cannot make " + path);
}

bool MakeSamples(const std::string& out, const std::string& scratch) {
  const std::string models = out + "/models", fringes = out + "/fringe_images",
                    sphere = fringes + "/sphere";
  for (const std::string& f : {out, models, fringes, sphere})
    if (!MakeFolder(f)) return false;

  // The primitives, with the Create dialogs' values where they suit.
  CreateSphere(3, 5.0f);  // the dialog's defaults
  if (!SaveModel("WriteInventor", models + "/bunny.iv")) return false;
  CreateBox(5.0f, 2.0f, 3.0f);  // coloured corners
  if (!SaveModel("WriteCollada", models + "/cow.dae")) return false;
  // A cone's frustum: both radii of the cylinder dialog, closed.
  CreateCylinder(5.0f, 20.0f, 20.0f, 36, true);
  if (!SaveModel("WriteLwo", models + "/lion.lwo")) return false;
  // The cutting simulator's work piece: its default diameter 50 and length
  // 150, which opening the file hands to it.
  CreateCylinder(25.0f, 25.0f, 75.0f, 36, true);
  if (!SaveModel("Write3ds", models + "/CylinderForCNC.3ds")) return false;
  // A wheel: the Create dialog's torus, stood up to face the front.
  CreateTorus(30, 32.0f, 10.0f);
  RotateModel(ModelPart::All, 90, 0, 0);
  if (!SaveModel("WriteCtm", models + "/wheel.ctm")) return false;
  // A glass: the cylinder open at its wide end, stood up on its closed end.
  CreateCylinder(16.0f, 20.0f, 25.0f, 36, false);
  RotateModel(ModelPart::All, 0, 0, -90);
  if (!SaveModel("WriteOff", models + "/glass.off")) return false;

  // Scans by the virtual scanner: the glass as a mesh, a sphere as points
  // and as a mesh (and its capture cycle as the fringe set), the wheel as
  // points.
  ShowVirtualScannerDialog();
  if (!ScanCurrentModel(scratch) || !TakeScanAsModel() ||
      !SaveModel("WritePly", models + "/ScannedCup.ply"))
    return false;
  CreateSphere(4, 5.0f);
  if (!ScanCurrentModel(scratch) || !SaveFringeSet(sphere, "sphere", scratch) ||
      !TakeScanAsModel())
    return false;
  // The mesh first: opened again, the points file would be the model.
  if (!SaveModel("WriteObj", models + "/3Dface_c.obj") ||
      !SaveModel("WriteAsc", models + "/apple_0.asc"))
    return false;
  CreateTorus(60, 32.0f, 10.0f);
  RotateModel(ModelPart::All, 90, 0, 0);
  if (!ScanCurrentModel(scratch) || !TakeScanAsModel() ||
      !SaveModel("WriteXyz", models + "/mech_0.xyz"))
    return false;
  CloseVirtualScannerCallback(VirtualScannerWindow, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  setenv("TZ", "UTC", 1);
  tzset();
  platform::SetWallClockSource([] { return kFixedDate; });
  ConsoleDialogs dialogs;
  platform::InstallDialogService(&dialogs);
  RegisterMeshioCommands();

  char scratch[] = "/tmp/sorvane-samples-XXXXXX";
  if (!mkdtemp(scratch)) return Fail("no scratch folder"), 1;
  const bool made = MakeSamples(argv[1], scratch);
  std::system(("rm -rf '" + std::string(scratch) + "'").c_str());
  if (!made) return 1;
  if (dialogs.errors > 0) return Fail("an error box was shown"), 1;
  return 0;
}
