/*
 * Reads and writes point clouds in four text layouts: XYZ lines, comma-separated ASC lines, a
 * pcloud header with a body, and PTS with a transform. The importer stores the points as the
 * model's vertices without triangles. Import runs a count pass that sizes the arrays and then a
 * read pass that fills at most that many points. Points a file's transform moves out of range are
 * dropped, and every check comes before ResetSystem, so a refused file leaves the previous model.
 * Each writer produces lines its reader accepts.
 */
#include "meshio/text_point_cloud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/ply_io/decimal_text.h"
#include "meshio/state.h"
#include "platform/dialogs.h"

namespace {

// The colour for points that have none. Import colours are pre-filled with it, and WriteXyz writes
// it when colours are left out.
const ColorRGBA kPointGrey(0.9f, 0.9f, 0.9f, 1.0f);

// Words of a line: runs of characters that are not white space. At most
// `max_words` are kept; the return value counts them all.
int SplitWords(const char* b, const char* e, const char** wb, const char** we, int max_words) {
  // Counting past `max_words` lets callers reject lines with too many words. For example, an
  // 8-word line gives 8 in ParseXyzLine and is refused.
  int n = 0;
  while (b < e) {
    while (b < e && FileInput::IsSpace(static_cast<unsigned char>(*b))) ++b;
    if (b >= e) break;
    const char* s = b;
    while (b < e && !FileInput::IsSpace(static_cast<unsigned char>(*b))) ++b;
    if (n < max_words) {
      wb[n] = s;
      we[n] = b;
    }
    ++n;
  }
  return n;
}

bool FiniteNumber(const char* b, const char* e, float* v) {
  // A word counts only when it both parses and is finite, so a word the parser reads as infinite
  // or NaN is refused.
  return decimal_text::ParseDecimalWord(b, e, v) && std::isfinite(*v);
}

// An XYZ point line: 2, 3 or 7 words, all finite numbers. Returns the word
// count (0 for any other line).
int ParseXyzLine(const char* b, const char* e, float* v) {
  const char *wb[8], *we[8];
  // Two words give z = 0 in ReadTextPoints, and seven add an r g b a colour, as in "1 2 3 0.5 0.5
  // 0.5 1".
  const int n = SplitWords(b, e, wb, we, 8);
  if (n != 2 && n != 3 && n != 7) return 0;
  for (int k = 0; k < n; ++k)
    if (!FiniteNumber(wb[k], we[k], &v[k])) return 0;
  return n;
}

// An ASC point line: exactly "x, y, z" (three words, the first two ending in
// a comma).
bool ParseAscLine(const char* b, const char* e, float* v) {
  const char *wb[4], *we[4];
  // "1.5, 2, 3" gives 1.5, 2 and 3. "1.5,2,3" is one word and "1.5 2 3" lacks the commas, so both
  // are refused.
  if (SplitWords(b, e, wb, we, 4) != 3) return false;
  for (int k = 0; k < 3; ++k) {
    const char* end = we[k];
    if (k < 2) {
      if (end == wb[k] || end[-1] != ',') return false;
      --end;
    }
    if (!FiniteNumber(wb[k], end, &v[k])) return false;
  }
  return true;
}

// The numbers at the start of a PTS line, up to four.
int LeadingNumbers(const char* b, const char* e, float* v) {
  const char *wb[5], *we[5];
  const int n = std::min(SplitWords(b, e, wb, we, 5), 4);
  int k = 0;
  while (k < n && decimal_text::ParseDecimalWord(wb[k], we[k], &v[k])) ++k;
  return k;
}

// A count read from a file that its size cannot mean: every point takes two
// characters at least.
bool CountBeyondSize(int64_t count, int64_t file_size) { return count > file_size / 2; }

// sscanf-like match of literal words separated by optional white space, then
// an integer.
bool MatchWordsThenInt(const char* b, const char* e, std::initializer_list<const char*> words,
                       int32_t* value) {
  // Each literal may be preceded by white space, so "Number of Vertices: 12" and "Number of
  // Vertices : 12" both give 12.
  for (const char* w : words) {
    while (b < e && FileInput::IsSpace(static_cast<unsigned char>(*b))) ++b;
    const size_t n = std::strlen(w);
    if (size_t(e - b) < n || std::memcmp(b, w, n) != 0) return false;
    b += n;
  }
  while (b < e && FileInput::IsSpace(static_cast<unsigned char>(*b))) ++b;
  int64_t v;
  if (decimal_text::ParseIntegerPrefix(b, e, &v) == b) return false;
  *value = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
  return true;
}

// `m` is read row-major. The rotation is in m[0..2], m[4..6] and m[8..10], and the translation in
// m[3], m[7] and m[11]. The fourth row is not used.
void ApplyRigidTransform(const float* m, Vec3f* points, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f p = points[i];
    points[i] = Vec3f(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                      m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                      m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
  }
}

// Moves the points in range (and their colours) to the front; returns how
// many there are.
int32_t KeepPointsInRange(Vec3f* positions, ColorRGBA* colors, int32_t n) {
  // A stable compaction in place. `k` never passes `i`, so each copy reads an entry that has not
  // been overwritten.
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f& p = positions[i];
    if (!PointInRange(p)) continue;
    positions[k] = p;
    colors[k] = colors[i];
    ++k;
  }
  return k;
}

