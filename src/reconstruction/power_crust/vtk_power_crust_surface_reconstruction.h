#pragma once
// Power-crust surface reconstruction as a VTK filter: any data set's points
// in, the crust's polygons out; the poles and the inner medial triangles in
// MedialSurface.

#include <vtkPolyDataAlgorithm.h>

class vtkPowerCrustSurfaceReconstruction : public vtkPolyDataAlgorithm {
 public:
  static vtkPowerCrustSurfaceReconstruction* New();
  vtkTypeMacro(vtkPowerCrustSurfaceReconstruction, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The estimate r of the second-pole test; assigned directly by callers.
  double Tolerance = 0.6;

  vtkPolyData* GetMedialSurface() { return this->MedialSurface; }

  // Reports a run failure through the library's error mechanism.
  void ReportPowerCrustError(const char* message);

 protected:
  vtkPowerCrustSurfaceReconstruction();
  ~vtkPowerCrustSurfaceReconstruction() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  vtkPolyData* MedialSurface;

 private:
  vtkPowerCrustSurfaceReconstruction(const vtkPowerCrustSurfaceReconstruction&) = delete;
  void operator=(const vtkPowerCrustSurfaceReconstruction&) = delete;
};
