// The camera calibration headless: the object points, the image series'
// names, both reports byte for byte, the failure boxes, rendered boards of a
// known camera, and OpenCV's own sample boards against python3-opencv.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "chessboard_render.h"
#include "imaging/camera_calibration.h"
#include "support/read_only_folders.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedScriptedDialogs;

// Reads the whole file in binary mode so the reports' "\r\n" pairs reach the byte-for-byte
// comparisons unchanged; a file that cannot be opened yields an empty string, so a missing report
// fails an EXPECT_EQ instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh user-data folder for each test, and no windows.
class CalibrationTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test's name, so concurrent test processes and
  // successive tests never share a folder; remove_all first clears anything an earlier crashed run
  // left behind.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("sorvane_calibration_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "docs");
    ::setenv("XDG_DOCUMENTS_DIR", (folder_ / "docs").c_str(), 1);
    // Resetting the hooks here and in TearDown matters because the escape test installs lambdas
    // that capture its locals by reference; left installed, they would dangle into the next test.
    CalibrationWindowHooks = {};
  }
  void TearDown() override {
    CalibrationWindowHooks = {};
    fs::remove_all(folder_);
  }
  std::string Folder() const { return folder_.string(); }
  // Root of this test's user data; XDG_DOCUMENTS_DIR points at its "docs" child, so the report
  // paths resolve beneath it.
  fs::path folder_;
};

// Traced from the cases: point k sits at x = (k / 15) * 14 and y = (k % 15) * 14, with z always 0;
// k = 179 gives x = 11 * 14 = 154 and y = 14 * 14 = 196.
TEST(ChessboardObjectPoints, RowsAreTheBoardRowsAndColumnsTheSecondCoordinate) {
  const cv::Mat p = FillChessboardObjectPoints(1, 15, 12, 14.0f);
  // 15 * 12 = 180 points for a single image.
  ASSERT_EQ(p.rows, 180);
  ASSERT_EQ(p.cols, 3);
  ASSERT_EQ(p.type(), CV_32F);
  struct Case {
    int index;
    float x, y;
  } cases[] = {{0, 0, 0}, {15, 14, 0}, {1, 0, 14}, {179, 154, 196}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.at<float>(c.index, 0), c.x) << c.index;
    EXPECT_EQ(p.at<float>(c.index, 1), c.y) << c.index;
    EXPECT_EQ(p.at<float>(c.index, 2), 0.0f) << c.index;
  }
  // Every image repeats the first.
  const cv::Mat three = FillChessboardObjectPoints(3, 15, 12, 14.0f);
  // Three images give 3 * 180 = 540 rows; an infinity-norm distance of 0 means the third block,
  // rows 360 to 539, equals the one-image block exactly.
  ASSERT_EQ(three.rows, 540);
  EXPECT_EQ(cv::norm(three.rowRange(360, 540), p, cv::NORM_INF), 0.0);
}

TEST(CalibrationFileList, OneDigitIsDroppedAndTheExtensionComesFromTheFilterEntry) {
  struct Case {
    std::string chosen;
    int entry, n;
    std::vector<std::string> names;
  } cases[] = {
      {"/d/board3.png", 3, 4, {"/d/board0.png", "/d/board1.png", "/d/board2.png", "/d/board3.png"}},
      {"/d/calib12.jpg", 1, 3, {"/d/calib10.jpg", "/d/calib11.jpg", "/d/calib12.jpg"}},
      {"/d/photo0.JPG", 1, 2, {"/d/photo0.jpg", "/d/photo1.jpg"}},
      {"/d/a0.ras", 9, 1, {"/d/a0.ras"}},
      {"/d/a0.jpg", 0, 2, {}},  // no entry: nothing
      {"0.jpg", 1, 1, {"0.jpg"}},
      {".jpg", 1, 1, {}},  // shorter than a digit and an extension
  };
  // Traced from the cases: the last character before the extension is dropped, then the numbers 0
  // to n-1 are appended with the entry's extension; "calib12.jpg" becomes "calib1" plus 0, 1, 2,
  // so the upper-case "JPG" turns into "jpg"; entry 0 yields no names, and ".jpg" is too short to
  // lose a digit.
  for (const Case& c : cases) EXPECT_EQ(CalibrationFileList(c.chosen, c.entry, c.n), c.names) << c.chosen;
}