bool FailImport() {
  // Ends the progress display that the count passes start.
  platform::ShowError("Error", kPointFileErrorText);
  ProgressEnd();
  return false;
}

}  // namespace

// Starts the progress display without ending it; ReadTextPoints or FailImport ends it. It counts
// exactly the lines the read pass accepts, so both passes agree on an unchanged file. xyz_mode
// wins over asc_mode, and with both zero nothing is counted. Returns -1 when the file cannot be
// opened.
int32_t CountTextPoints(const std::string& path, int xyz_mode, int asc_mode) {
  ProgressBegin();
  FileInput in;
  if (!in.Open(path)) return -1;
  int64_t n = 0;
  const char *b, *e;
  float v[7];
  while (in.ReadLine(&b, &e)) {
    if (xyz_mode ? ParseXyzLine(b, e, v) != 0 : asc_mode && ParseAscLine(b, e, v)) ++n;
  }
  return int32_t(std::min<int64_t>(n, INT32_MAX));
}

int32_t ReadTextPoints(Vec3f* positions, ColorRGBA* colors, const std::string& path,
                       int32_t count, int xyz_mode, int asc_mode) {
  FileInput in;
  if (!in.Open(path)) return 0;
  ProgressTicker ticker{float(count)};
  int32_t n = 0;
  const char *b, *e;
  float v[7];
  // Stops once `count` points are stored. ASC points keep the colour the caller pre-filled, and
  // `colors` may be null.
  while (n < count && in.ReadLine(&b, &e)) {
    if (xyz_mode) {
      const int words = ParseXyzLine(b, e, v);
      if (words == 0) continue;
      positions[n] = Vec3f(v[0], v[1], words == 2 ? 0.0f : v[2]);
      if (colors) colors[n] = words == 7 ? ColorRGBA(v[3], v[4], v[5], v[6]) : kPointGrey;
    } else if (asc_mode) {
      if (!ParseAscLine(b, e, v)) continue;
      positions[n] = Vec3f(v[0], v[1], v[2]);
    } else {
      continue;
    }
    ++n;
    ticker.Tick(n);
  }
  ProgressEnd();
  return n;
}

int32_t ReadPcloudHeader(const std::string& path) {
  ProgressBegin();
  FileInput in;
  if (!in.Open(path)) {
    std::fprintf(stderr, "File not found.\n");
    return 0;
  }
  const char *b = nullptr, *e = nullptr;
  // The count is the third word of the fourth line, such as "element vertex 5000" from
  // WritePcloud. A 1000-byte file claiming 600 points is refused by CountBeyondSize.
  for (int line = 0; line < 4; ++line)
    if (!in.ReadLine(&b, &e)) return 0;
  const char *wb[3], *we[3];
  if (SplitWords(b, e, wb, we, 3) < 3) return 0;
  int64_t count;
  if (decimal_text::ParseIntegerPrefix(wb[2], we[2], &count) == wb[2]) return 0;
  if (count < 0 || count > INT32_MAX || CountBeyondSize(count, in.Size())) return 0;
  return int32_t(count);
}

int32_t ReadPcloudPoints(const std::string& path, int32_t count, Vec3f* positions) {
  std::fprintf(stderr, "File Reading in process...\n");
  FileInput in;
  if (!in.Open(path)) {
    ProgressEnd();
    return 0;
  }
  // The header: ten lines, each skip ending at a line feed or after 200
  // characters.
  for (int line = 0; line < 10; ++line) in.SkipLine(200);
  ProgressTicker ticker{float(count)};
  int32_t n = 0;
  float x, y, z;
  // The loop ends only when a number fails to read. Once `count` points are stored, the rest of
  // the file is still read but discarded. A non-finite triple is skipped without being counted.
  while (in.ReadFloat(&x) && in.ReadFloat(&y) && in.ReadFloat(&z)) {
    if (n >= count) continue;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
    positions[n++] = Vec3f(x, y, z);
    ticker.Tick(n);
  }
  ProgressEnd();
  return n;
}

