#include "meshio/export_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "dispatch_test_util.h"
#include "meshio/import_dispatch.h"
#include "meshio/state.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::Box;
using meshio_test::DispatchTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using platform::Answer;

class ExportDispatch : public DispatchTest {
 protected:
  // Picks `name` in the save dialog under entry `entry` (1-based) and runs
  // the command; returns the boxes after the dialog.
  std::vector<std::string> Export(const std::string& name, int entry) {
    dialogs->Clear();
    dialogs->file_answers = {{name}};
    dialogs->filter_answers = {entry - 1};
    ExportCallback();
    EXPECT_FALSE(dialogs->boxes.empty());
    if (!dialogs->boxes.empty()) {
      EXPECT_EQ(dialogs->boxes[0].title, kExportTitle);
      EXPECT_EQ(dialogs->boxes[0].request.kind, platform::FileDialogKind::SaveFile);
    }
    return dialogs->MessageLog();
  }
  void FakeWriter(const char* name, int result) {
    SetExportWriter(name, [this, name, result](const std::string& path) {
      log.push_back(std::string(name) + " " + path);
      return result;
    });
  }
};

TEST_F(ExportDispatch, FortyEntriesEachWithItsExtensionAndWriter) {
  const auto& entries = ExportEntries();
  ASSERT_EQ(entries.size(), 40u);
  const struct {
    int entry;
    const char* label;
    const char* extension;
  } cases[] = {{1, "Stanford Polygon Format (*.ply)", ".ply"},
               {6, "P Mesh (*.pmesh)", ".pmesh"},
               {13, "Scanned PointCloud (*.ply.pcloud)", ".ply.pcloud"},
               {19, "OpenCTM Compression Format (*.ctm)", ".ctm"},
               {25, "Ogre XML Format (*.mesh.xml)", ".mesh.xml"},
               {26, "VRML v1.0 (*.wrl)", ".wrl"},
               {27, "VRML v2.0 (VRML97) (*.wrl)", ".wrl"},
               {29, "Faces Format v2.0 (*.fcs)", ".fcs"},
               {40, "Image Format (*.sr)", ".sr"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(entries[size_t(c.entry - 1)].label, c.label);
    EXPECT_STREQ(entries[size_t(c.entry - 1)].extension, c.extension);
  }
  EXPECT_STRNE(entries[25].writer, entries[26].writer) << "the entry alone picks VRML 1 or 2";
  const std::string filter = ExportFilter();
  EXPECT_EQ(filter.rfind("Stanford Polygon Format (*.ply)\t*.ply\n3D Studio (*.3ds)\t*.3ds\n", 0),
            0u);
  EXPECT_NE(filter.find("\nScanned PointCloud (*.ply.pcloud)\t*.ply.pcloud\n"), std::string::npos);
}

TEST_F(ExportDispatch, TheExtensionIsAddedOnlyWhenTheNameLacksIt) {
  const ExportEntry& ply = ExportEntries()[0];
  EXPECT_EQ(ExportTargetPath("/out/scan", ply), "/out/scan.ply");
  EXPECT_EQ(ExportTargetPath("/out/scan.ply", ply), "/out/scan.ply");
  EXPECT_EQ(ExportTargetPath("/out/scan.PLY", ply), "/out/scan.PLY");
  EXPECT_EQ(ExportTargetPath("/out/scan.stl", ply), "/out/scan.stl.ply");
  EXPECT_EQ(ExportTargetPath("/out/cloud", ExportEntries()[12]), "/out/cloud.ply.pcloud");
}

TEST_F(ExportDispatch, ResultsAreReportedWithTheFileThatWasWritten) {
  FakeWriter("WritePly", 1);
  EXPECT_EQ(Export("/out/scan.ply", 1),
            std::vector<std::string>{Box("Done", "File has been exported at /out/scan.ply")});
  EXPECT_EQ(log, std::vector<std::string>{"WritePly /out/scan.ply"});
  EXPECT_EQ(dialogs->boxes[1].icon, platform::BoxIcon::Information);

  FakeWriter("WriteVrml1", 1);
  FakeWriter("WriteVrml2", 1);
  log.clear();
  Export("/out/a", 26);
  Export("/out/b", 27);
  EXPECT_EQ(log, (std::vector<std::string>{"WriteVrml1 /out/a.wrl", "WriteVrml2 /out/b.wrl"}));

  FakeWriter("WriteStl", 0);
  EXPECT_EQ(Export("/out/x", 3), std::vector<std::string>{Box("Error", kFileNotSavedText)});

  SetExportWriter("WriteFcs", [](const std::string&) -> int { throw std::runtime_error("disk"); });
  testing::internal::CaptureStdout();
  EXPECT_EQ(Export("/out/x", 29), std::vector<std::string>{Box("Warning", kExportExceptionText)});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "disk\n");

  // Image entries: no current image is silent; a failed save says so.
  FakeWriter(kImageSaveWriter, -1);
  EXPECT_TRUE(Export("/out/x", 32).empty());
  FakeWriter(kImageSaveWriter, 0);
  EXPECT_EQ(Export("/out/x", 30), std::vector<std::string>{Box("Error", kImageNotSavedText)});
}

