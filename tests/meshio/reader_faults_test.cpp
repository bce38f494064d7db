// The faults that the fuzzers and damaged copies of real files found in the
// readers, one small file each (the regression inputs the fuzz targets keep
// under fuzz/regressions), through the import and the append dispatchers.
// A broken file is refused with the reader's message and the model left as it
// was; a file that ends early in a format that keeps what it holds gives what
// it holds and no more; polygons, comment lines and point clouds read with
// the counts Assimp reads from the same file. The suite also runs under the
// sanitizers, where the unbounded allocations and the reads past a buffer
// showed.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "dispatch_test_util.h"
#include "meshio/append_dispatch.h"
#include "meshio/assimp_io.h"
#include "meshio/ctm_io.h"
#include "meshio/fcs_io.h"
#include "meshio/import_dispatch.h"
#include "meshio/off_io.h"
#include "meshio/ply_mesh.h"
#include "meshio/state.h"
#include "meshio/stl_io.h"
#include "meshio/vtk_import.h"
#include "platform/paths.h"

namespace {

using meshio_test::Box;
using meshio_test::DispatchTest;
using meshio_test::Snapshot;

const std::string kFuzzDir = SORVANE_FUZZ_DIR;

// Assimp's vertices, and its faces of k >= 3 corners counted as the fans of
// k - 2 triangles the readers here make of them.
struct AssimpCounts {
  int64_t vertices = -1, triangles = -1;
};

AssimpCounts ReadWithAssimp(const std::string& path) {
  AssimpCounts c;
  const aiScene* scene = aiImportFile(path.c_str(), 0);
  if (!scene) return c;
  c.vertices = c.triangles = 0;
  for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
    const aiMesh* mesh = scene->mMeshes[k];
    c.vertices += mesh->mNumVertices;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
      if (mesh->mFaces[f].mNumIndices >= 3) c.triangles += mesh->mFaces[f].mNumIndices - 2;
  }
  aiReleaseImport(scene);
  return c;
}

class ReaderFaults : public DispatchTest {
 protected:
  // The model a file of that name is appended to: a point cloud made by a
  // points-only import for the text point formats, the cube otherwise.
  void PrepareAppend(const std::string& path) {
    const AppendRoad* road = FindAppendRoad(path);
    if (road && road->kind == AppendKind::kPoint) {
      ASSERT_EQ(ImportFile(Write("0 0 0\n1 0 0\n0 1 0\n", "three.xyz"), 1), 1);
    } else {
      meshio_test::LoadCubeModel();
      PointOnlyImport = 0;
    }
  }
};

