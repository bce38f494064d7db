// The scan's PLY writers: exact files, counts that match the lines, and the
// files read back by VTK and Assimp.
#include "scanning/scan_ply.h"

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>

#include <sstream>
#include <string>
#include <vector>

#include "meshio_test_util.h"
#include "scan_grid_fixture.h"

namespace {

using scanning_fixtures::GridPicture;

// Expected ASCII header. The plain one is 10 lines, and the coloured one adds three colour
// properties for 13. The line count test relies on these totals.
std::string Header(const char* comment, int vertices, bool colours, int faces) {
  std::string h = std::string("ply\nformat ascii 1.0\n") + comment + "\nelement vertex " +
                  std::to_string(vertices) +
                  "\nproperty float x\nproperty float y\nproperty float z\n";
  if (colours) h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  return h + "element face " + std::to_string(faces) +
         "\nproperty list uchar int vertex_indices\nend_header\n";
}

class ScanPly : public testing::Test {
 protected:
  // Writes the picture with the chosen writer into the test's temporary folder and returns the
  // file's text. A failed write marks the test as failed but the file is still read.
  std::string Written(bool coloured, GridPicture& picture, const cv::Mat* texture = nullptr) {
    const std::string path = dir_.Path(coloured ? "coloured.ply" : "plain.ply");
    const bool ok =
        coloured ? WriteScanPlyColored(path, picture.Source(), picture.points().data(), texture)
                 : WriteScanPly(path, picture.Source(), picture.points().data());
    EXPECT_TRUE(ok);
    return meshio_test::ReadFile(path);
  }
  meshio_test::TempDir dir_;
};

TEST_F(ScanPly, BothWritersOfOneCell) {
  GridPicture picture({"##", "##"});
  picture.points()[3].z = 0.5f;
  // One texture pixel per grid pixel. Each channel times 255 is truncated: 0.5 gives 127.5 and
  // writes 127, 0.999 gives 254.7 and writes 254, and 0.0039 gives 0.99 and writes 0.
  cv::Mat texture(2, 2, CV_32FC3);
  texture.at<cv::Vec3f>(0, 0) = {1.0f, 0.5f, 0.0f};
  texture.at<cv::Vec3f>(0, 1) = {0.2f, 0.999f, 0.0039f};
  texture.at<cv::Vec3f>(1, 0) = {0.0f, 0.0f, 1.0f};
  texture.at<cv::Vec3f>(1, 1) = {0.3f, 0.3f, 0.3f};

  // Live winding, colours times 255 truncated: (D, A, B), (C, A, D).
  EXPECT_EQ(Written(true, picture, &texture), Header(kScanPlyColoredComment, 4, true, 2) +
                                                  "0.000000 0.000000 0.000000 255 127 0\n"
                                                  "1.000000 0.000000 0.000000 51 254 0\n"
                                                  "0.000000 1.000000 0.000000 0 0 255\n"
                                                  "1.000000 1.000000 0.500000 76 76 76\n"
                                                  "3 3 0 1\n"
                                                  "3 2 0 3\n");
  // Reversed winding, no colours: the face lines 3 D B A and 3 C D A.
  EXPECT_EQ(Written(false, picture), Header(kScanPlyPlainComment, 4, false, 2) +
                                         "0.000000 0.000000 0.000000\n"
                                         "1.000000 0.000000 0.000000\n"
                                         "0.000000 1.000000 0.000000\n"
                                         "1.000000 1.000000 0.500000\n"
                                         "3 3 1 0\n"
                                         "3 2 3 0\n");
  // Without a texture map (or one of another size) the coloured writer
  // writes no colours.
  cv::Mat small(1, 1, CV_32FC3, cv::Scalar(1, 1, 1));
  // Both a null map and a 1x1 map must drop the colour properties.
  for (const cv::Mat* t :
       {static_cast<const cv::Mat*>(nullptr), static_cast<const cv::Mat*>(&small)})
    EXPECT_EQ(Written(true, picture, t).find("property uchar red"), std::string::npos);
}

TEST_F(ScanPly, FacesNameVertexLinesWhateverTheConversionNumbered) {
  // Pixel (0, 1) names a point the scan does not have: it is no vertex, its
  // cells lose the triangles through it, and the lines after it close up.
  GridPicture picture({"###", "###"});
  picture.grid()[0][1] = 99;
  EXPECT_EQ(Written(false, picture), Header(kScanPlyPlainComment, 5, false, 2) +
                                         "0.000000 0.000000 0.000000\n"
                                         "2.000000 0.000000 0.000000\n"
                                         "0.000000 1.000000 0.000000\n"
                                         "1.000000 1.000000 0.000000\n"
                                         "2.000000 1.000000 0.000000\n"
                                         "3 2 3 0\n"
                                         "3 3 4 1\n");
}

// Counts and points as VTK's and Assimp's PLY readers see them.
TEST_F(ScanPly, LibrariesReadTheHeadersCounts) {
  // Of the 25 pixels, the 'x' and the '.' make no point, which leaves 23 vertices and holes in the
  // triangle pattern.
  GridPicture picture({"#####", "##x##", "#####", "#.###", "#####"});
  // Giving z the value 0.1 * x * y makes each point's height unique, so the vertex order can be
  // checked from z alone.
  for (Vec3f& p : picture.points()) p.z = 0.1f * p.x * p.y;
  const int vertices = 23;
  ASSERT_EQ(int(picture.points().size()), vertices);
  // The face count comes from the scanner's own grid rule, so the header, the body and the readers
  // are compared against one number.
  const int faces = CountScanGridTriangles(picture.Source());
  cv::Mat texture(5, 5, CV_32FC3, cv::Scalar(0.5, 0.25, 1.0));
  for (bool coloured : {true, false}) {
    SCOPED_TRACE(coloured ? "coloured" : "plain");
    const std::string path = dir_.Path("read.ply");
    ASSERT_TRUE(coloured
                    ? WriteScanPlyColored(path, picture.Source(), picture.points().data(), &texture)
                    : WriteScanPly(path, picture.Source(), picture.points().data()));
    std::istringstream text(meshio_test::ReadFile(path));
    int lines = 0;
    for (std::string line; std::getline(text, line);) ++lines;
    // The total is the header lines (13 coloured, 10 plain) plus one line per vertex and one per
    // face. For the plain file that is 10 + 23 + faces.
    EXPECT_EQ(lines, (coloured ? 13 : 10) + vertices + faces);

    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* pd = reader->GetOutput();
    ASSERT_EQ(pd->GetNumberOfPoints(), vertices);
    ASSERT_EQ(pd->GetNumberOfPolys(), faces);
    for (int i = 0; i < vertices; ++i) {
      double p[3];
      pd->GetPoint(i, p);
      EXPECT_NEAR(p[2], picture.points()[size_t(i)].z, 1e-6);
    }
    vtkNew<vtkIdList> ids;
    pd->GetPolys()->InitTraversal();
    while (pd->GetPolys()->GetNextCell(ids)) {
      ASSERT_EQ(ids->GetNumberOfIds(), 3);
      // Every face must be a triangle whose indices point at written vertex lines.
      for (int k = 0; k < 3; ++k) EXPECT_LT(ids->GetId(k), vertices);
    }

    // Import runs with no post-processing flags. Vertex colours must be present exactly when the
    // coloured writer had a matching texture.
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, unsigned(faces));
    EXPECT_EQ(scene->mMeshes[0]->HasVertexColors(0), coloured);
    aiReleaseImport(scene);
  }
}

TEST_F(ScanPly, AFileThatCannotBeCreatedIsAFailure) {
  GridPicture picture({"##", "##"});
  // The folder does not exist, so opening the file fails and the writer must report it.
  EXPECT_FALSE(
      WriteScanPly(dir_.Path("missing/scan.ply"), picture.Source(), picture.points().data()));
  // /dev/full opens but refuses writes, so the check covers a failure after opening. It runs only
  // where that device is writable.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(
        WriteScanPlyColored("/dev/full", picture.Source(), picture.points().data(), nullptr));
  }
}

}  // namespace
