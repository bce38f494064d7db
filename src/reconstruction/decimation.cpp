/*
 * Builds one of three library decimators from the dialog's values, runs it over the model's poly
 * data with its progress sent to the bar, and stores the output as the reduced model.
 * ApplyDecimation runs DecimateMesh inside RunLibraryCommand, which supplies the busy flag and the
 * reporting of exceptions. DecimateMesh itself lets library failures propagate. The three method
 * globals are read at Apply time and decide which decimator runs.
 */
#include "reconstruction/decimation.h"

#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkQuadricClustering.h>
#include <vtkQuadricDecimation.h>
#include <vtkSmartPointer.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/model_reduction.h"

// ApplyDecimation calls DecimateMesh once for each of these that is non-zero, in this order, so
// with the start values only quadric decimation runs.
int DecimationMethodPro = 0;
int DecimationMethodClustering = 0;
int DecimationMethodQuadric = 1;

namespace {

// Only the first non-zero flag counts, and the result is null when all three are zero. The
// reduction is a percent, so 70 becomes a target reduction of 0.7.
vtkSmartPointer<vtkPolyDataAlgorithm> MakeDecimator(int pro, int clustering, int quadric,
                                                    const DecimationParameters& p) {
  if (pro) {
    auto d = vtkSmartPointer<vtkDecimatePro>::New();
    d->SetTargetReduction(p.reduction / 100.0);
    d->PreserveTopologyOn();
    d->AccumulateErrorOn();
    d->SetFeatureAngle(p.feature_angle);
    return d;
  }
  if (clustering) {
    auto d = vtkSmartPointer<vtkQuadricClustering>::New();
    // With automatic adjustment off, the dialog's division counts are used as given. The doubles
    // are truncated, so 95.9 gives 95 divisions.
    d->SetAutoAdjustNumberOfDivisions(0);
    d->SetNumberOfXDivisions(static_cast<int>(p.x_divisions));
    d->SetNumberOfYDivisions(static_cast<int>(p.y_divisions));
    d->SetNumberOfZDivisions(static_cast<int>(p.z_divisions));
    d->SetFeaturePointsAngle(45.0);
    return d;
  }
  if (quadric) {
    auto d = vtkSmartPointer<vtkQuadricDecimation>::New();
    d->SetTargetReduction(p.reduction / 100.0);
    return d;
  }
  return nullptr;
}

}  // namespace

void DecimateMesh(int pro, int clustering, int quadric, const DecimationParameters& parameters) {
  const MeshRecordState& m = MeshRecord;
  // Without triangles or vertices there is nothing to decimate, and no progress bar is shown.
  if (!m.Triangles || m.TriangleCount < 1 || m.VertexCount < 1) return;
  vtkSmartPointer<vtkPolyDataAlgorithm> decimator =
      MakeDecimator(pro, clustering, quadric, parameters);
  if (!decimator) return;
  vtkSmartPointer<vtkPolyData> input = ModelPolyDataWithVertexArrays();
  if (!input) return;

  ProgressBegin();
  ProgressRelay progress;
  vtkSmartPointer<vtkCleanPolyData> clean;
  // Below the limit the clean pass runs first and its progress is relayed too. Larger meshes feed
  // the decimator directly.
  if (m.TriangleCount < kDecimationCleanLimit) {
    clean = MakeCleanPass(nullptr, input);
    progress.Prepare(clean);
    decimator->SetInputConnection(clean->GetOutputPort());
  } else {
    decimator->SetInputData(input);
  }
  progress.Prepare(decimator);
  // Update rethrows an exception raised while ticking the bar, after the filter has aborted.
  // ProgressEnd is then skipped; for a std::exception, RunLibraryCommand ends the bar.
  progress.Update(decimator);
  vtkPolyData* output = decimator->GetOutput();
  ProgressEnd();
  // When StoreReducedModel returns false the model is kept, and the user is told that nothing was
  // decimated.
  if (!StoreReducedModel(output))
    platform::ShowInformation("Information", kNothingDecimatedText);
}

void ApplyDecimation(const DecimationParameters& parameters) {
  RunLibraryCommand(BusyFlags.Decimating, false, [&parameters] {
    if (DecimationMethodPro) DecimateMesh(1, 0, 0, parameters);
    if (DecimationMethodClustering) DecimateMesh(0, 1, 0, parameters);
    if (DecimationMethodQuadric) DecimateMesh(0, 0, 1, parameters);
  });
}
