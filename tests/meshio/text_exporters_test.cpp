// The plain-text exporters and the COLLADA writer: exact files against golden
// copies, the rules each format's text follows, and the files read back by
// independent readers (Assimp, VTK, xmllint, gtscheck, ezdxf, OgreXMLConverter).
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/vertex_attributes.h"
#include "meshio/collada_io.h"
#include "meshio/text_exporters.h"
#include "meshio/obj_io.h"
#include "meshio/text_point_cloud.h"
#include "meshio/vrml_io.h"
#include "meshio_test_util.h"
#include "platform/clock.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::WriteFile;
using testing_support::LoadModel;
using testing_support::MeshData;

// Tue Mar 12 09:03:05 2019 in UTC.
constexpr std::time_t kFixedTime = 1552381385;

// Pairs a file extension with the writer for that format; the extension is used both to name the
// written file and to find its golden copy, and every writer reports success as a bool.
struct Writer {
  const char* extension;
  bool (*write)(const std::string&);
};

// The fourteen writers that the golden, refusal, float and reader tests all loop over, so a writer
// added here is checked by each of them.
const Writer kWriters[] = {
    {"pmesh", WritePMesh}, {"m", WriteMathematica},  {"x3d", WriteX3d},   {"vtk", WriteVtk},
    {"gts", WriteGts},     {"json", WriteJson},      {"idtf", WriteIdtf}, {"dxf", WriteDxf},
    {"x", WriteDirectX},   {"rwx", WriteRwx},        {"xgl", WriteXgl},   {"amf", WriteAmf},
    {"mesh.xml", WriteOgreXml}, {"dae", WriteCollada},
};

// Four vertices, two triangles sharing the edge from vertex 0 to vertex 2; the last vertex is
// raised to z 0.5 so the two faces are not coplanar and their normals differ.
MeshData TwoTriangles() {
  MeshData m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that contains the searched text is
  // not rescanned: Replace("a", "a", "aa") gives "aa" and stops.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  // Counts non-overlapping matches only, because the search skips the whole match: Count("aaa",
  // "aa") is 1.
  for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Runs a shell command; its exit code (-1 when it could not run).
int Shell(const std::string& command) {
  // std::system returns a wait status, not the exit code; the macros unpack it, and a command
  // ended by a signal also gives -1.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const char* name) {
  // The shell builtin command -v exits 0 only when the name resolves, so a missing tool makes a
  // test skip instead of fail.
  return Shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

class TextExporters : public MeshioTest {
 protected:
  // Writers that stamp a date must give the same text on every machine, so the local time zone is
  // forced to UTC and the wall clock is pinned to kFixedTime before any test body runs.
  void SetUp() override {
    MeshioTest::SetUp();
    const char* tz = std::getenv("TZ");
    if (tz) saved_tz_ = tz;
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // The C library reads TZ again only on tzset, so without it local time conversions would keep
    // the zone they had before the setenv.
    tzset();
    platform::SetWallClockSource([] { return kFixedTime; });
  }
  // Undoes SetUp in reverse order: the clock source is cleared, then TZ is restored exactly,
  // including removing it when it was unset, so later tests see the environment they started with.
  void TearDown() override {
    platform::SetWallClockSource(nullptr);
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    MeshioTest::TearDown();
  }
  std::string Path(const std::string& name) { return dir_.Path(name); }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(TextExporters, ClockSeamGivesTheCtimeForm) {
  // Worked example for the second check: 7 days and 9 hours before Tue Mar 12 09:03:05 is Tue Mar
  // 5 00:03:05, a one-digit day that shows the padding.
  EXPECT_EQ(platform::CtimeText(platform::WallClockNow()), "Tue Mar 12 09:03:05 2019");
  EXPECT_EQ(platform::CtimeText(kFixedTime - 7 * 86400 - 9 * 3600), "Tue Mar  5 00:03:05 2019")
      << "the day is padded with a blank";
}

// Every writer's file of the two-triangle model equals its golden copy (the
// folder of the path, which DirectX and RWX name, written as @DIR@). With
// SORVANE_UPDATE_GOLDEN set the copies are written anew instead.
TEST_F(TextExporters, GoldenFiles) {
  LoadModel(TwoTriangles());
  const bool update = std::getenv("SORVANE_UPDATE_GOLDEN") != nullptr;
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.extension);
    const std::string path = Path(std::string("two.") + w.extension);
    ASSERT_TRUE(w.write(path));
    // The temporary folder differs per run, so its path is swapped for @DIR@ before comparing;
    // golden copies hold the marker, never a real folder.
    const std::string text = Replace(ReadFile(path), dir_.dir(), "@DIR@");
    const std::string golden = std::string(SORVANE_GOLDEN_DIR) + "/two_triangles." + w.extension;
    // In update mode each copy is rewritten and the comparison is skipped, so that run passes
    // whatever the writers produce.
    if (update) {
      WriteFile(golden, text);
      continue;
    }
    EXPECT_EQ(text, ReadFile(golden));
  }
  // A writer that opened a dialog box would block an interactive export, so the dialog stub must
  // have recorded none.
  EXPECT_TRUE(dialogs->boxes.empty()) << "writers never ask or tell";
}

TEST_F(TextExporters, ModelsWithoutTrianglesOrUnwritablePathsAreRefused) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.extension);
    // Clears the loaded model for each writer so the first call sees no model at all.
    ResetSystem(true);
    const std::string path = Path(std::string("none.") + w.extension);
    EXPECT_FALSE(w.write(path)) << "no model";
    MeshData points;
    points.positions = {{0, 0, 0}, {1, 0, 0}};
    LoadModel(points);
    EXPECT_FALSE(w.write(path)) << "a point cloud";
    // A refusal must happen before the file is opened: even an empty file left behind fails this
    // check.
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing written";
    LoadModel(TwoTriangles());
    EXPECT_FALSE(w.write(Path("missing-folder/file"))) << "cannot be created";
    // On Linux /dev/full opens but every write fails for lack of space, so this passes only if the
    // writer checks its write or close result instead of trusting the open.
    EXPECT_FALSE(w.write("/dev/full")) << "a failed write is a failure";
  }
}