// Takes the first "Number of Vertices :" line. Returns -1 when the file cannot be opened, and 0
// when no line matches or the count is negative or beyond the file's size.
int32_t ReadPtsVertexCount(const std::string& path) {
  FileInput in;
  if (!in.Open(path)) return -1;
  const char *b, *e;
  while (in.ReadLine(&b, &e)) {
    int32_t n;
    if (MatchWordsThenInt(b, e, {"Number", "of", "Vertices", ":"}, &n)) {
      if (n < 0 || CountBeyondSize(n, in.Size())) return 0;
      return n;
    }
  }
  return 0;
}

bool ReadPtsFile(float* transform, const std::string& path, Vec3f* positions, int32_t count,
                 int32_t* points_read) {
  // Rows the file does not supply stay identity rows. A line with four leading numbers is a matrix
  // row and never a point; points come only from lines with exactly three.
  SetIdentityMatrix(transform);
  if (points_read) *points_read = 0;
  FileInput in;
  if (!in.Open(path)) return false;
  ProgressTicker ticker{float(count)};
  int rows = 0;
  int32_t n = 0;
  const char *b, *e;
  float v[4];
  while (in.ReadLine(&b, &e)) {
    const int k = LeadingNumbers(b, e, v);
    if (k == 4) {
      // The first four rows are the transform; later ones (the projection
      // matrix) are ignored.
      if (rows < 4) std::memcpy(transform + 4 * rows++, v, sizeof v);
    } else if (k == 3 && n < count) {
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) continue;
      positions[n++] = Vec3f(v[0], v[1], v[2]);
      ticker.Tick(n);
    }
  }
  if (points_read) *points_read = n;
  return true;
}

bool ImportTextPointCloud(const std::string& path, int xyz, int asc, int pcloud, int pts) {
  int32_t count;
  // The modes are tried in this order, and the first one set decides. PTS starts the progress
  // display here because ReadPtsVertexCount does not.
  if (xyz || asc) {
    count = CountTextPoints(path, xyz, asc);
  } else if (pcloud) {
    count = ReadPcloudHeader(path);
  } else if (pts) {
    ProgressBegin();
    count = ReadPtsVertexCount(path);
  } else {
    return false;
  }
  if (count < 1) return FailImport();

  Vec3f* positions = ModelAllocateZeroed<Vec3f>(count);
  CheckAllocationOrExit0(positions);
  // Pre-filled grey, since only the XYZ reader writes colours.
  ColorRGBA* colors = ModelAllocateFilled(count, kPointGrey);
  CheckAllocationOrExit2(colors);
  auto release = [&] {
    ModelFree(positions);
    ModelFree(colors);
  };

  // A body shorter than the count gives the points it holds: none is made up.
  int32_t n = 0;
  if (xyz || asc) {
    n = ReadTextPoints(positions, colors, path, count, xyz, asc);
  } else if (pcloud) {
    n = ReadPcloudPoints(path, count, positions);
  } else {
    // ApplyRigidTransform uses only the first three rows of the 16 values ReadPtsFile fills.
    float m[16];
    if (!ReadPtsFile(m, path, positions, count, &n)) {
      release();
      ProgressEnd();
      return false;
    }
    ApplyRigidTransform(m, positions, n);
  }
  // A transform from the file may still make points out of range.
  n = KeepPointsInRange(positions, colors, n);
  if (n < 1) {
    release();
    return FailImport();
  }

  // Everything is checked by now. The arrays then belong to MeshRecord and are not released here.
  ResetSystem(true);
  MeshRecord.VertexCount = n;
  MeshRecord.BaseVertexCount = n;
  MeshRecord.TriangleCount = 0;
  MeshRecord.BaseTriangleCount = 0;
  MeshRecord.Positions = positions;
  MeshRecord.Colors = colors;
  RefreshBoundsCenterExtent();
  HookSetToggle(kToggleShading, false);
  HookSetToggle(kTogglePoints, true);
  HookUploadBuffers(kBufferPositions | kBufferColors);
  ModelLoaded = 1;
  RunPointCloudImportSteps();
  return true;
}

