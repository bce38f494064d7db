// The tool path and its G-code file: the recorders on small offset surfaces,
// the file's exact text, the round trip, numpy's reading of the same file,
// damaged files refused with the old records kept, and the "Exp Gc" and
// "Imp Gc" commands through the scripted dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cnc/cnc_fixtures.h"
#include "cnc/state.h"
#include "cnc/tool_path.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::ScopedScriptedDialogs;

// The six header lines the writer puts before the records, with the record count filled in at %d;
// those six lines are why numpy below skips six rows.
const char* const kHeader =
    "# G-Code\n# Total points %d\n# Created by Trovexia\n# Author: Dr. Halden\n# .........\n"
    "# End_header\n";

// Fills the count into the header text; the 256-byte buffer holds the fixed text plus any int, so
// snprintf never truncates.
std::string Header(int n) {
  char text[256];
  std::snprintf(text, sizeof text, kHeader, n);
  return text;
}

// Reads in binary mode so the text compared is byte for byte what was written, CRLF included.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Treats the record as fifteen consecutive floats, the same layout the tests index from Cutter1X,
// and gives every field of every record its own value: field k of record i is (15i + k) / 4 - 20,
// so Sample(2) starts at -12.5. All values are multiples of 0.25, exact in float and in "%f" text.
GCodeRecord Sample(int i) {
  GCodeRecord r{};
  float* f = reinterpret_cast<float*>(&r);
  for (int k = 0; k < 15; ++k) f[k] = float(i * 15 + k) * 0.25f - 20.0f;
  return r;
}

class ToolPath : public ::testing::Test {
 protected:
  // Each test starts from an empty record buffer and simulator; mkdtemp rewrites the X's in place,
  // so the pattern must be a writable array, not a literal.
  void SetUp() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
    char pattern[] = "/tmp/sorvane-gcode-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  // Resets again so records or state from this test cannot reach the next one, then removes the
  // whole temporary folder.
  void TearDown() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // Binary mode keeps "\r\n" exactly as given, which the CRLF case relies on.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Count stays below capacity when n < capacity, so slots past Count exist but hold no sample.
  void Fill(int n, int capacity) {
    ASSERT_TRUE(AllocateGCodeRecords(capacity));
    for (int i = 0; i < n; ++i) GCodeBuffer.Records[i] = Sample(i);
    GCodeBuffer.Count = n;
  }
  // A model whose offset surface is the given triangles (corners in order).
  void OffsetSurfaceOf(const std::vector<Vec3f>& corners) {
    // Every three corners make one triangle; one or two leftover corners are dropped. The offset
    // surface is allocated after LoadModel, sized by the loaded vertex count, and copied from the
    // corners, so it coincides with the model.
    testing_support::MeshData m;
    m.positions = corners;
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
      m.triangles.push_back(Triangle(int32_t(i), int32_t(i + 1), int32_t(i + 2)));
    testing_support::LoadModel(m);
    MeshRecord.OffsetSurface = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
    for (size_t i = 0; i < corners.size(); ++i) MeshRecord.OffsetSurface[i] = corners[i];
  }
  std::string folder_;
};

// A flat square at height y over x, z in [-50, 50], as two triangles.
std::vector<Vec3f> FlatSquare(float y) {
  // Both triangles share the diagonal from (-50, -50) to (50, 50) in x, z, so a query point
  // exactly on x = z touches both.
  return {{-50, y, -50}, {50, y, -50}, {50, y, 50}, {-50, y, -50}, {50, y, 50}, {-50, y, 50}};
}