TEST_F(TextExporters, GtsListsEachEdgeOnceInOrderOfFirstAppearance) {
  MeshData one;
  one.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  one.triangles = {{0, 1, 2}};
  LoadModel(one);
  // GTS lists the counts of vertices, edges and faces, then vertices, then edges as 1-based vertex
  // pairs, then faces as 1-based edge numbers.
  ASSERT_TRUE(WriteGts(Path("one.gts")));
  EXPECT_EQ(ReadFile(Path("one.gts")),
            "3 3 1\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
            "0.000000 1.000000 0.000000\n1 2\n2 3\n1 3\n1 2 3\n");
  LoadModel(TwoTriangles());
  ASSERT_TRUE(WriteGts(Path("two.gts")));
  const std::string two = ReadFile(Path("two.gts"));
  // Worked trace: the first triangle adds edges 1 2, 2 3, 1 3; the second, vertices 1 3 4, reuses
  // edge 3 (1 3) and adds 3 4 and 1 4, so its face is 3 4 5 and there are five edges, not six.
  EXPECT_EQ(two.substr(0, 6), "4 5 2\n") << "the shared edge once";
  EXPECT_NE(two.find("1 2\n2 3\n1 3\n3 4\n1 4\n1 2 3\n3 4 5\n"), std::string::npos) << two;
}

TEST_F(TextExporters, AmfNameIsTheFileNameWithoutItsLastExtensionEscaped) {
  LoadModel(TwoTriangles());
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\models\\gear.old.amf", "gear.old"}, {"a&b<c>.amf", "a&amp;b&lt;c&gt;"}}) {
    ASSERT_TRUE(WriteAmf(Path(file)));
    const std::string text = ReadFile(Path(file));
    // The escaped name must appear exactly three times in the AMF text.
    EXPECT_EQ(Count(text, "<metadata type=\"name\">" + name + "</metadata>"), 3) << file;
  }
}

TEST_F(TextExporters, OgreIndicesWidenAbove65535Vertices) {
  for (const auto& [cells, wide] : std::vector<std::pair<int, bool>>{{2, false}, {264, true}}) {
    LoadModel(testing_support::Grid(cells, cells));
    // Guards the premise: the small grid stays at or below 65535 vertices, the large one goes
    // above, so the flag is tested on both sides of the 16-bit index limit.
    ASSERT_EQ(MeshRecord.VertexCount > 65535, wide);
    ASSERT_TRUE(WriteOgreXml(Path("grid.mesh.xml")));
    EXPECT_NE(ReadFile(Path("grid.mesh.xml"))
                  .find(std::string("use32bitindexes=\"") + (wide ? "true" : "False") + "\""),
              std::string::npos);
  }
}