TEST_F(ReaderFaults, EachReproducerIsRefusedOrGivesWhatItHolds) {
  const std::string kRefusedCtm = Box("Error", kCtmFileErrorText);
  const std::string kRefusedFcs = Box("Error", kFcsFileErrorText);
  const std::string kRefusedPly = Box("Error", kPlyFileErrorText);
  const std::string kRefusedOff = Box("Error", kOffFileErrorText);
  const std::string kRefusedAssimp = Box("Error", kAssimpIncompatibleText);
  // The road's own box after its last reader's.
  const std::string kRefusedByBoth = Box("Error", kFileDataErrorText);
  const struct Case {
    const char* file;  // under fuzz/
    const char* what;
    std::vector<std::string> errors;  // the import's boxes; none: the file loads
    int32_t vertices, triangles;
    bool as_assimp;  // the counts Assimp gives
  } kCases[] = {
      {"regressions/ctm/comment_length_ffffffff.ctm",
       "a string length the library took for 0xFFFFFFFF + 1 bytes: a write past its buffer",
       {kRefusedCtm}, 0, 0, false},
      {"regressions/ctm/uv_map_name_length_ffffffff.ctm", "the same in a UV map's name",
       {kRefusedCtm}, 0, 0, false},
      {"regressions/ctm/uv_map_count_unbounded.ctm",
       "UV maps the file does not hold: gigabytes allocated for them", {kRefusedCtm}, 0, 0, false},
      {"regressions/ctm/attribute_map_count_unbounded.ctm", "the same for attribute maps",
       {kRefusedCtm}, 0, 0, false},
      {"regressions/ctm/mg2_grid_divisions_overflow.ctm",
       "grid divisions whose product overflows: the library divided by zero", {kRefusedCtm}, 0, 0,
       false},
      {"regressions/ctm/coordinates_near_float_max.ctm",
       "coordinates of 3.39e38 beside -3.26e38: moved to their barycentre they became infinite",
       {kRefusedCtm}, 0, 0, false},
      {"regressions/off/coordinates_near_float_max.off", "the same in a text file",
       {kRefusedOff}, 0, 0, false},
      {"regressions/vtk/double_point_beyond_float_range.vtk",
       "a double beyond the float range: an infinite position", {kRefusedByBoth}, 0, 0, false},
      {"regressions/fcs/number_of_faces_only.fcs",
       "a face and no vertex: a corner read from an empty array", {kRefusedFcs}, 0, 0, false},
      {"regressions/fcs/faces_stop_early.fcs", "faces missing at the end: padded with (0, 0, 0)",
       {kRefusedFcs}, 0, 0, false},
      {"regressions/ply/element_without_properties.ply",
       "2^31 - 1 records of no bytes read past for seconds, then the file accepted", {kRefusedPly},
       0, 0, false},
      {"regressions/ply/face_count_from_the_header.ply",
       "2,000,000,000 faces of no bytes: the triangle array sized for them ended the program",
       {kRefusedPly}, 0, 0, false},
      {"regressions/ply/list_count_of_float_type.ply",
       "a list count of 1e30 stored as a float: its byte count overflowed", {kRefusedPly}, 0, 0,
       false},
      {"regressions/ply/cylinder_with_polygon_caps.ply",
       "two 32-gon caps, once dropped: 64 of 124 triangles", {}, 64, 124, true},
      {"corpus/ply/point_cloud.ply", "vertices without faces: a point cloud", {}, 5, 0, true},
      {"regressions/off/comments_before_keyword.off", "comment lines before the keyword, refused",
       {}, 8, 12, true},
      {"regressions/off/four_vertices.off", "4 vertices: the progress fraction 0 / 0 as integer",
       {}, 4, 4, true},
      {"regressions/off/faces_stop_early.off",
       "12 faces announced, 8 given: once padded with (0, 0, 0)", {}, 8, 8, false},
      {"regressions/pts/count_above_points.pts",
       "a count of 5 and one point: 4 made up at the translation", {}, 1, 0, false},
      {"regressions/pcloud/body_short.pcloud", "a count of 10 and two points", {}, 2, 0, false},
      {"regressions/3ds/face_group_past_its_chunk.3ds",
       "a face-material group counting more faces than its chunk holds: lib3ds wrote past "
       "its faces when it read the colours",
       {}, 11, 13, false},
      {"regressions/3ds/vertex_not_a_number.3ds",
       "a vertex that is not a number: refused by the walker, and by the bridge to Assimp, "
       "which reads it",
       {kRefusedAssimp, kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/polygon_word_not_a_number.vtk",
       "a word that is not a number among the polygons: VTK's reader failed, then read past "
       "its cell list",
       {kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/strings_field_before_polygon_not_a_number.vtk",
       "the same after a field of strings whose lines look like polygons", {kRefusedByBoth}, 0, 0,
       false},
      {"regressions/vtk/binary_cell_count_past_its_list.vtk",
       "a binary cell counting more corners than its list holds", {kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/offsets_run_backwards.vtk",
       "version 5 offsets that fall back: VTK's cells ran past the connectivity", {kRefusedByBoth},
       0, 0, false},
      {"regressions/vtk/binary_offsets_run_backwards.vtk", "the same in a binary file",
       {kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/offset_past_connectivity.vtk", "an offset past the connectivity",
       {kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/offset_negative.vtk", "a negative offset", {kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/metadata_line_after_binary_points.vtk",
       "a metadata block ended by a line starting with a zero byte, where VTK ends it: the "
       "field after it, unchecked, had VTK read strings of 270 MB",
       {kRefusedByBoth}, 0, 0, false},
      {"regressions/vtk/binary_points_run_into_polygons.vtk",
       "binary points with no line end before the polygons, which VTK read and the walk took "
       "for the points' last line: ids past the points reached VTK's triangle filter",
       {kRefusedByBoth}, 0, 0, false},
      {"regressions/raw/coloured_and_plain_triangles_in_one_mesh.raw",
       "triangles with and without colour under one texture name: the library's reader "
       "ended the program",
       {kRefusedAssimp}, 0, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::string path = kFuzzDir + "/" + c.file;
    meshio_test::LoadCubeModel();
    PointOnlyImport = 0;
    const auto cube = Snapshot();
    dialogs->Clear();
    testing::internal::CaptureStderr();
    const int imported = ImportFile(path, 1);
    testing::internal::GetCapturedStderr();
    if (!c.errors.empty()) {
      EXPECT_EQ(imported, 0);
      EXPECT_EQ(dialogs->MessageLog(), c.errors);
      EXPECT_TRUE(Snapshot() == cube);
    } else {
      ASSERT_EQ(imported, 1);
      EXPECT_TRUE(dialogs->boxes.empty());
      EXPECT_EQ(MeshRecord.VertexCount, c.vertices);
      EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
      const AppendRoad* road = FindAppendRoad(path);
      EXPECT_EQ(PointOnlyImport, road->kind == AppendKind::kPoint ? 1 : 0);
      if (c.as_assimp) {
        const AssimpCounts assimp = ReadWithAssimp(path);
        EXPECT_EQ(assimp.vertices, c.vertices);
        EXPECT_EQ(assimp.triangles, c.triangles);
      }
    }

    // The append's readers on the same file.
    PrepareAppend(path);
    const auto before = Snapshot();
    testing::internal::CaptureStderr();
    const bool appended = AppendFile(path);
    testing::internal::GetCapturedStderr();
    if (!c.errors.empty()) {
      EXPECT_FALSE(appended);
      EXPECT_TRUE(Snapshot() == before);
    } else {
      ASSERT_TRUE(appended);
      EXPECT_EQ(MeshRecord.VertexCount, before.vertex_count + c.vertices);
      EXPECT_EQ(MeshRecord.TriangleCount, before.triangle_count + c.triangles);
    }
  }
}

// Files on which the asset-import library or VTK's DICOM reader crashed,
// aborted, hung or ate memory inside the program: now the reader program
// ends (at a short time limit for the hangs) and the program shows one box,
// through Import and through Append, and keeps the model.
TEST_F(ReaderFaults, LibraryFaultsEndOnlyTheReader) {
  setenv("SORVANE_READER_TIME_LIMIT", "2", 1);
  const std::string kEnded = Box("Error", kFileDataErrorText);
  const struct Case {
    const char* file;  // under data/library_faults/
    const char* what;
    std::string box;
  } kCases[] = {
      {"ase_assimp_segv_min.ase", "a segmentation fault", kEnded},
      {"cob_assimp_terminate.cob", "an exception nothing caught: abort", kEnded},
      {"x_text_count_int32max_segv.x", "a count of 2^31 - 1: segmentation fault", kEnded},
      {"lws_zeros_4k_segv.lws", "4,096 zero bytes: segmentation fault", kEnded},
      {"mdl_truncated_segv.mdl", "a truncated file: segmentation fault", kEnded},
      {"ac_assimp_triangulate_abort.ac", "the triangulation's assertion: abort", kEnded},
      {"q3o_head64_garbage_hang.q3o", "a hang that grows to gigabytes", kEnded},
      {"dae_p_list_letter_hang.dae", "a letter in a <p> list: memory without end", kEnded},
      {"dae_fuzz_timeout.dae", "the same", kEnded},
      {"x_binary_slow_1GB_min.x", "a minute and a gigabyte", kEnded},
      {"dicom_mixed_sizes/zz_ball.dcm",
       "a 24 x 24 slice beside a 48 x 48 one: VTK read past the smaller one",
       Box("Error", kDicomMixedSeriesText)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::string path = std::string(SORVANE_MESHIO_DATA_DIR "/library_faults/") + c.file;
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    dialogs->prompt_answers.push_back(std::string(kDicomThresholdDefault));  // DICOM: OK
    EXPECT_EQ(ImportFile(path, 1), 0);
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{c.box});
    EXPECT_TRUE(Snapshot() == cube);
    // Append reaches the same reader (DICOM files are not appended).
    dialogs->Clear();
    EXPECT_FALSE(AppendFile(path));
    EXPECT_EQ(dialogs->MessageLog(),
              HasExtension(path, "dcm") ? std::vector<std::string>{} : std::vector<std::string>{kEnded});
    EXPECT_TRUE(Snapshot() == cube);
  }
  unsetenv("SORVANE_READER_TIME_LIMIT");
}

// A file that needs more memory than the reader may hold ends the reader
// (the library would have taken the failed allocation for a file it cannot
// read, and said nothing); with the machine's limit the same file loads.
TEST_F(ReaderFaults, TheMemoryLimitEndsTheReaderOnly) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory passes any address-space limit";
#endif
  // A binary PLY grid of 400 x 400 vertices: the library holds some 200 MB.
  constexpr int n = 400;
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n * n) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(2 * (n - 1) * (n - 1)) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      ply += meshio_test::Bytes(float(x)) + meshio_test::Bytes(float(y)) + meshio_test::Bytes(0.0f);
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const int a = y * n + x;
      for (const int c : {a, a + 1, a + n + 1, a, a + n + 1, a + n}) {
        if (c == a) ply += char(3);
        ply += meshio_test::Bytes(int32_t(c));
      }
    }
  const std::string path = Write(ply, "grid.ply");
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  setenv("SORVANE_READER_MEMORY_LIMIT", "100", 1);
  EXPECT_FALSE(ImportWithAssimp(path));
  unsetenv("SORVANE_READER_MEMORY_LIMIT");
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kFileDataErrorText)});
  EXPECT_TRUE(Snapshot() == cube);
  dialogs->Clear();
  ASSERT_TRUE(ImportWithAssimp(path));
  EXPECT_EQ(MeshRecord.VertexCount, n * n);
  EXPECT_TRUE(dialogs->boxes.empty());
}

