/*
 * Defines the scanner's global state with its start values and registers how the global reset and
 * shutdown clear it.
 */
#include "scanning/state.h"

#include "model/model_lifecycle.h"
#include "scanning/fringe_patterns.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/virtual_scanner.h"

PhaseMapSetState PhaseMapSet;
ScanCloudState ScanCloud;
// The pixel-to-point table starts empty, with 0 rows and columns.
int32_t** IndexGrid = nullptr;
int32_t IndexGridRows = 0;
int32_t IndexGridColumns = 0;
FringePatternSetState FringePatternSet;
UnwrapAlgorithmFlags UnwrapAlgorithm;
ConversionModelFlags ConversionModel;

int IdleScanUpdate = 0;
int ScanRenderingOn = 0;
int ScanPointDisplay = 0;
int VirtualScanActive = 0;
int ReferenceMode = 0;
int ReferenceFreeMode = 0;
int ScanPointUpdate = 0;
// Vertical fringes are the start value, and the reset step below restores the same value.
int VerticalFringes = 1;
float ResidueThreshold = 0.1f;

void RegisterScanningResetSteps() {
  // The scanner's flags and set-up go back to their start values; the phase
  // maps stay, so the last set can still be viewed and saved.
  RegisterResetStep(ResetSlot::Scanner, "scanning.state", [](bool) {
    ScanRenderingOn = 0;
    ReferenceFreeMode = 0;
    ReferenceMode = 0;
    ConversionModel = ConversionModelFlags{};
    VerticalFringes = 1;
    UnwrapAlgorithm = UnwrapAlgorithmFlags{};
  });
  RegisterVirtualScannerResetSteps();
  // The scan buffers are freed in the release slot, separately from the scanner flags reset above.
  RegisterResetStep(ResetSlot::Release, "scanning.scan_cloud", [](bool) { ReleaseScanCloud(); });
  // At shutdown the images and maps are released in the same order that ReleaseScannerImages uses.
  RegisterShutdownStep("scanning.images", [] {
    ReleaseFringeImages();
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleasePhaseDisplayCopies();
    ReleaseWrappedReferenceCopy();
  });
}