TEST_F(ToolPath, RecordLineIsTheFilesExactText) {
  // Fields print in five groups of three, with a double space between groups.
  const GCodeRecord r{1, 2, 3, 0, 0, 0, 16, 1, 0.5f, 5, 150, 50, -30, 2, 20};
  EXPECT_EQ(FormatGCodeRecord(r),
            "1.000000 2.000000 3.000000  0.000000 0.000000 0.000000  16.000000 1.000000 "
            "0.500000  5.000000 150.000000 50.000000  -30.000000 2.000000 20.000000");
  // Awkward values keep every digit they need to read back as themselves
  // ("%f" wrote -0.000000 for the first).
  const GCodeRecord odd{-0.0000004f, 1e7f, 123.4567891f, -2.5e-7f, 0.1f, 1.0f / 3.0f,
                        99999.99f, -1e-6f, 5e-7f, 0, 0, 0, 0, 0, 0};
  // Values whose six-decimal form would lose digits get more; plain ones keep six decimals.
  const std::string line = FormatGCodeRecord(odd);
  EXPECT_EQ(line,
            "-0.0000004 10000000.000000 123.456790  -0.00000025 0.100000 0.33333334  "
            "99999.990000 -0.000001 0.0000005  0.000000 0.000000 0.000000  0.000000 0.000000 "
            "0.000000");
  // Each word must parse back with strtof to the identical float, so the format loses no bits.
  std::istringstream words(line);
  const float* f = &odd.Cutter1X;
  for (int i = 0; i < 15; ++i) {
    std::string word;
    ASSERT_TRUE(words >> word);
    EXPECT_EQ(std::strtof(word.c_str(), nullptr), f[i]) << word;
  }
}

TEST_F(ToolPath, WrittenFileReadsBackAndNumpyAgrees) {
  Fill(40, 100);
  const std::string path = folder_ + "/path.txt";
  // Forty records in a buffer of 100: only Count records are written, not the capacity.
  ASSERT_TRUE(WriteGCodeFile(path));
  const std::string text = ReadAll(path);
  ASSERT_EQ(text.substr(0, Header(40).size()), Header(40));
  // The first line after the header is record 0 formatted exactly as FormatGCodeRecord gives it.
  EXPECT_EQ(text.substr(Header(40).size(), text.find('\n', Header(40).size()) + 1 - Header(40).size()),
            FormatGCodeRecord(Sample(0)) + "\n");
  EXPECT_EQ(ReadGCodeCount(path), 40);

  // Copied first, because ReleaseGCodeBuffer frees the memory the records live in.
  std::vector<GCodeRecord> before(GCodeBuffer.Records, GCodeBuffer.Records + 40);
  ReleaseGCodeBuffer();
  GCodeBuffer.Count = 0;
  std::string error;
  ASSERT_TRUE(ReadGCodeRecords(path, &error)) << error;
  EXPECT_EQ(GCodeBuffer.Count, 40);
  // The reader sizes the buffer at five times the header count: 40 * 5 = 200.
  EXPECT_EQ(GCodeBuffer.Capacity, 200);
  // A byte comparison, so every float must come back bit for bit.
  EXPECT_EQ(std::memcmp(before.data(), GCodeBuffer.Records, sizeof(GCodeRecord) * 40), 0);
  // Beyond the records the buffer is zero.
  EXPECT_EQ(GCodeBuffer.Records[40].Cutter1X, 0.0f);

  // numpy reads the same numbers, six header lines skipped.
  const std::string script = "import numpy; a = numpy.loadtxt('" + path +
                             "', skiprows=6); print(a.shape[0], a.shape[1], repr(float(a.sum())))";
  // Runs the system Python; the test needs python3 with numpy installed.
  FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
  ASSERT_NE(p, nullptr);
  int rows = 0, cols = 0;
  double sum = 0;
  // Expects exactly rows, columns and sum on one line.
  ASSERT_EQ(std::fscanf(p, "%d %d %lf", &rows, &cols, &sum), 3);
  pclose(p);
  double ours = 0;
  // Summed in double from the in-memory floats, which match the printed text exactly, so only
  // rounding in numpy's own sum separates the two.
  for (const GCodeRecord& r : before)
    for (int k = 0; k < 15; ++k) ours += double((&r.Cutter1X)[k]);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(cols, 15);
  EXPECT_NEAR(sum, ours, 1e-6);
}