TEST_F(ExportDispatch, CancelWritesNothingAndWritersOfLaterWorkAreUnsupported) {
  FakeWriter("WritePly", 1);
  dialogs->filter_answers = {0};
  ExportCallback();  // no file chosen
  EXPECT_TRUE(dialogs->MessageLog().empty());
  EXPECT_TRUE(log.empty());
  // Every mesh format has its writer now; the image writer is not
  // registered in this fixture, so its entry stands for any row whose
  // writer is missing.
  EXPECT_EQ(Export("/out/x", 30), std::vector<std::string>{Box("Error", kUnsupportedFileText)});
}

// The model's distinct positions, by their bits, in order.
std::vector<std::array<uint32_t, 3>> PositionBits() {
  std::vector<std::array<uint32_t, 3>> bits;
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    std::array<uint32_t, 3> b;
    std::memcpy(b.data(), &MeshRecord.Positions[i], sizeof b);
    bits.push_back(b);
  }
  std::sort(bits.begin(), bits.end());
  bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
  return bits;
}

// Each format this program writes, through the command and back through
// the import table: the same counts, and where the reader keeps the file's
// coordinates every position the same float (a scan in metres: "%f" kept
// three or four significant digits of each). The VTK reader moves the model
// to the origin, the COLLADA reader's arithmetic moves a last bit, and the
// compressed CTM file keeps a precision of its own.
TEST_F(ExportDispatch, EveryOwnFormatWritesWhatReadsBack) {
  testing_support::MeshData scan = testing_support::Icosphere(2);
  for (Vec3f& p : scan.positions) p = p * 0.0123457f + Vec3f(0.31415927f, -0.27182817f, 1.4142135f);
  const struct {
    int entry;
    std::vector<Answer> answers;
    int32_t vertices, triangles;
    bool same_positions;
  } cases[] = {{1, {}, 162, 320, true},
               {3, {Answer::Yes}, 960, 320, true},
               {3, {Answer::No}, 960, 320, true},
               {4, {}, 162, 320, true},
               {5, {}, 162, 320, true},
               {8, {}, 162, 0, true},
               {10, {}, 162, 320, false},
               {12, {}, 162, 0, true},
               {13, {}, 162, 0, true},
               {18, {}, 162, 320, false},
               {19, {Answer::Yes}, 162, 320, false},
               {29, {}, 162, 320, true}};
  for (const auto& c : cases) {
    const ExportEntry& e = ExportEntries()[size_t(c.entry - 1)];
    SCOPED_TRACE(e.label);
    testing_support::LoadModel(scan);
    const auto positions = PositionBits();
    dialogs->answers.assign(c.answers.begin(), c.answers.end());
    const std::string name = dir.Path("out");
    const std::string written = name + e.extension;
    EXPECT_EQ(Export(name, c.entry),
              std::vector<std::string>{Box("Done", "File has been exported at " + written)});
    ResetSystem(true);
    dialogs->Clear();
    ASSERT_EQ(ImportFile(written, 0), 1);
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(MeshRecord.VertexCount, c.vertices);
    EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
    if (c.same_positions) {
      EXPECT_TRUE(PositionBits() == positions);
    }
  }
  // An empty model is no file, and a point cloud is no mesh.
  ResetSystem(true);
  EXPECT_EQ(Export(dir.Path("empty"), 1),
            std::vector<std::string>{Box("Error", kFileNotSavedText)});
  ASSERT_EQ(ImportFile(Write("1 2 3\n4 5 6\n7 8 9\n", "p.xyz"), 1), 1);
  EXPECT_EQ(Export(dir.Path("p"), 29), std::vector<std::string>{Box("Error", kFileNotSavedText)});
}

}  // namespace
