#pragma once
// Pieces every geometry-library command of this subsystem shares: the
// filters' progress fed to the progress bar, and the clean pass.
#include <exception>
#include <functional>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkAlgorithm;
class vtkAlgorithmOutput;
class vtkCleanPolyData;
class vtkDataObject;

// Feeds the filters' progress to the progress bar. A failure there must not
// unwind through the library's event dispatch (which would leak what it
// holds): it aborts the filter and is thrown again once Update returns.
class ProgressRelay {
 public:
  ProgressRelay();
  // Progress reports, and (with release) the output freed once the next
  // filter has read it.
  void Prepare(vtkAlgorithm* algorithm, bool release = true);
  // Update, then the failure of a progress report, if any, thrown again.
  void Update(vtkAlgorithm* algorithm);

 private:
  static void Forward(vtkObject* caller, unsigned long, void* client, void*);
  vtkNew<vtkCallbackCommand> command_;
  std::exception_ptr failure_;
};

// The clean pass, not yet updated: tolerance 0 (only points at exactly the
// same position merge; points no cell uses are dropped), lines of one point
// to vertices, degenerate polygons to lines, strips to polygons. Reads the
// port when given, else the data.
vtkSmartPointer<vtkCleanPolyData> MakeCleanPass(vtkAlgorithmOutput* source, vtkDataObject* data);

// Whether two of the listed points (ids into x, y, z triples) coincide as
// the clean pass compares them (-0 and +0 count as one): when none do, the
// pass merges nothing.
bool AnyCoincidentPoints(const float* xyz, const std::vector<vtkIdType>& ids);

// The frame of a menu command that runs library filters on the model: the
// refusal while scanning (when asked), the busy flag set and drawn, the work,
// a library failure (std::exception) printed and reported as #11, the flag
// cleared on every way out and the view redrawn. False when refused.
bool RunLibraryCommand(int& busy_flag, bool refuse_while_scanning, const std::function<void()>& work);