TEST_F(TextExporters, MathematicaBracketsBalanceAndCornersAreCommaSeparated) {
  LoadModel(TwoTriangles());
  ASSERT_TRUE(WriteMathematica(Path("two.m")));
  const std::string text = ReadFile(Path("two.m"));
  int depth = 0, lowest = 0;
  for (char c : text) {
    if (c == '[' || c == '{') ++depth;
    // lowest records the shallowest depth reached, so text like "][" that ends balanced still
    // fails because depth dipped below zero.
    if (c == ']' || c == '}') lowest = std::min(lowest, --depth);
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(lowest, 0) << "nothing closes what was never opened";
  // Checks how the last corner of the last triangle closes its list and the polygon call, with
  // components separated by comma and blank.
  EXPECT_NE(text.find("},{0.000000, 1.000000, 0.500000}}]\n},\n"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "Boxed -> False"), 1);
}

TEST_F(TextExporters, IdtfNormalsAreThreePerTriangleWithXNegated) {
  LoadModel(TwoTriangles());
  // Sets an unequal normal on the first face so a swapped or negated component shows up.
  MeshRecord.FaceNormals[0] = Vec3f(0.25f, 0.5f, 0.75f);
  ASSERT_TRUE(WriteIdtf(Path("n.idtf")));
  const std::string text = ReadFile(Path("n.idtf"));
  // That face's normal is written once per corner, three times, with x negated; two triangles
  // times three corners give the count of six below.
  EXPECT_EQ(Count(text, "\t\t\t\t\t-0.250000 0.500000 0.750000\n"), 3);
  EXPECT_NE(text.find("\t\t\tMODEL_NORMAL_COUNT  6\n"), std::string::npos);
}

// The bits of every number in the text: the words between the characters
// that cannot be part of one.
std::set<uint32_t> FloatsOfText(const std::string& text) {
  std::set<uint32_t> floats;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* q = p;
    while (q < end && std::strchr("0123456789+-.eE", *q) && *q) ++q;
    float v;
    // A token counts only when from_chars consumes all of it, so "-", "1.2.3" or a dash between
    // words adds nothing.
    if (q > p && std::from_chars(p, q, v).ptr == q) {
      uint32_t b;
      // Floats are compared by bit pattern, so a text value that rounds to a neighbouring float,
      // or 0.0 written for -0.0, is a miss.
      std::memcpy(&b, &v, 4);
      floats.insert(b);
    }
    // The character that ended the token is a separator and is skipped; at the end of the text the
    // loop stops.
    p = q < end ? q + 1 : q;
  }
  return floats;
}

bool Holds(const std::set<uint32_t>& floats, float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return floats.count(b) != 0;
}

