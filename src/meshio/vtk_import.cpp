#include "meshio/vtk_import.h"

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCommand.h>
#include <vtkContourFilter.h>
#include <vtkDICOMImageReader.h>
#include <vtkDataObject.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataReader.h>
#include <vtkTriangleFilter.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "model/vertex_attributes.h"
#include "meshio/file_input.h"
#include "meshio/import_dispatch.h"
#include "meshio/import_support.h"
#include "meshio/state.h"
#include "meshio/text_scan.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/text_helpers.h"

namespace {

constexpr float kDefaultThreshold = 128.0f;

template <class Array>
bool IdsBelow(Array* connectivity, vtkIdType point_count) {
  const auto* ids = connectivity->GetPointer(0);
  const vtkIdType n = connectivity->GetNumberOfValues();
  bool valid = true;
  for (vtkIdType i = 0; i < n; ++i)
    valid &= static_cast<uint64_t>(ids[i]) < static_cast<uint64_t>(point_count);
  return valid;
}

// Every id of every cell within the points.
bool CellIdsValid(vtkCellArray* cells, vtkIdType point_count) {
  if (!cells) return true;
  return cells->IsStorage64Bit() ? IdsBelow(cells->GetConnectivityArray64(), point_count)
                                 : IdsBelow(cells->GetConnectivityArray32(), point_count);
}

// The library's progress of a filter on the progress bar.
void ShowFilterProgress(vtkObject*, unsigned long, void*, void* call_data) {
  const double fraction = call_data ? *static_cast<double*>(call_data) : 0.0;
  ProgressUpdate(int(fraction * 100.0), 100.0f);
}

void ObserveProgress(vtkAlgorithm* algorithm, vtkCallbackCommand* command) {
  algorithm->AddObserver(vtkCommand::ProgressEvent, command);
}

// The common fill of both importers: the poly data (three-point polygons
// only) becomes the model, centred on its barycentre.
bool FillModel(vtkPolyData* poly) {
  const vtkIdType n = poly->GetNumberOfPoints(), m = poly->GetNumberOfPolys();
  if (n > INT32_MAX || m > INT32_MAX) return false;
  const bool coloured = HasColorArray(poly) != 0;
  ResetColors();
  ResetSystem(true);
  MeshRecord.VertexCount = int32_t(n);
  MeshRecord.TriangleCount = int32_t(m);
  AllocateMeshArrays();
  if (coloured) AllocateVertexColors();
  const int32_t written =
      MeshFromPolyData(poly, coloured ? MeshRecord.Colors : nullptr, MeshRecord.Positions,
                       MeshRecord.Triangles);
  // Cells were checked and triangulated before, so every polygon was copied;
  // a library failure leaves fewer, and those slots are not kept.
  if (written >= 0 && written < MeshRecord.TriangleCount) {
    MeshRecord.TriangleCount = written;
    MeshRecord.BaseTriangleCount = written;
  }
  RefreshImportedMesh();
  if (coloured) ShowImportedColors();
  SetupViewAfterImport(true);
  return true;
}

bool Refuse(const char* text) {
  platform::ShowError("Error", text);
  ProgressEnd();
  return false;
}

// Polygons and strips split into triangles; vertices and lines left out.
vtkSmartPointer<vtkPolyData> Triangulated(vtkPolyData* input, vtkCallbackCommand* progress) {
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(input);
  triangles->PassVertsOff();
  triangles->PassLinesOff();
  if (progress) ObserveProgress(triangles, progress);
  triangles->Update();
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->ShallowCopy(triangles->GetOutput());
  // A file of points only keeps them: the filter leaves the points alone.
  if (result->GetNumberOfPoints() == 0 && input->GetNumberOfPoints() > 0)
    result->SetPoints(input->GetPoints());
  return result;
}

// Every DICOM file of the folder (the "DICM" mark after the preamble) at
// least as long as one slice's pixels: the library's reader copies a slice's
// worth from each file, whatever the file holds.
bool DicomFilesHoldTheirPixels(const std::string& folder, vtkDICOMImageReader* reader) {
  const int64_t slice = int64_t(std::max(reader->GetWidth(), 0)) * std::max(reader->GetHeight(), 0) *
                        ((std::max(reader->GetBitsAllocated(), 0) + 7) / 8) *
                        std::max(reader->GetNumberOfComponents(), 1);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string file = folder + entry->d_name;
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char mark[4] = {};
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      const bool marked = std::fseek(f, 128, SEEK_SET) == 0 && std::fread(mark, 1, 4, f) == 4;
      std::fclose(f);
      if (marked && std::memcmp(mark, "DICM", 4) == 0 && int64_t(st.st_size) < slice) ok = false;
    }
  }
  closedir(dir);
  return ok;
}

