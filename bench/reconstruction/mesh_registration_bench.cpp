// Registration of the 90,000-vertex known-motion pair (a 40 x 40 plane with
// irregular bumps of radius 1.5, and a copy turned 1 degree about z and
// shifted by (0.3, -0.2, 0.1)): the curvature-guided scheme with the
// scanner's values (its two curvature filters timed apart from its passes),
// beside the geometry library's closest-point transform with the fast
// registration's settings (alone, and as RegisterMeshesIcp runs it) and the
// point-cloud library's ICP (point to point, and point to plane on the fixed
// mesh's normals), and Open3D's point-to-plane ICP (python3-open3d, the
// registration call alone timed by the script). Each reports the RMS error left against the
// known pose ("error") and the error before ("start").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/registration/icp_nl.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkIterativeClosestPointTransform.h>
#include <vtkLandmarkTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkVertexGlyphFilter.h>

#include "model/scene_objects.h"
#include "reconstruction/bumpy_surface.h"
#include "reconstruction/mesh_registration.h"
#include "reconstruction/pcl_icp_instances.h"

namespace {

using namespace testing_support;

struct Pair {
  vtkSmartPointer<vtkPolyData> fixed, moving;
};
const Pair& ThePair() {
  static const Pair pair = [] {
    Pair p;
    p.fixed = BumpySurface(300, 40);
    p.moving = Moved(p.fixed, TurnAboutZThenShift(1, 0.3, -0.2, 0.1));
    return p;
  }();
  return pair;
}

void LoadPair() {
  NewSceneObjectList(2);
  vtkPolyData* meshes[2] = {ThePair().fixed, ThePair().moving};
  for (int i = 0; i < 2; ++i) {
    SceneObject& o = SceneObjectList[i];
    o.PolyData = vtkSmartPointer<vtkPolyData>::New();
    o.PolyData->DeepCopy(meshes[i]);
    ShowSceneObjectMesh(o, o.PolyData);
  }
  SceneObjectCount = 2;
}

void Report(benchmark::State& state, vtkPolyData* result) {
  state.counters["start"] = RmsDistance(ThePair().moving, ThePair().fixed);
  state.counters["error"] = RmsDistance(result, ThePair().fixed);
}

void BM_CurvatureFilters(benchmark::State& state) {
  std::vector<vtkIdType> features;
  for (auto _ : state) {
    state.PauseTiming();
    LoadPair();
    state.ResumeTiming();
    SelectSceneObjectFeatures(1, 0.5, features);
  }
  state.counters["features"] = double(features.size());
}

void BM_CurvaturePasses(benchmark::State& state) {
  std::vector<vtkIdType> features;
  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LoadPair();
    SelectSceneObjectFeatures(1, 0.5, features);
    vtkNew<vtkPointLocator> locator;
    BuildCurvatureTarget(locator, SceneObjectList[0].Normals->GetOutput());
    state.ResumeTiming();
    passes = RunCurvaturePasses(1, locator, features, 100, 5.0, 0.0001, 0.8);
  }
  state.counters["passes"] = passes;
  Report(state, SceneObjectList[1].Normals->GetOutput());
}

void BM_CurvatureRegistrationWhole(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LoadPair();
    state.ResumeTiming();
    RegisterLastObjectByCurvature(100, 5.0, 0.5, 0.0001, 0.8);
  }
  Report(state, SceneObjectList[1].Normals->GetOutput());
}

// VTK's transform driven directly, on the glyphs made beforehand.
void BM_VtkIcpTransform(benchmark::State& state) {
  vtkNew<vtkVertexGlyphFilter> source, target;
  source->SetInputData(ThePair().moving);
  target->SetInputData(ThePair().fixed);
  source->Update();
  target->Update();
  vtkNew<vtkMatrix4x4> m;
  for (auto _ : state) {
    vtkNew<vtkIterativeClosestPointTransform> icp;
    icp->SetSource(source->GetOutput());
    icp->SetTarget(target->GetOutput());
    icp->GetLandmarkTransform()->SetModeToRigidBody();
    icp->SetMaximumNumberOfLandmarks(200);
    icp->SetMaximumNumberOfIterations(200);
    icp->SetMaximumMeanDistance(0.0001);
    icp->CheckMeanDistanceOn();
    icp->StartByMatchingCentroidsOff();
    icp->SetMeanDistanceModeToRMS();
    icp->Update();
    m->DeepCopy(icp->GetMatrix());
  }
  Report(state, Moved(ThePair().moving, m));
}

void BM_RegisterMeshesIcp(benchmark::State& state) {
  vtkSmartPointer<vtkPolyData> result;
  for (auto _ : state)
    result = RegisterMeshesIcp(200, 200, ThePair().moving, ThePair().fixed, 0.0001);
  Report(state, result);
}

vtkSmartPointer<vtkMatrix4x4> MatrixOf(const double values[16]) {
  auto m = vtkSmartPointer<vtkMatrix4x4>::New();
  m->DeepCopy(values);
  return m;
}