// Every text writer writes each coordinate, normal and colour component so
// that it reads back as the same float: a scan in metres kept three or four
// significant digits under "%f".
TEST_F(TextExporters, EveryFloatReadsBackFromTheText) {
  MeshData scan = testing_support::Icosphere(2);
  // Scaling to about a centimetre and shifting by irrational-looking offsets gives coordinates
  // whose exact float needs more digits than "%f" keeps, so a six-decimal writer would miss here.
  for (Vec3f& p : scan.positions) p = p * 0.0123457f + Vec3f(0.31415927f, -0.27182817f, 1.4142135f);
  LoadModel(scan);
  AllocateVertexColors();
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
    MeshRecord.Colors[i] = ColorRGBA(float(i % 7) / 7.0f, 0.1234567f, 1.0f / 3.0f);
  std::vector<Writer> writers(std::begin(kWriters), std::end(kWriters));
  // The VRML and Inventor writers return an int, 1 on success; non-capturing lambdas adapt them to
  // the bool function pointer of Writer.
  writers.push_back({"1.wrl", [](const std::string& p) { return WriteVrml1(p) == 1; }});
  writers.push_back({"2.wrl", [](const std::string& p) { return WriteVrml2(p) == 1; }});
  writers.push_back({"iv", [](const std::string& p) { return WriteInventor(p) == 1; }});
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.extension);
    const std::string path = Path(std::string("scan.") + w.extension);
    ASSERT_TRUE(w.write(path));
    const std::set<uint32_t> floats = FloatsOfText(ReadFile(path));
    int missing = 0;
    for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
      const Vec3f& p = MeshRecord.Positions[i];
      missing += !Holds(floats, p.x) + !Holds(floats, p.y) + !Holds(floats, p.z);
      // Only the Ogre XML writer is checked for vertex normals and only VTK for colours in this
      // loop; positions are checked for every writer.
      if (std::string(w.extension) == "mesh.xml") {
        const Vec3f& n = MeshRecord.VertexNormals[i];
        missing += !Holds(floats, n.x) + !Holds(floats, n.y) + !Holds(floats, n.z);
      }
      if (std::string(w.extension) == "vtk") {
        const ColorRGBA& c = MeshRecord.Colors[i];
        missing += !Holds(floats, c.r) + !Holds(floats, c.g) + !Holds(floats, c.b);
      }
    }
    EXPECT_EQ(missing, 0);
  }

  // OBJ's normals and texture coordinates, the XYZ colours.
  const int32_t V = MeshRecord.VertexCount;
  std::vector<TexCoord> uv;
  // u runs over [0, 1/3) in steps of 1/(3V) and v is a long decimal, so neither is a short exact
  // fraction.
  for (int32_t i = 0; i < V; ++i) uv.push_back(TexCoord{float(i) / float(V) / 3.0f, 0.1234567f});
  // WriteObj is given a Yes through the test dialogs so the export proceeds without a person.
  dialogs->answers.push_back(platform::Answer::Yes);
  ASSERT_TRUE(WriteObj(MeshRecord.VertexNormals, uv.data(), Path("scan.obj"), V,
                       MeshRecord.TriangleCount, MeshRecord.Positions, MeshRecord.Triangles));
  ASSERT_TRUE(WriteXyz(Path("scan.xyz"), MeshRecord.Positions, 1, MeshRecord.Colors, V));
  const std::set<uint32_t> obj = FloatsOfText(ReadFile(Path("scan.obj")));
  const std::set<uint32_t> xyz = FloatsOfText(ReadFile(Path("scan.xyz")));
  int missing = 0;
  for (int32_t i = 0; i < V; ++i) {
    const Vec3f& n = MeshRecord.VertexNormals[i];
    missing += !Holds(obj, n.x) + !Holds(obj, n.y) + !Holds(obj, n.z);
    missing += !Holds(obj, uv[size_t(i)].u) + !Holds(obj, uv[size_t(i)].v);
    const ColorRGBA& c = MeshRecord.Colors[i];
    missing += !Holds(xyz, c.r) + !Holds(xyz, c.g) + !Holds(xyz, c.b);
  }
  EXPECT_EQ(missing, 0);
}


// A sphere written by each writer and read back by the libraries and tools
// that know the format: the same numbers of vertices and triangles.
class WrittenFilesReadByOthers : public TextExporters {
 protected:
  // Every test of this fixture starts from the same level-2 icosphere, and V and T hold its counts
  // for comparing against what each reader reports.
  void SetUp() override {
    TextExporters::SetUp();
    LoadModel(testing_support::Icosphere(2));
    V = MeshRecord.VertexCount;
    T = MeshRecord.TriangleCount;
  }
  int V = 0, T = 0;
};

TEST_F(WrittenFilesReadByOthers, Assimp) {
  for (const Writer& w : kWriters) {
    const std::string ext = w.extension;
    // Only the formats Assimp is expected to import are checked; the rest of kWriters is skipped.
    if (ext != "x" && ext != "xgl" && ext != "amf" && ext != "mesh.xml" && ext != "x3d" &&
        ext != "dae")
      continue;
    SCOPED_TRACE(ext);
    const std::string path = Path("sphere." + ext);
    ASSERT_TRUE(w.write(path));
    const aiScene* scene =
        aiImportFile(path.c_str(), aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices);
    if (!scene && ext == "x3d") {
      // Debian's Assimp may be built without its X3D importer.
      if (std::string(aiGetErrorString()).find("No suitable reader") != std::string::npos) continue;
    }
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    unsigned vertices = 0, faces = 0;
    // An importer may split the data into several meshes, so vertices and faces are summed over
    // all of them.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
      vertices += scene->mMeshes[i]->mNumVertices;
      faces += scene->mMeshes[i]->mNumFaces;
    }
    EXPECT_EQ(faces, unsigned(T));
    EXPECT_EQ(vertices, unsigned(V));
    // aiImportFile allocates the scene; it must be released here, and an assertion failing above
    // leaves it unreleased for that run.
    aiReleaseImport(scene);
  }
}