vtkSmartPointer<vtkCallbackCommand> ProgressCommand() {
  auto command = vtkSmartPointer<vtkCallbackCommand>::New();
  command->SetCallback(ShowFilterProgress);
  return command;
}

}  // namespace

bool LegacyVtkCountsFitFile(const std::string& path) {
  FileInput in;
  if (!in.Open(path)) return false;
  const char *b, *e;
  // The version line and the title: the library keeps each in a buffer of
  // 256 characters and fails past it.
  // The version line as the library parses it ("# vtk DataFile Version
  // 3.0"); one it cannot read sends it down paths that fail.
  if (!in.ReadLine(&b, &e) || e - b > 255) return false;
  {
    const std::string line(b, e);
    int major = -1, minor = -1, consumed = 0;
    if (std::sscanf(line.c_str(), "# vtk DataFile Version %d.%d%n", &major, &minor, &consumed) != 2 ||
        major < 1 || minor < 0 || line.find_first_not_of(" \t\r", size_t(consumed)) != std::string::npos)
      return false;
  }
  if (!in.ReadLine(&b, &e) || e - b > 255) return false;
  // Set after "FIELD name n" with n above 0: the next line must name the
  // first array ("name components tuples type"). The library's field reader
  // gives up on anything else and the poly-data reader then releases a null
  // field (a crash), so such a file is refused here.
  bool expect_array = false;
  while (in.ReadLine(&b, &e)) {
    const char* first = text_scan::SkipSpace(b, e);
    if (expect_array) {
      if (first == e) continue;
      const char* p = first;
      const char *wb, *we;
      int words = 0;
      int32_t value = 0;
      bool counts = true;
      while (text_scan::NextWord(&p, e, &wb, &we)) {
        ++words;
        if ((words == 2 || words == 3) && (!text_scan::IntWord(wb, we, &value) || value < 0))
          counts = false;
      }
      if (words != 4 || !counts) return false;
      expect_array = false;
      continue;
    }
    // Most lines are numbers: only a line that starts with a letter can hold
    // a keyword.
    if (first == e || !std::isalpha(static_cast<unsigned char>(*first))) continue;
    if (e - first >= 5 && strncasecmp(first, "field", 5) == 0) {
      const char* p = first;
      const char *wb, *we;
      int words = 0;
      int32_t arrays = -1;
      while (text_scan::NextWord(&p, e, &wb, &we))
        if (++words == 3 && !text_scan::IntWord(wb, we, &arrays)) arrays = -1;
      if (words != 3 || arrays < 0 || arrays > in.Size()) return false;
      expect_array = arrays > 0;
      continue;
    }
    for (const char* keyword : {"POINTS", "POLYGONS", "VERTICES", "LINES", "TRIANGLE_STRIPS",
                                "POINT_DATA", "CELL_DATA", "SCALARS", "FIELD", "OFFSETS",
                                "CONNECTIVITY"}) {
      const char* p = text_scan::SkipSpace(b, e);
      const size_t n = std::strlen(keyword);
      if (size_t(e - p) <= n || std::memcmp(p, keyword, n) != 0 ||
          !FileInput::IsSpace(static_cast<unsigned char>(p[n])))
        continue;
      p += n;
      const char *wb, *we;
      while (text_scan::NextWord(&p, e, &wb, &we)) {
        int64_t v = 0;
        if (decimal_text::ParseIntegerPrefix(wb, we, &v) == we && (v < 0 || v > in.Size()))
          return false;
      }
    }
  }
  return true;
}