TEST_F(CalibrationTest, ReportsAreWrittenByteForByteWithCrlfLineEnds) {
  const cv::Mat k = (cv::Mat_<double>(3, 3) << 451.25, 0, 320.5, 0, 370.125, 239.75, 0, 0, 1);
  const cv::Mat d = (cv::Mat_<double>(1, 4) << -0.125, 0.0625, 0.001, -0.002);
  // r and t have two rows, but only the first reaches the report; the row of 9s must never appear
  // in the expected text.
  const cv::Mat r = (cv::Mat_<double>(2, 3) << 0.1, -0.2, 3.0, 9, 9, 9);
  const cv::Mat t = (cv::Mat_<double>(2, 3) << -112.5, -91, 178.25, 9, 9, 9);
  ASSERT_TRUE(WriteIntrinsicsFile(d, k, r, t));
  // The report rules are 41 hyphens; every line ends in "\r\n", and each value is printed with
  // four decimals inside "[ ... ] " with a trailing space.
  const std::string hyphens(41, '-');
  const std::string intrinsic =
      "\r\n" + hyphens + "\r\n\r\n--------INTRINSIC PARAMENTERS------------\r\n\r\n" + hyphens +
      "\r\n\r\nINTRINSIC MATRIX: \r\n\r\n"
      "[ 451.2500 0.0000 320.5000 ] \r\n[ 0.0000 370.1250 239.7500 ] \r\n"
      "[ 0.0000 0.0000 1.0000 ] \r\n" +
      hyphens + "\r\n\r\nDISTORTION VECTOR: \r\n\r\n[ -0.1250 0.0625 0.0010 -0.0020 ] \r\n" +
      hyphens + "\r\n\r\nROTATION VECTOR: \r\n\r\n[ 0.1000 -0.2000 3.0000 ] \r\n" + hyphens +
      "\r\n\r\nTRANSLATION VECTOR: \r\n\r\n[ -112.5000 -91.0000 178.2500 ] \r\n" + hyphens + "\r\n";
  // SetUp created only "docs", so this read also checks that the writer makes the "SORVANE
  // SCANNER/Samples/calibration_images" folders itself.
  EXPECT_EQ(ReadAll(Folder() + "/docs/SORVANE SCANNER/Samples/calibration_images/INTRINSIC_PARAMENTERS.txt"),
            intrinsic);

  // A float matrix is printed in the same four-decimal form as the double ones.
  const cv::Mat m = (cv::Mat_<float>(3, 3) << 1, 0, 0, 0, 0.5f, -0.25f, 0, 0.25f, 0.5f);
  const cv::Mat rv = (cv::Mat_<double>(3, 1) << 0.5, 0, 0);  // a column reads as a row
  const cv::Mat tv = (cv::Mat_<double>(1, 3) << 1, 2, 3);
  ASSERT_TRUE(WriteExtrinsicsFile(m, rv, tv));
  const std::string extrinsic =
      "\r\n" + hyphens + "\r\n\r\n--------EXTRINSIC PARAMENTERS------------\r\n\r\n" + hyphens +
      "\r\n\r\nROTATION MATRIX: \r\n\r\n"
      "[ 1.0000 0.0000 0.0000 ] \r\n[ 0.0000 0.5000 -0.2500 ] \r\n[ 0.0000 0.2500 0.5000 ] \r\n" +
      hyphens + "\r\n\r\nROTATION VECTOR: \r\n\r\n[ 0.5000 0.0000 0.0000 ] \r\n" + hyphens +
      "\r\n\r\nTRANSLATION VECTOR: \r\n\r\n[ 1.0000 2.0000 3.0000 ] \r\n" + hyphens + "\r\n";
  EXPECT_EQ(ReadAll(ExtrinsicsFilePath()), extrinsic);
}

