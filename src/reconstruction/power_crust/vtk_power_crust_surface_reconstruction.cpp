/*
 * Wraps the power-crust run as a VTK filter. RequestData copies the input's points into a flat
 * double array and installs a report that routes run errors to this filter only for the length of
 * the call. After the run it fills the output with the crust polygons, and MedialSurface with the
 * poles (their weights as point scalars) and the medial triangles. RequestInformation and
 * RequestUpdateExtent refuse a missing input, and the update request forwards the downstream piece
 * to the input, asking for an exact extent.
 */
#include "reconstruction/power_crust/vtk_power_crust_surface_reconstruction.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <vector>

#include "reconstruction/power_crust/power_crust.h"
#include "reconstruction/power_crust/run_context.h"

vtkObjectFactoryNewMacro(vtkPowerCrustSurfaceReconstruction);

// MedialSurface is created here and released in the destructor; it is not a pipeline output.
vtkPowerCrustSurfaceReconstruction::vtkPowerCrustSurfaceReconstruction()
    : MedialSurface(vtkPolyData::New()) {}

vtkPowerCrustSurfaceReconstruction::~vtkPowerCrustSurfaceReconstruction() {
  this->MedialSurface->Delete();
}

void vtkPowerCrustSurfaceReconstruction::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
}

void vtkPowerCrustSurfaceReconstruction::ReportPowerCrustError(const char* message) {
  // Every run failure reaches VTK's error output with an "ASSERT:" prefix.
  vtkErrorMacro(<< "ASSERT:" << message);
}

int vtkPowerCrustSurfaceReconstruction::FillInputPortInformation(int, vtkInformation* info) {
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  // Optional for the pipeline, so that a missing input reaches this filter,
  // which reports it as "No Input".
  info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
  return 1;
}

int vtkPowerCrustSurfaceReconstruction::RequestInformation(vtkInformation*, vtkInformationVector** inputs,
                                                           vtkInformationVector*) {
  if (!inputs[0]->GetInformationObject(0)) {
    vtkErrorMacro(<< "No Input");
    return 0;
  }
  return 1;
}

int vtkPowerCrustSurfaceReconstruction::RequestUpdateExtent(vtkInformation*, vtkInformationVector** inputs,
                                                            vtkInformationVector* outputs) {
  vtkInformation* in = inputs[0]->GetInformationObject(0);
  if (!in) {
    vtkErrorMacro(<< "No Input");
    return 0;
  }
  vtkInformation* out = outputs->GetInformationObject(0);
  using SDDP = vtkStreamingDemandDrivenPipeline;
  int piece = out->Get(SDDP::UPDATE_PIECE_NUMBER());
  int pieces = out->Get(SDDP::UPDATE_NUMBER_OF_PIECES());
  int ghost = out->Get(SDDP::UPDATE_NUMBER_OF_GHOST_LEVELS());
  // A split request asks upstream for one ghost level more than downstream, e.g. 4 pieces with 0
  // levels ask for 1; a single piece passes the level through.
  if (pieces > 1) ++ghost;
  in->Set(SDDP::UPDATE_PIECE_NUMBER(), piece);
  in->Set(SDDP::UPDATE_NUMBER_OF_PIECES(), pieces);
  in->Set(SDDP::UPDATE_NUMBER_OF_GHOST_LEVELS(), ghost);
  in->Set(SDDP::EXACT_EXTENT(), 1);
  return 1;
}

int vtkPowerCrustSurfaceReconstruction::RequestData(vtkInformation*, vtkInformationVector** inputs,
                                                    vtkInformationVector* outputs) {
  vtkDataSet* input = vtkDataSet::GetData(inputs[0]);
  vtkPolyData* output = vtkPolyData::GetData(outputs);
  if (!input || !output) {
    vtkErrorMacro(<< "No Input");
    return 0;
  }
  // The crust's vertices in double precision: power-diagram vertices closer
  // than a float step are distinct corners of the closed crust, and single
  // precision would make the clean pass weld them into pinches.
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  auto poles = vtkSmartPointer<vtkPoints>::New();
  auto medial = vtkSmartPointer<vtkCellArray>::New();
  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  weights->SetNumberOfComponents(1);

  const vtkIdType n = input->GetNumberOfPoints();
  // Flattened as x y z per point, the layout RunPowerCrust reads.
  std::vector<double> xyz(3 * n);
  for (vtkIdType i = 0; i < n; ++i) input->GetPoint(i, &xyz[3 * i]);

  power_crust::PowerCrustOutput result;
  // The report reaches the global run context only for this call and is cleared right after, so
  // the context never keeps a pointer to this filter once RequestData returns.
  power_crust::PowerCrustRun.report_error = [this](const std::string& m) {
    this->ReportPowerCrustError(m.c_str());
  };
  bool ok = power_crust::RunPowerCrust(xyz.data(), n, this->Tolerance, &result);
  power_crust::PowerCrustRun.report_error = nullptr;
  // On failure the arrays stay empty, so the output and MedialSurface are emptied rather than
  // keeping an earlier result, and the filter still returns 1 after the error was reported.
  if (ok) {
    points->SetNumberOfPoints(static_cast<vtkIdType>(result.points.size() / 3));
    for (size_t i = 0; i < result.points.size(); i += 3)
      points->SetPoint(static_cast<vtkIdType>(i / 3), &result.points[i]);
    std::vector<vtkIdType> ids;
    for (const auto& poly : result.polygons) {
      // Copied because the crust's ids are long and VTK wants vtkIdType.
      ids.assign(poly.begin(), poly.end());
      polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    }
    // Counted by weights, with three pole coordinates read per weight; weights are narrowed to
    // float.
    for (size_t i = 0; i < result.pole_weights.size(); ++i) {
      poles->InsertNextPoint(&result.poles[3 * i]);
      weights->InsertNextValue(static_cast<float>(result.pole_weights[i]));
    }
    for (const auto& t : result.medial_triangles) {
      // Pole indices: poles are inserted in pole-index order, so they are MedialSurface point ids.
      vtkIdType tri[3] = {t[0], t[1], t[2]};
      medial->InsertNextCell(3, tri);
    }
  }
  output->SetPoints(points);
  output->SetPolys(polys);
  this->MedialSurface->SetPoints(poles);
  this->MedialSurface->SetPolys(medial);
  this->MedialSurface->GetPointData()->SetScalars(weights);
  // Marked by hand because the pipeline does not update MedialSurface.
  this->MedialSurface->Modified();
  return 1;
}
