// The 2D module beside the libraries: the filter road (file read, working
// copy, filter, current image) against the same OpenCV calls made directly;
// Auto Contrast against cv::normalize; Dot Patterns against its cell-by-cell
// form; the grid of a 10000 x 8000 picture against vtkPlaneSource +
// vtkTriangleFilter, with the memory it takes beyond the model's arrays.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vtkNew.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include "dot_patterns_literal.h"
#include "imaging/filters_2d.h"
#include "imaging/image_commands.h"
#include "imaging/image_grid.h"
#include "imaging/state.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "settings/state.h"

namespace {

const std::string kData = SORVANE_SKIMAGE_DATA;
const char* const kPictures[] = {"hubble_deep_field.jpg", "retina.jpg"};

// Answers every prompt with the same text.
class Answering : public platform::DialogService {
 public:
  std::string answer;
  void Message(platform::BoxIcon, const std::string&, const std::string&) override {}
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    return platform::Answer::No;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return answer;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};

struct Road {
  int id;
  const char* answer;
};
const Road kRoads[] = {{kFilterGaussian, "9"}, {kFilterMedian, "9"}, {kFilterCanny, "3"},
                       {kFilterRotate, "34"}};

void FilterRoad(benchmark::State& state) {
  const Road road = kRoads[state.range(0)];
  const std::string path = kData + "/" + kPictures[state.range(1)];
  static Answering dialogs;
  platform::InstallDialogService(&dialogs);
  dialogs.answer = road.answer;
  MeshRecord.CurrentPath = path;
  for (auto _ : state) {
    ApplyImageFilter(road.id);
    benchmark::DoNotOptimize(CurrentImage.data);
  }
  platform::InstallDialogService(nullptr);
  state.SetLabel(std::string(kPictures[state.range(1)]) + " id " + std::to_string(road.id));
}

// The same work with the library alone: read, flip, filter, flip back.
void DirectCalls(benchmark::State& state) {
  const Road road = kRoads[state.range(0)];
  const std::string path = kData + "/" + kPictures[state.range(1)];
  cv::Mat current;
  for (auto _ : state) {
    const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
    cv::Mat working, out;
    cv::flip(image, working, 0);
    switch (road.id) {
      case kFilterGaussian:
        cv::GaussianBlur(working, out, cv::Size(9, 9), 0, 0, cv::BORDER_REPLICATE);
        break;
      case kFilterMedian: cv::medianBlur(working, out, 9); break;
      case kFilterCanny: {
        cv::Mat grey, edges;
        cv::cvtColor(working, grey, cv::COLOR_BGR2GRAY);
        cv::Canny(grey, edges, 50, 150, 3);
        cv::cvtColor(edges, out, cv::COLOR_GRAY2BGR);
        break;
      }
      default: {
        const cv::Mat m = cv::getRotationMatrix2D(
            cv::Point2f(working.cols * 0.5f, working.rows * 0.5f), 34.0, 1.0);
        cv::warpAffine(working, out, m, working.size(), cv::INTER_CUBIC);
      }
    }
    cv::flip(out, current, 0);
    benchmark::DoNotOptimize(current.data);
  }
  state.SetLabel(std::string(kPictures[state.range(1)]) + " id " + std::to_string(road.id));
}

void RoadArguments(benchmark::internal::Benchmark* b) {
  for (int r = 0; r < 4; ++r)
    for (int p = 0; p < 2; ++p) b->Args({r, p});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(DirectCalls)->Apply(RoadArguments);
BENCHMARK(FilterRoad)->Apply(RoadArguments);

// 0, 1: the two pictures; 2, 3: the same with their samples in 10..240, so
// that a stretch has work to do.
const cv::Mat& Picture(int which) {
  static cv::Mat pictures[4];
  if (pictures[which].empty()) {
    pictures[which] = cv::imread(kData + "/" + kPictures[which % 2]);
    if (which >= 2) pictures[which].convertTo(pictures[which], CV_8U, 230.0 / 255.0, 10.0);
  }
  return pictures[which];
}
std::string PictureLabel(int which) {
  return std::string(kPictures[which % 2]) + (which >= 2 ? " in 10..240" : "");
}

void AutoContrast(benchmark::State& state) {
  const cv::Mat& image = Picture(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(StretchSamples(image).data);
  state.SetLabel(PictureLabel(int(state.range(0))));
}
void OpenCvNormalize(benchmark::State& state) {
  const cv::Mat& image = Picture(int(state.range(0)));
  for (auto _ : state) {
    cv::Mat out;  // a new result each time, as Auto Contrast gives
    cv::normalize(image, out, 0, 255, cv::NORM_MINMAX);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(PictureLabel(int(state.range(0))));
}
BENCHMARK(AutoContrast)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvNormalize)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void DotPatternsFast(benchmark::State& state) {
  const cv::Mat& image = Picture(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DotPatterns(image, 10).data);
  state.SetLabel(kPictures[state.range(0)]);
}
void DotPatternsCellByCell(benchmark::State& state) {
  const cv::Mat& image = Picture(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DotPatternsLiteral(image, 10).data);
  state.SetLabel(kPictures[state.range(0)]);
}
BENCHMARK(DotPatternsFast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DotPatternsCellByCell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Resident memory in kB from /proc/self/status ("VmHWM" is the peak).
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size() + 1));
  return 0;
}

const cv::Size kLarge(10000, 8000);

// The grid of a 10000 x 8000 picture at the step of the argument: the
// model's arrays (positions, normals, colours, triangles, texture
// coordinates), centred and with its normals.
void ImageGrid(benchmark::State& state) {
  Settings.ImageToMeshResolution = float(state.range(0));
  ResetSystem(false);
  RebuildImageGrid(kLarge);  // the arrays exist, as after a load
  double beyond = 0;
  for (auto _ : state) {
    ResetSystem(false);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again here
    const long before = StatusKb("VmRSS:");
    RebuildImageGrid(kLarge);
    const double arrays =
        double(MeshRecord.VertexCount) * (3 * sizeof(Vec3f) + 2 * sizeof(ColorRGBA)) +
        double(MeshRecord.TriangleCount) * (sizeof(Triangle) + sizeof(Vec3f));
    beyond = std::max(beyond, (StatusKb("VmHWM:") - before) * 1024.0 - arrays);
  }
  state.counters["vertices"] = MeshRecord.VertexCount;
  state.counters["beyond_arrays_%_of_image"] = 100.0 * beyond / (double(kLarge.area()) * 3);
  Settings.ImageToMeshResolution = 20.0f;
}
void VtkPlaneGrid(benchmark::State& state) {
  const int step = int(state.range(0));
  const int columns = (kLarge.width + step - 1) / step, rows = (kLarge.height + step - 1) / step;
  for (auto _ : state) {
    vtkNew<vtkPlaneSource> plane;
    plane->SetOrigin(0, 0, 0);
    plane->SetPoint1(40.0 * (columns - 1) * step / kLarge.width, 0, 0);
    plane->SetPoint2(0, 40.0 * (rows - 1) * step / kLarge.width, 0);
    plane->SetXResolution(columns - 1);
    plane->SetYResolution(rows - 1);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(plane->GetOutputPort());
    triangles->Update();
    benchmark::DoNotOptimize(triangles->GetOutput()->GetNumberOfCells());
  }
  state.counters["vertices"] = double(columns) * rows;
}
BENCHMARK(ImageGrid)->Arg(20)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(VtkPlaneGrid)->Arg(20)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

// The allocator keeps freed blocks for the next iteration (both sides
// allocate the same few picture-sized blocks per run): without it the
// timings measure the kernel's page faults, which change with the order of
// the runs.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