// A faceless PLY file takes the mesh road: the view is set up and the model
// keeps the file's colours; meshes may then be appended to it.
TEST_F(ReaderFaults, FacelessPlyIsAPointCloudOfTheMeshRoad) {
  PointOnlyImport = 1;
  ASSERT_EQ(ImportFile(kFuzzDir + "/corpus/ply/point_cloud.ply", 1), 1);
  EXPECT_EQ(PointOnlyImport, 0);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[3], ColorRGBA(128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1.0f));
  EXPECT_TRUE(AppendFile(kFuzzDir + "/regressions/off/four_vertices.off"));
  EXPECT_EQ(MeshRecord.VertexCount, 9);
  EXPECT_EQ(MeshRecord.TriangleCount, 4);
}

// A file that cannot be opened shows one box, not one per pass.
TEST_F(ReaderFaults, MissingStlFileShowsOneBox) {
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  const std::string missing = dir.Path("missing.stl");
  EXPECT_EQ(ImportFile(missing, 1), 0);
  const std::vector<std::string> one_box = {Box("Error", "Error encountered while importing *.stl file.")};
  EXPECT_EQ(dialogs->MessageLog(), one_box);
  EXPECT_TRUE(Snapshot() == cube);
  dialogs->Clear();
  EXPECT_FALSE(AppendFile(missing));
  EXPECT_EQ(dialogs->MessageLog(), one_box);
  EXPECT_TRUE(Snapshot() == cube);
}

}  // namespace