// A PCL ICP of the moving cloud onto the fixed one, with the same cap,
// correspondence distance and convergence for every kind, timed and reported.
template <typename Icp, typename Cloud>
void TimePclIcp(benchmark::State& state, const Cloud& source, const Cloud& target) {
  Eigen::Matrix4f found = Eigen::Matrix4f::Identity();
  for (auto _ : state) {
    Icp icp;
    icp.setInputSource(source);
    icp.setInputTarget(target);
    icp.setMaximumIterations(200);
    icp.setMaxCorrespondenceDistance(5.0);
    icp.setTransformationEpsilon(1e-10);
    typename Cloud::element_type aligned;
    icp.align(aligned);
    found = icp.getFinalTransformation();
  }
  double values[16];
  for (int k = 0; k < 16; ++k) values[k] = double(found(k / 4, k % 4));
  Report(state, Moved(ThePair().moving, MatrixOf(values)));
}

// PCL's point-to-point ICP with its defaults beside the same iteration cap.
void BM_PclIcp(benchmark::State& state) {
  auto cloud = [](vtkPolyData* data) {
    pcl::PointCloud<pcl::PointXYZ>::Ptr c(new pcl::PointCloud<pcl::PointXYZ>);
    double p[3];
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
      data->GetPoint(i, p);
      c->push_back(pcl::PointXYZ(float(p[0]), float(p[1]), float(p[2])));
    }
    return c;
  };
  auto source = cloud(ThePair().moving), target = cloud(ThePair().fixed);
  TimePclIcp<pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ>>(state, source, target);
}

// The fixed mesh's point normals, as the scene object shows them.
vtkSmartPointer<vtkPolyData> FixedWithNormals() {
  static const vtkSmartPointer<vtkPolyData> with = [] {
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(ThePair().fixed);
    normals->SplittingOff();
    normals->Update();
    return vtkSmartPointer<vtkPolyData>(normals->GetOutput());
  }();
  return with;
}

// PCL's point-to-plane ICP (normals of the fixed mesh; the moving cloud's
// own normals are not used by the plane error).
void BM_PclPointToPlaneIcp(benchmark::State& state) {
  auto cloud = [](vtkPolyData* data) {
    pcl::PointCloud<pcl::PointNormal>::Ptr c(new pcl::PointCloud<pcl::PointNormal>);
    vtkDataArray* normals = data->GetPointData()->GetNormals();
    double p[3], n[3] = {0, 0, 1};
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
      data->GetPoint(i, p);
      if (normals) normals->GetTuple(i, n);
      pcl::PointNormal q;
      q.x = float(p[0]), q.y = float(p[1]), q.z = float(p[2]);
      q.normal_x = float(n[0]), q.normal_y = float(n[1]), q.normal_z = float(n[2]);
      c->push_back(q);
    }
    return c;
  };
  auto source = cloud(ThePair().moving), target = cloud(FixedWithNormals());
  TimePclIcp<pcl::IterativeClosestPointWithNormals<pcl::PointNormal, pcl::PointNormal>>(
      state, source, target);
}

// Open3D's point-to-plane ICP through Debian's python3; skipped without it.
// The time is the script's own measure of the registration call.
void BM_Open3dPointToPlaneIcp(benchmark::State& state) {
  namespace fs = std::filesystem;
  if (std::system("/usr/bin/python3 -c 'import open3d' 2>/dev/null") != 0) {
    state.SkipWithError("python3-open3d is not installed");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("sorvane_o3d_icp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [](const fs::path& file, vtkPolyData* data, bool with_normals) {
    std::ofstream out(file, std::ios::binary);
    vtkDataArray* normals = data->GetPointData()->GetNormals();
    double row[6];
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
      data->GetPoint(i, row);
      if (with_normals) normals->GetTuple(i, row + 3);
      out.write(reinterpret_cast<const char*>(row), std::streamsize(sizeof(double) * (with_normals ? 6 : 3)));
    }
  };
  write(dir / "fixed.bin", FixedWithNormals(), true);
  write(dir / "moving.bin", ThePair().moving, false);
  const std::string command = std::string("/usr/bin/python3 ") + SORVANE_OPEN3D_POINT_TO_PLANE + " " +
                              (dir / "fixed.bin").string() + " " + (dir / "moving.bin").string() +
                              " 5.0 200";
  double values[17] = {};
  for (auto _ : state) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    int read = 0;
    while (pipe && read < 17 && std::fscanf(pipe.get(), "%lf", &values[read]) == 1) ++read;
    if (read != 17) {
      state.SkipWithError("the Open3D script gave no result");
      break;
    }
    state.SetIterationTime(values[16]);
  }
  fs::remove_all(dir);
  Report(state, Moved(ThePair().moving, MatrixOf(values)));
}

BENCHMARK(BM_CurvatureFilters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvaturePasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvatureRegistrationWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkIcpTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterMeshesIcp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclIcp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PclPointToPlaneIcp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Open3dPointToPlaneIcp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