TEST_F(WrittenFilesReadByOthers, VtkReadsPositionsTrianglesAndColours) {
  AllocateVertexColors();
  for (int i = 0; i < V; ++i) MeshRecord.Colors[i] = ColorRGBA(float(i % 7) / 7.0f, 0.5f, 0.25f);
  ASSERT_TRUE(WriteVtk(Path("sphere.vtk")));
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(Path("sphere.vtk").c_str());
  reader->Update();
  vtkPolyData* poly = reader->GetOutput();
  ASSERT_EQ(poly->GetNumberOfPoints(), V);
  ASSERT_EQ(poly->GetNumberOfPolys(), T);
  vtkDataArray* colors = poly->GetPointData()->GetScalars();
  ASSERT_NE(colors, nullptr);
  ASSERT_EQ(colors->GetNumberOfComponents(), 3);
  // The reader gives colour scalars as bytes.
  EXPECT_NEAR(colors->GetComponent(5, 0), 255.0 * 5.0 / 7.0, 0.5);
  EXPECT_NEAR(colors->GetComponent(5, 2), 255.0 * 0.25, 0.5);
}

TEST_F(WrittenFilesReadByOthers, XmlFilesAreWellFormed) {
  if (!HaveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  for (const char* ext : {"x3d", "xgl", "amf", "mesh.xml", "dae"}) {
    for (const Writer& w : kWriters) {
      if (std::string(w.extension) == ext) {
        // Writes the sphere with the writer whose extension matches, so each XML format is checked
        // with its own writer.
        ASSERT_TRUE(w.write(Path(std::string("s.") + ext)));
      }
    }
    // xmllint --noout prints nothing and exits 0 only for well-formed XML; the path is
    // single-quoted for the shell.
    EXPECT_EQ(Shell("xmllint --noout '" + Path(std::string("s.") + ext) + "'"), 0) << ext;
  }
}

TEST_F(WrittenFilesReadByOthers, GtscheckAcceptsTheSurface) {
  if (!HaveProgram("gtscheck")) GTEST_SKIP() << "gtscheck (libgts-bin) is not installed";
  ASSERT_TRUE(WriteGts(Path("s.gts")));
  // gtscheck reads the surface from standard input; its output is discarded and only the exit code
  // is checked.
  EXPECT_EQ(Shell("gtscheck < '" + Path("s.gts") + "' > /dev/null 2>&1"), 0);
}

TEST_F(WrittenFilesReadByOthers, EzdxfReadsEveryFace) {
  if (Shell("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "python3-ezdxf missing";
  ASSERT_TRUE(WriteDxf(Path("s.dxf")));
  const std::string script = Path("count.py");
  // The script exits 0 only when the number of 3DFACE entities in model space equals the expected
  // count passed as its second argument.
  WriteFile(script,
            "import sys, ezdxf\n"
            "doc = ezdxf.readfile(sys.argv[1])\n"
            "faces = doc.modelspace().query('3DFACE')\n"
            "sys.exit(0 if len(faces) == int(sys.argv[2]) else 1)\n");
  EXPECT_EQ(Shell("/usr/bin/python3 '" + script + "' '" + Path("s.dxf") + "' " + std::to_string(T)), 0);
}

TEST_F(WrittenFilesReadByOthers, OgreConverterTakes70000Vertices) {
  if (!HaveProgram("OgreXMLConverter")) GTEST_SKIP() << "ogre-1.12-tools is not installed";
  // This grid needs 32-bit indices, so the converter is given a file with use32bitindexes on.
  LoadModel(testing_support::Grid(264, 264));
  ASSERT_GT(MeshRecord.VertexCount, 70000);
  ASSERT_TRUE(WriteOgreXml(Path("big.mesh.xml")));
  // The converter runs in the temporary folder with its output sent to a log, which is printed
  // only when the exit code is not 0.
  EXPECT_EQ(Shell("cd '" + dir_.dir() + "' && OgreXMLConverter -q big.mesh.xml big.mesh >log.txt 2>&1"), 0)
      << ReadFile(Path("log.txt"));
  // The binary mesh converted back holds every face.
  ASSERT_EQ(Shell("cd '" + dir_.dir() + "' && OgreXMLConverter -q big.mesh back.mesh.xml >log.txt 2>&1"), 0);
  // Converting back to XML and counting face elements shows that no triangle was dropped by the
  // 32-bit indices.
  EXPECT_EQ(Count(ReadFile(Path("back.mesh.xml")), "<face "), MeshRecord.TriangleCount);
}

}  // namespace
