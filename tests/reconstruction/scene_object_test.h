#pragma once
// A test with a scratch folder for the files it batch-imports, leaving no
// model and no scene objects behind.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "model/types.h"
#include "support/scripted_dialogs.h"

namespace testing_support {

class SceneObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("sorvane-objects-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
    std::filesystem::remove_all(dir_);
  }
  // Writes the file into the scratch folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
  ScopedScriptedDialogs dialogs_;
};

// An ASCII PLY mesh of the points and triangles.
inline std::string PlyText(const std::vector<Vec3f>& points, const std::vector<Triangle>& triangles) {
  std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(triangles.size()) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  char line[160];
  for (const Vec3f& p : points) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    ply += line;
  }
  for (const Triangle& f : triangles)
    ply += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  return ply;
}

}  // namespace testing_support