vtkSmartPointer<vtkPolyData> ReadLegacyVtkTriangles(const std::string& path) {
  if (!LegacyVtkCountsFitFile(path)) return nullptr;
  auto progress = ProgressCommand();
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  ObserveProgress(reader, progress);
  vtkDataObject::SetGlobalReleaseDataFlag(1);
  reader->Update();
  vtkPolyData* read = reader->GetOutput();
  if (!read) return nullptr;
  const vtkIdType n = read->GetNumberOfPoints();
  // The triangulation looks up the polygons' points: every id must exist.
  if (!CellIdsValid(read->GetPolys(), n) || !CellIdsValid(read->GetStrips(), n)) return nullptr;
  // Triangles only: nothing to split.
  if (read->GetPolys()->IsHomogeneous() == 3 && read->GetNumberOfStrips() == 0) {
    auto triangles = vtkSmartPointer<vtkPolyData>::New();
    triangles->SetPoints(read->GetPoints());
    triangles->SetPolys(read->GetPolys());
    triangles->GetPointData()->ShallowCopy(read->GetPointData());
    return triangles;
  }
  return Triangulated(read, progress);
}

bool ImportVtkPolyData(const std::string& path) {
  vtkSmartPointer<vtkPolyData> poly = ReadLegacyVtkTriangles(path);
  if (!poly || (poly->GetNumberOfPoints() < 2 && poly->GetNumberOfPolys() < 1) ||
      poly->GetNumberOfPoints() < 1)
    return Refuse(kFileDataErrorText);
  return FillModel(poly);
}

float DicomThresholdFromAnswer(const std::string& answer) {
  float threshold = kDefaultThreshold;
  if (IsPositiveNumber(answer.c_str())) {
    const double value = std::strtod(answer.c_str(), nullptr);
    if (value >= 0.0 && value < 10001.0) threshold = float(value);
  }
  return threshold;
}

bool ImportDicomIsoSurface(const std::string& path) {
  const std::optional<std::string> answer =
      platform::PromptText("", kDicomThresholdPrompt, kDicomThresholdDefault);
  if (!answer) return false;
  const float threshold = DicomThresholdFromAnswer(*answer);

  auto progress = ProgressCommand();
  auto result = vtkSmartPointer<vtkPolyData>::New();
  {
    // Each stage is released once the next has run, so a large volume and
    // its whole iso-surface are never held together.
    auto reader = vtkSmartPointer<vtkDICOMImageReader>::New();
    reader->SetDirectoryName(PathDirectory(path).c_str());
    ObserveProgress(reader, progress);
    reader->ReleaseDataFlagOn();
    vtkDataObject::SetGlobalReleaseDataFlag(1);
    reader->UpdateInformation();
    if (!DicomFilesHoldTheirPixels(PathDirectory(path), reader)) return Refuse(kDicomNoTriangleText);
    reader->Update();
    // Files the reader could not make a volume of (no voxels, no values):
    // nothing for the contour filter, which would fail on them.
    vtkImageData* volume = reader->GetOutput();
    if (!volume || volume->GetNumberOfPoints() < 1 || !volume->GetPointData() ||
        !volume->GetPointData()->GetScalars())
      return Refuse(kDicomNoTriangleText);
    auto contour = vtkSmartPointer<vtkContourFilter>::New();
    contour->SetInputConnection(reader->GetOutputPort());
    contour->UseScalarTreeOn();
    contour->SetValue(0, threshold);
    contour->ReleaseDataFlagOn();
    ObserveProgress(contour, progress);
    contour->Update();
    reader = nullptr;
    auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    largest->SetInputConnection(contour->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();
    ObserveProgress(largest, progress);
    largest->Update();
    contour = nullptr;
    // The connectivity filter passes every point of the surface on, those of
    // the pieces it dropped too: they would stay in the model as stray
    // vertices and pull its centre and bounds away from the piece kept.
    vtkNew<vtkCleanPolyData> used;
    used->SetInputConnection(largest->GetOutputPort());
    used->PointMergingOff();
    used->Update();
    largest = nullptr;
    result->ShallowCopy(used->GetOutput());
  }
  // The surface may hold strips or polygons of more corners: triangles only.
  vtkSmartPointer<vtkPolyData> triangles = Triangulated(result, progress);
  if (triangles->GetNumberOfPolys() < 1) return Refuse(kDicomNoTriangleText);
  return FillModel(triangles);
}