// Every added point gets one random colour, with each channel r % 10000 / 10000, from 0 to 0.9999.
// The old size comes from VertexCount, so this must run before VertexCount grows by `n`. The old
// colours are copied and the old array is freed.
void AppendRandomPointColors(int32_t n) {
  if (!MeshRecord.Colors || n <= 0) return;
  const int64_t old = MeshRecord.VertexCount;
  ColorRGBA* fresh = ModelAllocateUninitialized<ColorRGBA>(old + n);
  CheckAllocationOrExit2(fresh);
  if (old > 0) std::memcpy(fresh, MeshRecord.Colors, sizeof(ColorRGBA) * size_t(old));
  const int r = std::rand(), g = std::rand(), b = std::rand();
  const ColorRGBA c(float(r % 10000) / 10000.0f, float(g % 10000) / 10000.0f,
                    float(b % 10000) / 10000.0f, 1.0f);
  for (int64_t i = old; i < old + n; ++i) fresh[i] = c;
  ModelFree(MeshRecord.Colors);
  MeshRecord.Colors = fresh;
  HookUploadBuffers(kBufferColors);
}

bool WriteXyz(const std::string& path, const Vec3f* positions, int force_colors,
              const ColorRGBA* colors, int32_t count) {
  if (!positions || count <= 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  // The user is asked only when colours exist and `force_colors` is zero. Every line has seven
  // numbers either way, so ParseXyzLine reads a colour back.
  const bool with_colors =
      colors && (force_colors || platform::AskYesNo("Warning", "Do you want to export colors also?"));
  for (int32_t i = 0; i < count; ++i) {
    const Vec3f& p = positions[i];
    const ColorRGBA& c = with_colors ? colors[i] : kPointGrey;
    out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Char(' ');
    out.Fixed(c.r).Char(' ').Fixed(c.g).Char(' ').Fixed(c.b).Char(' ').Fixed(c.a).Char('\n');
  }
  // The trailing empty line has no words, so the readers skip it.
  out.Char('\n');
  return out.Finish();
}

bool WriteAsc(const std::string& path, const Vec3f* positions, int32_t count) {
  if (!positions || count <= 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const Vec3f& p = positions[i];
    // The ", " separators make lines that ParseAscLine accepts.
    out.Fixed(p.x).Text(", ").Fixed(p.y).Text(", ").Fixed(p.z).Char('\n');
  }
  out.Char('\n');
  return out.Finish();
}

bool WritePcloud(const std::string& path) {
  const Vec3f* positions = MeshRecord.Positions;
  const int32_t count = MeshRecord.VertexCount;
  if (!positions || count <= 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  // Exactly ten header lines, with the count as the fourth line's third word, which is what
  // ReadPcloudHeader and ReadPcloudPoints expect.
  out.Text("pcloud\nformat ascii 1.0\ncomment Generated by KvqScanner v1.9.0\nelement vertex ");
  out.Int(count).Text("\nproperty float x\nproperty float y\nproperty float z\n");
  out.Text("element face 0\nproperty list uchar int vertex\nend_header\n");
  for (int32_t i = 0; i < count; ++i) {
    const Vec3f& p = positions[i];
    out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Char('\n');
  }
  return out.Finish();
}

bool WritePts(const std::string& path, const Vec3f* positions, int32_t count,
              const float* transform) {
  if (!positions || count <= 0 || !transform) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  out.Text("#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform Matrix\n");
  auto row = [&](const float* r) {
    out.Fixed(r[0]).Char(' ').Fixed(r[1]).Char(' ').Fixed(r[2]).Char(' ').Fixed(r[3]).Char('\n');
  };
  // The fourth transform row is forced to 0 0 0 1. ReadPtsFile takes these four rows and ignores
  // the identity projection rows after them.
  for (int r = 0; r < 3; ++r) row(transform + 4 * r);
  const float last[4] = {0, 0, 0, 1};
  row(last);
  out.Text("Projection Matrix\n");
  float identity[16];
  SetIdentityMatrix(identity);
  for (int r = 0; r < 4; ++r) row(identity + 4 * r);
  out.Text("Number of Vertices : ").Int(count).Char('\n');
  // p' = R^T (p - t): applying the stored transform gives p back.
  const float* m = transform;
  for (int32_t i = 0; i < count; ++i) {
    // With an identity rotation and translation (1, 0, 0), the point (3, 0, 0) is written as (2,
    // 0, 0), and ApplyRigidTransform turns it back into 3.
    const Vec3f d = positions[i] - Vec3f(m[3], m[7], m[11]);
    const Vec3f q(m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
                  m[2] * d.x + m[6] * d.y + m[10] * d.z);
    out.Fixed(q.x).Char(' ').Fixed(q.y).Char(' ').Fixed(q.z).Char('\n');
  }
  return out.Finish();
}