TEST_F(ToolPath, CountIsTheSmallerOfHeaderAndRecords) {
  const std::string line = FormatGCodeRecord(Sample(1)) + "\n";
  // Header claims 3 but only 2 records follow: Count becomes 2, while capacity is still 5 * 3 =
  // 15.
  std::string text = Header(3) + line + line;
  ASSERT_TRUE(ReadGCodeRecords(Write("fewer.txt", text)));
  EXPECT_EQ(GCodeBuffer.Count, 2);
  EXPECT_EQ(GCodeBuffer.Capacity, 15);
  // Up to 5N records are read; CRLF line ends and blank lines are fine.
  text = Header(1);
  // Header 1 with five records: all five are stored (capacity 5), yet Count is the header's 1.
  for (int i = 0; i < 5; ++i) text += FormatGCodeRecord(Sample(i)) + "\r\n";
  text += "\r\n";
  ASSERT_TRUE(ReadGCodeRecords(Write("more.txt", text)));
  EXPECT_EQ(GCodeBuffer.Count, 1);
  EXPECT_EQ(GCodeBuffer.Records[4].Cutter1X, Sample(4).Cutter1X);
}

TEST_F(ToolPath, DamagedFilesAreRefusedAndTheOldRecordsStay) {
  const std::string good = FormatGCodeRecord(Sample(2)) + "\n";
  // Drops the last field, leaving fourteen numbers.
  std::string fourteen = good.substr(0, good.rfind(' ')) + "\n";
  std::string sixteen = good.substr(0, good.size() - 1) + " 1.0\n";
  std::string comma = good;
  // Swaps the first '.' for ',' so one field no longer parses as a whole number.
  comma[comma.find('.')] = ',';
  std::string word = good;
  // Sample(2)'s first field prints as "-12.500000"; replacing its first 8 characters leaves
  // "abc00".
  word.replace(0, 8, "abc");
  std::string many;
  // Six records against a header of 1 exceeds the 5N limit.
  for (int i = 0; i < 6; ++i) many += good;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not a number", Header(1) + word},
      {"14 numbers", Header(1) + fourteen},
      {"16 numbers", Header(1) + sixteen},
      {"decimal comma", Header(1) + comma},
      {"nan", Header(1) + "nan" + good.substr(good.find(' '))},
      {"huge count", Header(2000000000) + good},
      {"count beyond the file", Header(50) + good},
      {"count 0", Header(0) + good},
      {"negative count", Header(-3) + good},
      {"no count", "# G-Code\n# Total points\n# a\n# b\n# c\n# End_header\n" + good},
      {"count with junk", "# G-Code\n# Total points 1x\n# a\n# b\n# c\n# End_header\n" + good},
      {"short header", "# G-Code\n# Total points 1\n# a\n" + good},
      {"no records", Header(1)},
      {"more than 5N", Header(1) + many},
      {"long line", Header(1) + std::string(5000, ' ') + good},
      {"endless line", Header(1) + std::string(3 << 20, '1')},
      {"binary", Header(1) + std::string("1\0002 3", 5) + good.substr(5)},
  };
  // Seven known records in a buffer of nine; the pointer is kept to show no case reallocates it.
  Fill(7, 9);
  const GCodeRecord* old = GCodeBuffer.Records;
  for (const auto& c : cases) {
    std::string error;
    // Every case must fail with a message and leave pointer, count and capacity untouched.
    EXPECT_FALSE(ReadGCodeRecords(Write("bad.txt", c.text), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(GCodeBuffer.Records, old) << c.name;
    EXPECT_EQ(GCodeBuffer.Count, 7) << c.name;
    EXPECT_EQ(GCodeBuffer.Capacity, 9) << c.name;
  }
  const GCodeRecord six = Sample(6);
  // After all failed reads the last stored record is still byte for byte the original.
  EXPECT_EQ(std::memcmp(&GCodeBuffer.Records[6], &six, sizeof(GCodeRecord)), 0);
  EXPECT_FALSE(ReadGCodeRecords(folder_ + "/missing.txt"));
  // A missing file reads as a count of 0 rather than an error.
  EXPECT_EQ(ReadGCodeCount(folder_ + "/missing.txt"), 0);
}

TEST_F(ToolPath, ImportShowsTheErrorOrLoads) {
  const std::string good = FormatGCodeRecord(Sample(3)) + "\n";
  {
    ScopedScriptedDialogs dialogs;
    dialogs->file_answers.push_back({Write("bad.txt", Header(1) + "1 2 3\n")});
    ImportGCodeCallback();
    // Two boxes: the file chooser, then the error.
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[0].title, "Open G-code File");
    EXPECT_EQ(dialogs->boxes[1].title, "Error");
    EXPECT_EQ(dialogs->boxes[1].text,
              "The G-code file could not be read. Line 7 does not hold 15 numbers.");
    EXPECT_EQ(CncState.GCodeLoaded, 0);
  }
  {
    ScopedScriptedDialogs dialogs;
    dialogs->file_answers.push_back({Write("good.txt", Header(2) + good + good)});
    ::testing::internal::CaptureStdout();
    ImportGCodeCallback();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nFile has been opened successfully.\n");
    EXPECT_EQ(dialogs->MessageLog().size(), 0u);
    EXPECT_EQ(CncState.GCodeLoaded, 1);
    EXPECT_EQ(GCodeBuffer.Count, 2);
  }
  {
    // A cancelled chooser changes nothing.
    ScopedScriptedDialogs dialogs;
    // No file answer is queued, so the scripted chooser returns nothing.
    ImportGCodeCallback();
    EXPECT_EQ(GCodeBuffer.Count, 2);
  }
}