TEST_F(CalibrationTest, AReportThatCannotBeOpenedIsNotWritten) {
  // The folder's place taken by a file.
  fs::create_directories(folder_ / "docs/SORVANE SCANNER/Samples");
  std::ofstream(folder_ / "docs/SORVANE SCANNER/Samples/calibration_images") << "x";
  // The values are unimportant: both writers must return false only because the folder path is a
  // regular file.
  const cv::Mat one = cv::Mat::eye(3, 3, CV_64F);
  EXPECT_FALSE(WriteIntrinsicsFile(cv::Mat::zeros(1, 4, CV_64F), one, cv::Mat::zeros(1, 3, CV_64F),
                                   cv::Mat::zeros(1, 3, CV_64F)));
  EXPECT_FALSE(WriteExtrinsicsFile(one, cv::Mat::zeros(1, 3, CV_64F), cv::Mat::zeros(1, 3, CV_64F)));
}

// The series of the rendered boards, written once for the tests below and
// removed at the end.
struct RenderedSeries {
  // Rendering happens once in the constructor; WriteSeries returns the written paths, in order,
  // into names.
  RenderedSeries() {
    fs::create_directories(folder);
    names = chessboard_render::WriteSeries(folder.string(), "img", "png");
  }
  ~RenderedSeries() { fs::remove_all(folder); }
  // A per-process folder rather than the fixture's, because each test's TearDown deletes folder_
  // while the series is shared by every test.
  fs::path folder = fs::temp_directory_path() / ("sorvane_boards_" + std::to_string(::getpid()));
  std::vector<std::string> names;
};

// The function-local static is built on first use and destroyed at program exit, so the boards are
// rendered once and their folder is removed after the last test.
const std::vector<std::string>& Rendered() {
  static const RenderedSeries series;
  return series.names;
}

// Each case must raise exactly one Error box and leave neither report on disk.
TEST_F(CalibrationTest, FailuresAreBoxesAndWriteNothing) {
  const std::vector<std::string>& boards = Rendered();
  const std::string blank = Folder() + "/blank0.png";
  // A white image at the declared 640 x 480 size, which has no corners to find.
  cv::imwrite(blank, cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255)));
  const std::string small = Folder() + "/small0.png";
  // Half the declared size, so it trips the size check even though it is readable.
  cv::imwrite(small, cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(255)));
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int n, w, h;
    std::vector<std::string> boxes;
  } cases[] = {
      {"three squares across", {"/nonexistent0.png"}, 1, 2, 11, {std::string("Error|") + kCalibrationSquaresText}},
      {"three squares down", {"/nonexistent0.png"}, 1, 15, 2, {std::string("Error|") + kCalibrationSquaresText}},
      {"a missing image", {boards[0], "/nonexistent1.png"}, 2, 15, 12, {std::string("Error|") + kCalibrationSizeText}},
      {"another size", {small}, 1, 15, 12, {std::string("Error|") + kCalibrationSizeText}},
      {"no board, the list used up", {boards[0], blank}, 2, 15, 12, {std::string("Error|") + kCalibrationSizeText}},
  };
  // Traced: a width or height of 2 gives the squares text even though "/nonexistent0.png" cannot
  // be read; in the last case only one of the two images holds a board, which gives the size text.
  for (const Case& c : cases) {
    ScopedScriptedDialogs dialogs;
    CalibrateIntrinsics(0, c.names, c.n, 640, 480, c.w, c.h, 14.0f);
    EXPECT_EQ(dialogs->MessageLog(), c.boxes) << c.what;
    EXPECT_FALSE(fs::exists(IntrinsicsFilePath())) << c.what;
    EXPECT_FALSE(fs::exists(ExtrinsicsFilePath())) << c.what;
  }
}

