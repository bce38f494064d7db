/*
 * Reads and writes Geomview OFF and COFF triangle meshes. An import opens the file several times:
 * ReadOffCounts reads the header and rejects counts the file size cannot hold, and OffHasColors
 * looks at the keyword. ReadBody then rereads the header, requires the counts the caller sized its
 * arrays by, and reads vertices and polygons. ImportOff allocates from the counts and resets the
 * model only after the body read succeeds; WriteOff writes the current MeshRecord.
 */
#include "meshio/off_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/text_scan.h"
#include "platform/dialogs.h"

namespace {

using text_scan::IntWord;
using text_scan::NextFloat;
using text_scan::NextInt;
using text_scan::NextWord;

const char* const kHeaderMessage =
    "Geomview (OFF) header format error: cannot get vertex/polygon count";

void Report(const char* text) {
  std::fprintf(stderr, "\n\nFile descriptor %d: %s\n\n", fileno(stderr), text);
}

// Codes not listed here, kOffPolygonError among them, get the generic message.
const char* MessageOf(int code) {
  switch (code) {
    case kOffHeaderError:
      return kHeaderMessage;
    case kOffVertexError:
      return "Geomview (OFF) file format error: vertex list";
    case kOffPolygon2Error:
      return "Geomview (OFF) file format error: polygon 2";
    case kOffPolygon3Error:
      return "Geomview file format error: polygon 3";
    case kOffIndexError:
      return "Geomview file format error: vertex index out of range";
    default:
      return "Geomview file format error.";
  }
}

// Leading whitespace is skipped first, so an indented '#' line is also a comment.
bool BlankOrComment(const char* b, const char* e) {
  b = text_scan::SkipSpace(b, e);
  return b >= e || *b == '#';
}

// The next line that is neither blank nor a comment (writers such as CGAL put
// comment lines before the keyword); false at the end of the file.
bool NextContentLine(FileInput& in, const char** b, const char** e) {
  while (in.ReadLine(b, e))
    if (!BlankOrComment(*b, *e)) return true;
  return false;
}

// Every vertex line takes "0 0 0" and a line end at least, every polygon
// "2 0 0" and a separator.
bool CountsFitFile(int64_t vertices, int64_t polygons, int64_t size) {
  // The counts are widened to 64 bits so the product cannot overflow. Example: 10 vertices and 8
  // polygons need at least 108 bytes, so a 100-byte file is refused.
  return 6 * (vertices + polygons) <= size;
}

// Reads the keyword line and the counts; `in` is left after the line that
// held them. kOffDone, kOffCannotOpen or kOffHeaderError.
int ReadHeader(FileInput& in, bool* colors, OffCounts* counts) {
  const char *b = nullptr, *e = nullptr;
  if (!NextContentLine(in, &b, &e)) return kOffHeaderError;
  const char *wb, *we;
  const char* p = b;
  // The first word only decides colours; numbers after the second count, such as the edge count,
  // are ignored.
  if (!NextWord(&p, e, &wb, &we)) return kOffHeaderError;
  *colors = text_scan::FirstWordIs(wb, we, "COFF");
  int32_t v, f;
  // Counts on the keyword line itself: "OFF V F".
  const char* q = p;
  if (NextInt(&q, e, &v) && NextInt(&q, e, &f)) {
    *counts = {v, f};
    return kOffDone;
  }
  // Otherwise the counts must begin the next content line; comment and blank lines in between are
  // skipped.
  if (NextContentLine(in, &b, &e)) {
    const char* r = b;
    if (NextInt(&r, e, &v) && NextInt(&r, e, &f)) {
      *counts = {v, f};
      return kOffDone;
    }
  }
  return kOffHeaderError;
}

int ReadBody(const std::string& path, const OffCounts& expected, Vec3f* positions,
             Triangle* triangles, ColorRGBA* colors, int32_t* polygons_read) {
  if (polygons_read) *polygons_read = 0;
  FileInput in;
  if (!in.Open(path)) return kOffCannotOpen;
  bool file_colors = false;
  OffCounts counts;
  int code = ReadHeader(in, &file_colors, &counts);
  // The caller's arrays were sized from an earlier header read, so any difference in the counts is
  // refused as a header error.
  if (code == kOffDone &&
      (counts.VertexCount != expected.VertexCount || counts.PolygonCount != expected.PolygonCount))
    code = kOffHeaderError;
  if (code != kOffDone) {
    Report(MessageOf(code));
    return code;
  }
  const int32_t V = counts.VertexCount, F = counts.PolygonCount;
  ProgressTicker ticker{float(V - 4)};
  const char *b, *e;
  for (int32_t i = 0; i < V;) {
    if (!in.ReadLine(&b, &e)) {
      Report(MessageOf(kOffVertexError));
      return kOffVertexError;
    }
    // Blank and comment lines use up no vertex: i advances only on a vertex line. Numbers after
    // the ones needed are ignored.
    if (BlankOrComment(b, e)) continue;
    const char* p = b;
    float x, y, z;
    bool ok = NextFloat(&p, e, &x) && NextFloat(&p, e, &y) && NextFloat(&p, e, &z);
    // Colour numbers are read only when the caller passed a colour array, whatever the keyword.
    // They are taken as 0..255 and divided to 0..1; a fourth number is ignored and alpha is 1. A
    // line missing them is a vertex error.
    if (ok && colors) {
      float c[3];
      ok = NextFloat(&p, e, &c[0]) && NextFloat(&p, e, &c[1]) && NextFloat(&p, e, &c[2]);
      if (ok) colors[i] = ColorRGBA(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
    }
    if (!ok) {
      Report(MessageOf(kOffVertexError));
      return kOffVertexError;
    }
    positions[i] = Vec3f(x, y, z);
    ticker.Tick(i);
    ++i;
  }
  // Polygons as a stream of words; the triangles fill the slots from the end.
  int32_t taken = 0, next_slot = F - 1;
  // Example with F = 3: polygons A, B, C land in slots 2, 1, 0, so the array holds C, B, A.
  while (taken < F) {
    const char *wb, *we;
    if (!in.PeekToken(&wb, &we)) break;
    if (*wb == '#') {
      in.SkipLine();
      continue;
    }
    int32_t n;
    in.Advance(size_t(we - wb));
    if (!IntWord(wb, we, &n)) continue;  // stray text between polygons
    // A two-index polygon is read and counted and takes a slot, but stores no triangle. Its slot
    // keeps what the array held, which ImportOff zeroes, and its indices are not range-checked.
    if (n == 2 || n == 3) {
      int32_t index[3];
      for (int k = 0; k < n; ++k) {
        if (!in.PeekToken(&wb, &we) || !IntWord(wb, we, &index[k])) {
          code = n == 2 ? kOffPolygon2Error : kOffPolygon3Error;
          Report(MessageOf(code));
          return code;
        }
        in.Advance(size_t(we - wb));
      }
      if (n == 3) {
        // Indices are 0-based and must lie in 0..V-1.
        for (int k = 0; k < 3; ++k)
          if (index[k] < 0 || index[k] >= V) {
            Report(MessageOf(kOffIndexError));
            return kOffIndexError;
          }
        triangles[next_slot] = Triangle(index[0], index[1], index[2]);
      }
      --next_slot;
      ++taken;
      in.SkipLine();  // colour numbers of the face
    } else {
      Report(MessageOf(kOffPolygonError));
      return kOffPolygonError;
    }
  }
  // A file that ends early keeps the polygons it holds: they move from the
  // end of the array to its start, still in reverse file order, and the
  // caller lowers the count (nothing is padded).
  if (taken < F && taken > 0)
    std::memmove(triangles, triangles + (F - taken), sizeof(Triangle) * size_t(taken));
  // Example: F = 4 with only A and B read. They sat in slots 3 and 2 and move to slots 0 and 1 as
  // B, A, and taken is 2. With nothing read, nothing moves and 0 is reported.
  if (polygons_read) *polygons_read = taken;
  return kOffDone;
}

bool FailImport() {
  platform::ShowError("Error", kOffFileErrorText);
  ProgressEnd();
  return false;
}

}  // namespace

OffCounts ReadOffCounts(const std::string& path) {
  FileInput in;
  // Every failure returns zero counts, which ImportOff treats as a refusal.
  if (!in.Open(path)) return {};
  bool colors;
  OffCounts counts;
  if (ReadHeader(in, &colors, &counts) != kOffDone) {
    Report(kHeaderMessage);
    return {};
  }
  if (counts.VertexCount < 0 || counts.PolygonCount < 0 ||
      !CountsFitFile(counts.VertexCount, counts.PolygonCount, in.Size()))
    return {};
  return counts;
}

int OffHasColors(const std::string& path) {
  FileInput in;
  const char *b = nullptr, *e = nullptr;
  if (!in.Open(path) || !NextContentLine(in, &b, &e)) {
    std::fprintf(stderr, "OFF header format error\n");
    return 0;
  }
  if (text_scan::FirstWordIs(b, e, "COFF")) return 1;
  std::fprintf(stderr, "OFF file doesn't have color information.\n");
  return 0;
}

int ReadColoredOff(const std::string& path, const OffCounts& counts, Vec3f* positions,
                   Triangle* triangles, ColorRGBA* colors, int32_t* polygons_read) {
  if (!colors) return kOffHeaderError;
  return ReadBody(path, counts, positions, triangles, colors, polygons_read);
}

int ReadOff(const std::string& path, const OffCounts& counts, Vec3f* positions,
            Triangle* triangles, int32_t* polygons_read) {
  return ReadBody(path, counts, positions, triangles, nullptr, polygons_read);
}

bool ImportOff(const std::string& path) {
  ProgressBegin();
  const OffCounts counts = ReadOffCounts(path);
  // A file without a vertex or without a polygon is refused before anything is allocated.
  if (counts.VertexCount < 1 || counts.PolygonCount < 1) return FailImport();
  const int32_t V = counts.VertexCount, F = counts.PolygonCount;

  Vec3f* positions = ModelAllocateUninitialized<Vec3f>(V);
  CheckAllocationOrExit0(positions);
  // The array is zeroed, so a slot that no triangle is written to holds 0, 0, 0.
  Triangle* triangles = ModelAllocateZeroed<Triangle>(F);
  CheckAllocationOrExit1(triangles);
  ColorRGBA* colors = nullptr;
  int code;
  int32_t polygons = 0;
  // Colours are allocated only for a COFF file. The body read then expects colour numbers on every
  // vertex line.
  if (OffHasColors(path)) {
    colors = ModelAllocateZeroed<ColorRGBA>(V);
    CheckAllocationOrExit2(colors);
    code = ReadColoredOff(path, counts, positions, triangles, colors, &polygons);
  } else {
    code = ReadOff(path, counts, positions, triangles, &polygons);
  }
  // The model has not been touched yet, so a failed read only frees the new arrays.
  if (code != kOffDone || polygons < 1) {
    ModelFree(positions);
    ModelFree(triangles);
    ModelFree(colors);
    return FailImport();
  }
  // After an early end the read triangles sit at the array's start, so the allocation is cut to
  // that many.
  if (polygons < F) triangles = ShrinkAllocation(triangles, polygons);

  // The old model is discarded only now that the whole file has been read and checked.
  ResetSystem(true);
  InstallImportedMesh(positions, V, triangles, polygons, colors);
  if (colors) ShowImportedColors();
  ProgressEnd();
  RefreshImportedMesh();
  return true;
}

bool WriteOff(const std::string& path) {
  const Vec3f* positions = MeshRecord.Positions;
  const Triangle* triangles = MeshRecord.Triangles;
  const int32_t V = MeshRecord.VertexCount, F = MeshRecord.TriangleCount;
  if (!positions || !triangles || F <= 0 || V < 0) return false;
  const ColorRGBA* colors = MeshRecord.Colors;
  const bool with_colors = colors && platform::AskYesNo("Warning", "Do you want to export colors?");
  FileOutput out;
  if (!out.Create(path)) return false;
  // The third header number, the edge count, is always written as 0.
  out.Text(with_colors ? "COFF\n" : "OFF\n").Int(V).Char(' ').Int(F).Text(" 0\n");
  // Channels outside 0..1 are clamped to the byte range.
  auto channel = [](float c) {
    // Example: 0.5 gives 127.5, truncated to 127; 1.2 gives 306, clamped to 255; -0.1 gives 0.
    const float v = c * 255.0f;
    return int64_t(v > 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
  };
  for (int32_t i = 0; i < V; ++i) {
    const Vec3f& p = positions[i];
    out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z);
    if (with_colors) {
      // Alpha is not exported: every colour ends in 255.
      const ColorRGBA& c = colors[i];
      out.Char(' ').Int(channel(c.r)).Char(' ').Int(channel(c.g)).Char(' ').Int(channel(c.b));
      out.Text(" 255");
    }
    out.Char('\n');
  }
  for (int32_t t = 0; t < F; ++t) {
    const Triangle& tri = triangles[t];
    out.Text("3 ").Int(tri[0]).Char(' ').Int(tri[1]).Char(' ').Int(tri[2]).Char('\n');
  }
  return out.Finish();
}