TEST_F(ToolPath, ExportNamesTheFileWrittenAndReportsFailure) {
  {
    ScopedScriptedDialogs dialogs;
    // SetUp left no records, so export refuses before asking for a file name.
    ExportGCodeCallback();
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|Why don't you create G-code first."});
  }
  Fill(3, 10);
  const struct {
    std::string chosen, written;
  } cases[] = {{folder_ + "/a", folder_ + "/a.txt"}, {folder_ + "/b.txt", folder_ + "/b.txt"}};
  for (const auto& c : cases) {
    ScopedScriptedDialogs dialogs;
    dialogs->file_answers.push_back({c.chosen});
    ExportGCodeCallback();
    EXPECT_EQ(dialogs->boxes[0].title, "Export Text File As");
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Done|File has been exported at " + c.written});
    EXPECT_EQ(ReadGCodeCount(c.written), 3);
  }
  ScopedScriptedDialogs dialogs;
  // The file cannot be created inside a folder that does not exist, so the save is reported as
  // failed.
  dialogs->file_answers.push_back({folder_ + "/no/such/folder/c"});
  ExportGCodeCallback();
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|File is not saved."});
  // /dev/full opens but every write fails, so WriteGCodeFile must catch write errors, not only
  // open errors; skipped where the device is absent.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(WriteGCodeFile("/dev/full"));
  }
}

TEST_F(ToolPath, SingleCutterFollowsTheSurfaceBelowIt) {
  // Offset surface at y 30, thickness 5: the ball mill's centre stays a
  // radius above the model (30 - 5 + 5), the end mill's tip on it.
  OffsetSurfaceOf(FlatSquare(30));
  CncState.OffsetShift = -5.0f;
  CncParameters.Cutter1Radius = 5.0f;
  CncParameters.Cutter1X = 3.0f;
  CncParameters.Cutter1Z = 1.0f;
  // Starts a buffer of the fixed tool-path capacity.
  StartToolPathBuffer();
  EXPECT_EQ(GCodeBuffer.Capacity, kToolPathCapacity);
  // Rubbish in the cutter-2 fields must not leak into single-cutter records.
  GCodeBuffer.Records[0].Cutter2Y = 77.0f;
  for (CutterKind kind : {CutterKind::BallMill, CutterKind::EndMill}) {
    CncState.Kind = kind;
    RecordToolPath(16.0f);
  }
  ASSERT_EQ(GCodeBuffer.Count, 2);
  const GCodeRecord& ball = GCodeBuffer.Records[0];
  // Ball mill: 30 - 5 + 5 = 30, its centre a radius above the model.
  EXPECT_FLOAT_EQ(ball.Cutter1Y, 30.0f);
  EXPECT_EQ(ball.Cutter2Y, 0.0f);
  EXPECT_EQ(ball.Cutter1X, 3.0f);
  EXPECT_EQ(ball.Cutter1Z, 1.0f);
  EXPECT_EQ(ball.StepTimeMs, 16.0f);
  EXPECT_EQ(ball.ModelLength, CncParameters.ModelLength);
  // End mill: 30 - 5 = 25; the state keeps the last height recorded.
  EXPECT_FLOAT_EQ(GCodeBuffer.Records[1].Cutter1Y, 25.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 25.0f);

  // Two crossings in one pass: two records, the last in triangle order wins.
  std::vector<Vec3f> two = FlatSquare(40);
  for (const Vec3f& p : FlatSquare(20)) two.push_back(p);
  // Loading a new model releases the records, hence StartToolPathBuffer again.
  OffsetSurfaceOf(two);  // a new model: the records went with the old one
  StartToolPathBuffer();
  CncState.Kind = CutterKind::EndMill;
  RecordToolPath(10.0f);
  ASSERT_EQ(GCodeBuffer.Count, 2);
  // Squares at 40 and 20 give 35 and 15; the record holds the first, the state the last.
  EXPECT_FLOAT_EQ(GCodeBuffer.Records[0].Cutter1Y, 35.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 15.0f);

  // A surface far above 100 is still found; recording stops at capacity.
  OffsetSurfaceOf(FlatSquare(180));
  CncState.Kind = CutterKind::EndMill;
  // Capacity 3 with Count 2 leaves one free slot, so of the two calls below only one adds a
  // record.
  ASSERT_TRUE(AllocateGCodeRecords(3));
  GCodeBuffer.Count = 2;
  RecordToolPath(10.0f);
  RecordToolPath(10.0f);
  EXPECT_EQ(GCodeBuffer.Count, 3);
  EXPECT_FLOAT_EQ(GCodeBuffer.Records[2].Cutter1Y, 175.0f);
}