TEST_F(CalibrationTest, AnExtrinsicsImageWithoutABoardWritesNoExtrinsics) {
  // Four boards are enough for the intrinsics, as the escape test needs only three.
  std::vector<std::string> names(Rendered().begin(), Rendered().begin() + 4);
  const std::string blank = Folder() + "/blank.png";
  cv::imwrite(blank, cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255)));
  names.push_back(blank);  // past n: only the extrinsics take it
  // Index 4 is the blank image, while 7 and -1 fall outside the five names; all three give the
  // extrinsics error followed by "Done".
  for (int index : {4, 7, -1}) {
    ScopedScriptedDialogs dialogs;
    CalibrateIntrinsics(index, names, 4, 640, 480, 15, 12, 14.0f);
    EXPECT_EQ(dialogs->MessageLog(),
              (std::vector<std::string>{std::string("Error|") + kCalibrationExtrinsicsText,
                                        std::string("Done|") + kCalibrationDoneText}))
        << index;
    // The intrinsics report is still written before the extrinsics step fails.
    EXPECT_TRUE(fs::exists(IntrinsicsFilePath()));
    EXPECT_FALSE(fs::exists(ExtrinsicsFilePath())) << index;
  }
  // The blank image as the extrinsics image of a valid number.
  ScopedScriptedDialogs dialogs;
  // Calling the extrinsics step directly, with a given camera matrix and zero distortion, must
  // return false with one Error box.
  EXPECT_FALSE(CalibrateExtrinsics(blank, 640, 480, 15, 12, 14.0f, cv::Mat::eye(3, 3, CV_64F),
                                   cv::Mat::zeros(1, 4, CV_64F)));
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{std::string("Error|") + kCalibrationExtrinsicsText});
  EXPECT_FALSE(fs::exists(ExtrinsicsFilePath()));
}

// The reports' folder is made when missing (the other tests start without
// it); a report that cannot be written is said, naming it, and no "Done"
// follows. A regular file where a folder belongs stops root too, and so does
// a folder in the place of one report; a read-only folder stops others.
TEST_F(CalibrationTest, AReportThatCannotBeWrittenIsSaidAndNotDone) {
  // Index 1 below picks a rendered board, so the extrinsics image itself is valid and only the
  // file writes can fail.
  const std::vector<std::string> names(Rendered().begin(), Rendered().begin() + 4);
  const fs::path data = folder_ / "docs" / "SORVANE SCANNER";
  const fs::path reports = data / "Samples" / "calibration_images";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool intrinsics;  // the report said to fail; else the extrinsics
  };
  // With the extrinsics report blocked, the intrinsics report is written, yet the log holds only
  // the Error box and no "Done".
  std::vector<Case> cases = {
      {"Samples is a file",
       [&] {
         fs::create_directories(data);
         std::ofstream(data / "Samples") << "x";
       },
       true},
      {"the intrinsics report is a folder",
       [&] { fs::create_directories(reports / "INTRINSIC_PARAMENTERS.txt"); }, true},
      {"the extrinsics report is a folder",
       [&] { fs::create_directories(reports / "EXTRINSIC_PARAMENTERS.txt"); }, false},
  };
  // The read-only case is added only where read-only folders really refuse writes; running as root
  // ignores file modes.
  if (testing_support::ReadOnlyFoldersRefuse())
    cases.push_back({"a read-only folder", [&] {
                       fs::create_directories(reports);
                       fs::permissions(reports, fs::perms::owner_read | fs::perms::owner_exec);
                     }, true});
  for (const Case& c : cases) {
    // Write permission is restored before remove_all, so the folder left read-only by the previous
    // case can be cleared.
    if (fs::exists(reports)) fs::permissions(reports, fs::perms::owner_all);
    fs::remove_all(data);
    c.make();
    ScopedScriptedDialogs dialogs;
    CalibrateIntrinsics(1, names, 4, 640, 480, 15, 12, 14.0f);
    const std::string failed = c.intrinsics ? IntrinsicsFilePath() : ExtrinsicsFilePath();
    // The whole log must be this one box, naming the exact path that failed.
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|" + platform::WriteFailureText(failed)})
        << c.what;
    EXPECT_EQ(dialogs->boxes.back().icon, platform::BoxIcon::Error) << c.what;
  }
  // Restores permission once more so TearDown's remove_all can delete the folder.
  if (fs::exists(reports)) fs::permissions(reports, fs::perms::owner_all);
}

