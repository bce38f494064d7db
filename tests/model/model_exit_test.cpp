// The program's exits: File > Exit (code 0, settings written) and the fatal
// out-of-memory reports (box, pause, code 1, settings not written), each run
// in a child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

// The child re-runs the test from its start, so the path must not depend on
// the process: one name per test.
std::string SettingsPath() {
  return testing::TempDir() + "sorvane_settings_" +
         testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs in the child: boxes echoed to stderr, a settings writer that leaves a
// file behind.
void PrepareChild(const std::string& settings) {
  static testing_support::ScriptedDialogs dialogs;
  dialogs.echo_to_stderr = true;
  platform::InstallDialogService(&dialogs);
  SetExitSettingsWriter([settings] { std::ofstream(settings) << "written\n"; });
}

bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

std::string BoxPattern(int site) {
  return "\\[Memory Allocation Error - #" + std::to_string(site) +
         "\\] Your computer RAM memory is not enough to process this operation\\.";
}

TEST(ModelExitDeathTest, FileExitWritesSettingsAndEndsWithZero) {
  const std::string settings = SettingsPath();
  std::remove(settings.c_str());
  EXPECT_EXIT(
      {
        PrepareChild(settings);
        testing_support::LoadModel(testing_support::UnitCube());
        ExitApplicationCallback();
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Exists(settings));
  std::remove(settings.c_str());
}

struct OomCase {
  const char* name;
  std::function<void()> setup;  // runs before the failure is armed
  int nth;                      // which allocation fails
  std::function<void()> run;
  int site;
};

TEST(ModelExitDeathTest, AllocationFailuresShowTheirNumberAndEndWithOne) {
  auto load_cube = [] { testing_support::LoadModel(testing_support::UnitCube()); };
  auto with_colours_and_uvs = [=] {
    load_cube();
    MeshRecord.Colors = static_cast<ColorRGBA*>(calloc(8, sizeof(ColorRGBA)));
    MeshRecord.TexCoords = static_cast<TexCoord*>(calloc(8, sizeof(TexCoord)));
    AllocateGeneratedTexCoords();
  };
  auto alloc = [] {
    MeshRecord.VertexCount = 10;
    MeshRecord.TriangleCount = 5;
    AllocateMeshArrays();
  };
  auto grow = [] { GrowMeshArrays(8, 12, 16, 24); };
  const OomCase cases[] = {
      {"positions", [] { ResetSystem(true); }, 1, alloc, 0},
      {"triangles", [] { ResetSystem(true); }, 4, alloc, 1},
      {"grow positions", load_cube, 1, grow, 0},
      {"grow uvs", with_colours_and_uvs, 2, grow, 4},
      {"grow generated", with_colours_and_uvs, 3, grow, 3},
      {"grow colours", with_colours_and_uvs, 4, grow, 2},
      {"grow triangles", with_colours_and_uvs, 7, grow, 1},
      {"generated texcoords", load_cube, 1, [] { AllocateGeneratedTexCoords(); }, 3},
      {"exit 4 always", [] {}, 0, [] { ExitOutOfMemory4(); }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = SettingsPath();
    std::remove(settings.c_str());
    EXPECT_EXIT(
        {
          PrepareChild(settings);
          c.setup();
          SetModelAllocationFailure(c.nth);
          c.run();
        },
        testing::ExitedWithCode(1), BoxPattern(c.site));
    EXPECT_FALSE(Exists(settings)) << "a fatal exit must not write the settings";
  }
}

// The triangle table is usually built in the block of the table it
// replaces; the failure seam fails it all the same, with the #11 report.
TEST(ModelExitDeathTest, TriangleTableFailureEndsWithTheProcessingReport) {
  const std::string settings = SettingsPath();
  std::remove(settings.c_str());
  EXPECT_EXIT(
      {
        PrepareChild(settings);
        testing_support::LoadModel(testing_support::UnitCube());
        RebuildBorderEdges();  // a block to reuse
        SetModelAllocationFailure(1);
        RebuildBorderEdges();
      },
      testing::ExitedWithCode(1), "\\[Memory Allocation Error - #11\\] Something went wrong");
  EXPECT_FALSE(Exists(settings));
}

TEST(ModelExitDeathTest, EnvironmentVariableFailsTheNthAllocation) {
  // The child re-reads the environment when it starts.
  setenv("SORVANE_FAIL_ALLOCATION", "1", 1);
  EXPECT_EXIT(
      {
        PrepareChild(SettingsPath());
        MeshRecord.VertexCount = 1;
        AllocateMeshArrays();
      },
      testing::ExitedWithCode(1), BoxPattern(0));
  unsetenv("SORVANE_FAIL_ALLOCATION");
}

TEST(ModelExit, WarningChecksReturnInsteadOfEnding) {
  testing_support::ScopedScriptedDialogs dialogs;
  int dummy = 0;
  EXPECT_EQ(CheckAllocationOrWarn1(&dummy), 1);
  EXPECT_EQ(CheckAllocationOrWarn1(nullptr), 0);
  EXPECT_EQ(CheckAllocationOrWarn6(nullptr), 0);
  EXPECT_EQ(ReportOutOfMemory1(0), 0);
  ReportProcessingFailure(0);
  EXPECT_EQ(dialogs->MessageLog(),
            (std::vector<std::string>{
                std::string("Memory Allocation Error - #1|") + kOutOfMemoryText,
                std::string("Memory Allocation Error - #6|") + kOutOfMemoryText,
                std::string("Memory Allocation Error - #1|") + kOutOfMemoryText,
                std::string("Memory Allocation Error - #11|") + kProcessingFailureText}));
}

TEST(ModelExit, BackupAllocationFailureWarnsAndLeavesTheBackupAbsent) {
  testing_support::ScopedScriptedDialogs dialogs;
  testing_support::LoadModel(testing_support::UnitCube());
  SetModelAllocationFailure(1);
  CreateInternalBackup();
  SetModelAllocationFailure(0);
  EXPECT_EQ(MeshRecord.BackupPositions, nullptr);
  EXPECT_EQ(MeshRecord.BackupVertexCount, 0);
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{std::string("Memory Allocation Error - #1|") + kOutOfMemoryText});
  ResetSystem(true);
}

}  // namespace