TEST_F(ToolPath, TwoCuttersRecordTheFirstAndLiftTheSecond) {
  OffsetSurfaceOf(FlatSquare(30));
  CncState.OffsetShift = -5.0f;
  CncState.Kind = CutterKind::TwoToolsBallMill;
  CncParameters.TwoToolX = 20.0f;
  CncParameters.CutterOffset = 20.0f;
  CncState.TwoToolZ = 1.0f;  // off the squares' diagonal, where no triangle is hit
  CncState.Cutter2X = 0.0f;
  StartToolPathBuffer();
  // The first cutter stands at x = TwoToolX = 20, z = 1.
  RecordTwoToolPath(12.0f);
  ASSERT_EQ(GCodeBuffer.Count, 1);
  const GCodeRecord& r = GCodeBuffer.Records[0];
  EXPECT_FLOAT_EQ(r.Cutter1Y, 30.0f);
  EXPECT_EQ(r.Cutter1X, 20.0f);
  EXPECT_FLOAT_EQ(CncState.TwoToolY, 30.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter2Y, 30.0f);  // ball: radius 5 + 30 - 5
  CncState.Kind = CutterKind::TwoToolsEndMill;
  RecordTwoToolPath(12.0f);
  // End mill: 30 - 5 = 25 for the second cutter.
  EXPECT_FLOAT_EQ(CncState.Cutter2Y, 25.0f);
  // The first record of this pass carried the second cutter's height before
  // this pass moved it.
  EXPECT_FLOAT_EQ(GCodeBuffer.Records[1].Cutter2Y, 30.0f);
}

TEST_F(ToolPath, HooksAreTheRecorders) {
  OffsetSurfaceOf(FlatSquare(30));
  StartToolPathBuffer();
  CncState.Kind = CutterKind::BallMill;
  ASSERT_TRUE(CncHooks.record_tool_path);
  // Calling through the hook must record just as calling RecordToolPath directly does.
  CncHooks.record_tool_path(5.0f);
  EXPECT_EQ(GCodeBuffer.Count, 1);
  // The system reset empties the records.
  ResetSystem(false);
  EXPECT_EQ(GCodeBuffer.Count, 0);
}

TEST(ToolPathDeathTest, NoMemoryForTheRecordsEndsTheProgram) {
  // Runs in a child process; the dialog service is static so it outlives the block, and echoes to
  // stderr so the fatal message can be matched. The armed allocation failure makes
  // StartToolPathBuffer exit with code 1.
  EXPECT_EXIT(
      {
        static testing_support::ScriptedDialogs dialogs;
        dialogs.echo_to_stderr = true;
        platform::InstallDialogService(&dialogs);
        SetModelAllocationFailure(1);
        StartToolPathBuffer();
      },
      testing::ExitedWithCode(1),
      "\\[Error\\] Your computer memory is not enough for G-codes\\. This software is "
      "terminating now\\.");
}

}  // namespace