TEST_F(CalibrationTest, EscapeCalibratesWithTheBoardsFoundWhenThereAreAtLeastThree) {
  for (int found : {2, 3}) {
    int waits = 0;
    std::vector<std::string> shown;
    CalibrationWindowHooks.show = [&](const std::string& name, const cv::Mat&, int) { shown.push_back(name); };
    // Only 10 ms waits are counted: with found = 3 the first two such waits return -1 (no key),
    // and the third returns 27 (Escape), ending the board loop.
    CalibrationWindowHooks.wait_key = [&](int ms) { return ms == 10 && ++waits == found ? 27 : -1; };
    ScopedScriptedDialogs dialogs;
    cv::Mat k;
    // All 15 rendered images are offered; Escape cuts the loop short.
    CalibrateIntrinsics(0, Rendered(), 15, 640, 480, 15, 12, 14.0f, &k);
    if (found < 3) {
      EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{std::string("Error|") + kCalibrationSizeText});
      // On failure the output matrix is never filled.
      EXPECT_TRUE(k.empty());
    } else {
      EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{std::string("Done|") + kCalibrationDoneText});
      EXPECT_FALSE(k.empty());
      // Three corner windows, one per board found before Escape, then the extrinsics and
      // undistorted windows.
      EXPECT_EQ(shown, (std::vector<std::string>{"Corners of an image", "Corners of an image",
                                                 "Corners of an image", "Extrinsics and Re-projection",
                                                 "Undistorted image"}));
    }
  }
}

// The rendered camera comes back: the intrinsics and the pose of the
// extrinsics image (its third image) up to the board's half-turn.
TEST_F(CalibrationTest, RenderedBoardsGiveTheirCameraBack) {
  ScopedScriptedDialogs dialogs;
  cv::Mat k, d;
  // Index 2 makes the third rendered image the extrinsics image; k and d receive the camera matrix
  // and distortion.
  CalibrateIntrinsics(2, Rendered(), 15, 640, 480, 15, 12, 14.0f, &k, &d);
  ASSERT_EQ(dialogs->MessageLog(), std::vector<std::string>{std::string("Done|") + kCalibrationDoneText});
  const cv::Matx33d truth = chessboard_render::TestIntrinsics();
  // A precondition of the rendering: every square in every view is at least 32 px wide.
  for (const chessboard_render::View& view : chessboard_render::TestViews(chessboard_render::Board()))
    ASSERT_GE(chessboard_render::NarrowestSquare(chessboard_render::Board(), truth, view), 32.0)
        << "a rendered square narrower than the corner window";
  // Prints the errors, so a run shows the margin left under the tolerances below.
  std::printf("rendered boards: fx %.4f%%, fy %.4f%% off, cx %.3f, cy %.3f px off\n",
              100 * (k.at<double>(0, 0) / truth(0, 0) - 1), 100 * (k.at<double>(1, 1) / truth(1, 1) - 1),
              k.at<double>(0, 2) - truth(0, 2), k.at<double>(1, 2) - truth(1, 2));
  // A 0.25 % tolerance on the focal lengths, so a focal length of 800 px may be off by at most 2
  // px; the principal point may be off by at most 1 px.
  EXPECT_NEAR(k.at<double>(0, 0) / truth(0, 0), 1.0, 0.0025);
  EXPECT_NEAR(k.at<double>(1, 1) / truth(1, 1), 1.0, 0.0025);
  EXPECT_NEAR(k.at<double>(0, 2), truth(0, 2), 1.0);
  EXPECT_NEAR(k.at<double>(1, 2), truth(1, 2), 1.0);

  // The extrinsics file's rotation against the rendered pose. The object
  // points take rows as x and columns as y: the board frame turned half
  // about its diagonal.
  float m[9];
  // The rotation matrix's rows are the first three lines in the extrinsics report that match "[ %f
  // %f %f ]"; hyphen rules and headings fail the sscanf and are skipped.
  std::istringstream in(ReadAll(ExtrinsicsFilePath()));
  std::string line;
  int row = 0;
  while (row < 3 && std::getline(in, line))
    if (std::sscanf(line.c_str(), "[ %f %f %f ]", &m[row * 3], &m[row * 3 + 1], &m[row * 3 + 2]) == 3) ++row;
  ASSERT_EQ(row, 3);
  const cv::Matx33d found(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  const chessboard_render::Board board;
  const cv::Matx33d r = chessboard_render::TestViews(board)[2].rotation;
  // swap exchanges x and y and negates z, a proper rotation with determinant 1; half turns the
  // board half a revolution about z, so either corner ordering the detector returns is accepted.
  const cv::Matx33d swap(0, 1, 0, 1, 0, 0, 0, 0, -1), half(-1, 0, 0, 0, -1, 0, 0, 0, 1);
  const double angle = std::min(chessboard_render::AngleBetween(found, r * swap),
                                chessboard_render::AngleBetween(found, r * swap * half));
  // The smaller of the two angles must be under 0.25.
  EXPECT_LT(angle, 0.25);
}

// OpenCV's sample boards (left01..left14 without left10, 9 x 6 inner
// corners) as img0..img12.jpg: the intrinsics agree with python3-opencv's
// calibrateCamera on the same files to the report's four decimals.
TEST_F(CalibrationTest, OpenCvSampleBoardsAgreeWithPythonOpenCv) {
  const std::string data = "/usr/share/doc/opencv-doc/examples/data/";
  // Skipped when the sample images are not installed or the build defined no reference
  // interpreter.
  if (!fs::exists(data + "left01.jpg") || std::string(SORVANE_REFERENCE_PYTHON).empty())
    GTEST_SKIP() << "opencv-doc or python3-opencv missing";
  std::vector<std::string> names;
  int n = 0;
  for (int i = 1; i <= 14; ++i) {
    if (i == 10) continue;
    // 16 bytes hold "left14.jpg" and its terminator.
    char source[16];
    std::snprintf(source, sizeof source, "left%02d.jpg", i);
    // n runs from 0 to 12 while i skips 10, giving the 13 names img0 to img12.
    const std::string name = Folder() + "/img" + std::to_string(n++) + ".jpg";
    fs::copy_file(data + source, name);
    names.push_back(name);
  }
  ScopedScriptedDialogs dialogs;
  // 9 x 6 inner corners with a square size of 1.0; the third image is the extrinsics image.
  CalibrateIntrinsics(2, names, 13, 640, 480, 9, 6, 1.0f);
  ASSERT_EQ(dialogs->MessageLog(), std::vector<std::string>{std::string("Done|") + kCalibrationDoneText});
  const std::string out = Folder() + "/reference.txt";
  // The script is given the folder, the image count 13 and the corner counts 9 and 6, and its
  // stdout goes to reference.txt.
  const std::string command = std::string(SORVANE_REFERENCE_PYTHON) + " " +
                              SORVANE_CALIBRATION_REFERENCE + " '" + Folder() + "' 13 9 6 > '" + out + "'";
  // A zero return from system() means the shell and the script both succeeded.
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The reference prints the intrinsic matrix's rows as the report does.
  const std::string report = ReadAll(IntrinsicsFilePath());
  std::istringstream reference(ReadAll(out));
  std::string row;
  int rows = 0;
  while (std::getline(reference, row)) {
    if (row.empty()) continue;
    // Each reference line must appear in the report followed by "\r\n", so the numbers must agree
    // to all four printed decimals.
    EXPECT_NE(report.find(row + "\r\n"), std::string::npos) << row << "\n" << report;
    ++rows;
  }
  EXPECT_EQ(rows, 4);  // three rows of the matrix, then the distortion
}

}  // namespace
