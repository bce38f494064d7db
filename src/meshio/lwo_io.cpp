/*
 * Reads and writes LightWave LWO2 files. ReadLwo loads the whole file and checks the FORM and LWO2
 * header. It then runs WalkLwo twice over the same bytes: once with no outputs, to check the
 * chunks and count points and triangles, then again into model arrays sized from those counts. The
 * model is reset only between the two walks, so a damaged file leaves it untouched. The LwoCursor
 * readers check the bytes left before each read, and the writer helpers emit the same big-endian
 * forms; WriteLwo works out every chunk size before writing, since each IFF size precedes its
 * contents.
 */
#include "meshio/lwo_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_dispatch.h"
#include "meshio/import_support.h"
#include "meshio/state.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"

// High byte first: bytes 0x01 0x02 give 258; false, with the cursor unmoved, when fewer than two
// bytes remain.
bool ReadBigEndian(LwoCursor& c, uint16_t* v) {
  if (c.Left() < 2) return false;
  *v = uint16_t(c.p[0] << 8 | c.p[1]);
  c.p += 2;
  return true;
}

bool ReadBigEndian32(LwoCursor& c, uint32_t* v) {
  if (c.Left() < 4) return false;
  *v = uint32_t(c.p[0]) << 24 | uint32_t(c.p[1]) << 16 | uint32_t(c.p[2]) << 8 | c.p[3];
  c.p += 4;
  return true;
}

namespace {
// The 32 bits read big-endian are the bit pattern of an IEEE float, copied with memcpy rather than
// converted.
bool ReadF4(LwoCursor& c, float* f) {
  uint32_t v;
  if (!ReadBigEndian32(c, &v)) return false;
  std::memcpy(f, &v, 4);
  return true;
}
}  // namespace

bool ReadLwoVec12(LwoCursor& c, Vec3f* v) {
  float x, y, z;
  if (!ReadF4(c, &x) || !ReadF4(c, &y) || !ReadF4(c, &z)) return false;
  *v = Vec3f(x, z, y);
  return true;
}

// The fifth byte is a terminator, so the id can be compared with strcmp.
bool ReadLwoId4(LwoCursor& c, char id[5]) {
  if (c.Left() < 4) return false;
  std::memcpy(id, c.p, 4);
  id[4] = '\0';
  c.p += 4;
  return true;
}

bool ReadLwoS0(LwoCursor& c, std::string* text) {
  // Only the bytes left are searched, so a text whose zero lies past the chunk is refused.
  const void* zero = std::memchr(c.p, 0, c.Left());
  if (!zero) return false;
  const size_t n = size_t(static_cast<const unsigned char*>(zero) - c.p);
  if (text) text->assign(reinterpret_cast<const char*>(c.p), n);
  // Texts are padded to an even length: "Layer 1" and its zero make 8 bytes with no pad, and a
  // 2-byte text and its zero make 3, rounded up to 4; the cap below lets a final pad byte be
  // missing.
  size_t used = n + 1;
  if (used % 2) ++used;
  if (used > c.Left()) used = c.Left();
  c.p += used;
  return true;
}

// The 2-byte form never starts with 0xFF, so indices of 0xFF00 and above take the 4-byte form: 01
// 02 gives 258, and FF 01 00 00 gives 65536.
bool ReadLwoVx(LwoCursor& c, uint32_t* index, int64_t* remaining) {
  if (c.Left() < 2) return false;
  if (c.p[0] != 0xFF) {
    uint16_t v;
    // Needs no check: two bytes were seen above.
    ReadBigEndian(c, &v);
    *index = v;
    if (remaining) *remaining -= 2;
    return true;
  }
  if (c.Left() < 4) return false;
  *index = uint32_t(c.p[1]) << 16 | uint32_t(c.p[2]) << 8 | c.p[3];
  c.p += 4;
  if (remaining) *remaining -= 4;
  return true;
}

void WriteLwoId4(FileOutput& f, const char* id) { f.Bytes(id, 4); }

void WriteLwoU2(FileOutput& f, uint16_t v) {
  const unsigned char b[2] = {uint8_t(v >> 8), uint8_t(v)};
  f.Bytes(b, 2);
}

void WriteLwoU4(FileOutput& f, uint32_t v) {
  const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  f.Bytes(b, 4);
}

void WriteLwoF4(FileOutput& f, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  WriteLwoU4(f, u);
}

void WriteLwoVec12(FileOutput& f, float x, float y, float z) {
  WriteLwoF4(f, x);
  WriteLwoF4(f, z);
  WriteLwoF4(f, y);
}

// Mirrors ReadLwoVx: 70000 is 0x011170 and is written FF 01 11 70.
void WriteLwoVx(FileOutput& f, uint32_t index) {
  if (index < 0xFF00) {
    WriteLwoU2(f, uint16_t(index));
  } else {
    const unsigned char b[4] = {0xFF, uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index)};
    f.Bytes(b, 4);
  }
}

namespace {

// Every refusal in ReadLwo ends here: the error box, the progress bar ended, then false as the
// reader's result.
bool Refuse(const char* text) {
  platform::ShowError("Error", text);
  ProgressEnd();
  return false;
}

struct LwoTotals {
  int64_t points = 0, triangles = 0, records = 0;
};

// One walk over the chunks after the form header. Without outputs it checks
// the file and counts; with them (sized from such a walk) it fills them.
// False for a damaged file.
bool WalkLwo(const unsigned char* begin, const unsigned char* form_end, const unsigned char* end,
             Vec3f* points_out, Triangle* triangles_out, LwoTotals* totals) {
  LwoCursor file{begin, end};
  LwoTotals t;
  Vec3f pivot(0.0f, 0.0f, 0.0f);
  int64_t layer_offset = 0;
  uint32_t polygon[1024];
  char id[5];
  // Stops at the form's end or the data's end, whichever comes first; bytes after form_end are
  // never read.
  while (file.p < form_end && file.Left() > 0) {
    uint32_t length = 0;
    if (!ReadLwoId4(file, id) || !ReadBigEndian32(file, &length)) return false;
    // IFF chunks occupy an even length, so a 5-byte chunk takes 6.
    const uint64_t padded = uint64_t(length) + (length & 1);
    // A chunk cut short by the file's end is damage, not a shorter chunk
    // (the pad byte of the very last chunk may be missing).
    if (length > file.Left()) return false;
    // The chunk's own cursor stops at its unpadded length, so the reads inside it cannot run into
    // the next chunk.
    LwoCursor chunk{file.p, file.p + length};
    file.p += std::min<uint64_t>(padded, file.Left());
    if (std::strcmp(id, "LAYR") == 0) {
      uint16_t number, flags;
      // The pivot holds for every later PNTS chunk until the next LAYR; the layer number, flags
      // and name are read only to check the chunk.
      if (!ReadBigEndian(chunk, &number) || !ReadBigEndian(chunk, &flags) ||
          !ReadLwoVec12(chunk, &pivot) || !ReadLwoS0(chunk, nullptr))
        return false;
    } else if (std::strcmp(id, "PNTS") == 0) {
      if (length % 12 != 0) return false;
      const int64_t n = length / 12;
      // Keeps the total within the model's 32-bit vertex count.
      if (t.points + n > INT32_MAX) return false;
      for (int64_t i = 0; i < n; ++i) {
        Vec3f v;
        // Cannot fail: the length check leaves 12 bytes for each point.
        ReadLwoVec12(chunk, &v);
        v = Vec3f(v.x + pivot.x, v.y + pivot.y, v.z + pivot.z);
        // Values out of range never enter the model.
        if (!PointInRange(v)) return false;
        if (points_out) points_out[t.points + i] = v;
      }
      // POLS indices are relative to the latest PNTS chunk: a second PNTS after 100 points gives
      // offset 100, so index 0 there is model vertex 100.
      layer_offset = t.points;
      t.points += n;
    } else if (std::strcmp(id, "POLS") == 0) {
      // Polygons before any points are damage.
      if (t.points == 0) return false;
      char type[5];
      if (!ReadLwoId4(chunk, type)) return false;
      // Chunks of any other polygon type are skipped whole; the file cursor is already past them.
      if (std::strcmp(type, "FACE") != 0 && std::strcmp(type, "PTCH") != 0) continue;
      int64_t remaining = int64_t(chunk.Left());
      while (chunk.Left() > 0) {
        uint16_t head;
        if (!ReadBigEndian(chunk, &head)) break;
        // The low 10 bits are the corner count, at most 1023, which fits the 1024-entry buffer;
        // the top 6 bits are ignored.
        const int n = head & 0x03FF;
        int k = 0;
        for (; k < n && ReadLwoVx(chunk, &polygon[k], &remaining); ++k) {
        }
        // A cut-off record ends this chunk without failing the file; the records before it stay.
        if (k < n) break;  // the record runs past the chunk
        ++t.records;
        // Fanned, each triangle reversed; one that reaches past the points
        // is dropped.
        for (k = 2; k < n; ++k) {
          // Fanned around the first corner: corners 0, 1, 2, 3 with offset 10 give (12, 11, 10)
          // and (13, 12, 10). A record of fewer than three corners counts as a record but gives no
          // triangle.
          const int64_t a = polygon[0] + layer_offset, b = polygon[k - 1] + layer_offset,
                        c = polygon[k] + layer_offset;
          // An index past the latest chunk's points reaches t.points or beyond.
          if (a >= t.points || b >= t.points || c >= t.points) continue;
          if (triangles_out) triangles_out[t.triangles] = Triangle(int32_t(c), int32_t(b), int32_t(a));
          // Both walks apply the same rules, so the fill walk writes exactly as many triangles as
          // the arrays were sized for.
          if (++t.triangles > INT32_MAX) return false;
        }
      }
    }
  }
  *totals = t;
  return true;
}

}  // namespace

bool ReadLwo(const std::string& path) {
  FileInput in;
  if (!in.Open(path)) return Refuse(kLwoOpenErrorText);
  const size_t size = size_t(in.Size());
  // The whole file is read into memory; at least one byte is allocated, so an empty file still has
  // a buffer.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size > 0 ? size : 1]);
  if (in.Read(bytes.get(), size) != size) return Refuse(kLwoOpenErrorText);
  in.Close();
  const unsigned char* end = bytes.get() + size;
  LwoCursor file{bytes.get(), end};
  char id[5];
  uint32_t form_size = 0;
  if (!ReadLwoId4(file, id) || std::strcmp(id, "FORM") != 0 || !ReadBigEndian32(file, &form_size) ||
      !ReadLwoId4(file, id) || std::strcmp(id, "LWO2") != 0)
    return Refuse(kFileDataErrorText);
  // The FORM size counts from after its 8-byte header, so the form ends 8 + form_size bytes in,
  // capped at the file's size.
  const unsigned char* form_end = bytes.get() + std::min<uint64_t>(8 + uint64_t(form_size), size);
  LwoTotals totals;
  if (!WalkLwo(file.p, form_end, end, nullptr, nullptr, &totals)) return Refuse(kFileDataErrorText);
  std::printf("asdfvsdgvbbbbbbbbbbbbbbb  =   %lld\n", static_cast<long long>(totals.records));
  std::fflush(stdout);
  // At least two points and one kept triangle are needed; points alone are refused.
  if (totals.points < 2 || totals.triangles < 1) return Refuse(kFileDataErrorText);
  // Only now, with the file checked, is the current model reset.
  ResetSystem(true);
  const int32_t nv = int32_t(totals.points), nt = int32_t(totals.triangles);
  Vec3f* positions = ModelAllocateZeroed<Vec3f>(nv);
  if (!positions) ExitOutOfMemory(0);
  Triangle* faces = ModelAllocateZeroed<Triangle>(nt);
  if (!faces) ExitOutOfMemory(1);
  // Same bytes and same rules as the checking walk, so its result needs no check.
  WalkLwo(file.p, form_end, end, positions, faces, &totals);
  InstallImportedMesh(positions, nv, faces, nt, nullptr);
  RefreshImportedMesh();
  return true;
}

bool WriteLwo(const std::string& path) {
  if (!MeshRecord.Positions || !MeshRecord.Triangles || MeshRecord.TriangleCount <= 0) return false;
  // 16777215 is the largest 24-bit value, the most a 4-byte point index carries.
  if (MeshRecord.VertexCount > 16777215) {
    platform::ShowError("Error", kLwoTooLargeText);
    return false;
  }
  const int64_t V = MeshRecord.VertexCount, T = MeshRecord.TriangleCount;
  // P is the POLS length: 4 for the FACE type, 2 per triangle for its corner count, and 2 or 4 per
  // index as WriteLwoVx chooses; one triangle on vertices 0, 1, 2 gives 4 + 2 + 6 = 12.
  int64_t P = 4 + 2 * T;
  for (int64_t i = 0; i < T; ++i)
    for (int k = 0; k < 3; ++k) P += uint32_t(MeshRecord.Triangles[i][k]) < 0xFF00 ? 2 : 4;
  // 76 is the fixed framing: the LWO2 id (4), five chunk headers of 8 bytes (40), the TAGS body
  // (8) and the LAYR body (24); 30 is the TEXT body and 12 * V the points.
  const int64_t form = 76 + 30 + 12 * V + P;
  // The form and chunk sizes are 32-bit.
  if (form > int64_t(UINT32_MAX)) {
    platform::ShowError("Error", kLwoTooLargeText);
    return false;
  }
  FileOutput f;
  if (!f.Create(path)) {
    platform::ShowError("Error", kLwoWriteErrorText);
    return false;
  }
  WriteLwoId4(f, "FORM");
  WriteLwoU4(f, uint32_t(form));
  WriteLwoId4(f, "LWO2");
  WriteLwoId4(f, "TEXT");
  // The comment's 28 bytes and the two zero bytes below fill these 30.
  WriteLwoU4(f, 30);
  f.Bytes(kLwoComment, std::strlen(kLwoComment));
  f.Char('\0').Char('\0');
  WriteLwoId4(f, "TAGS");
  WriteLwoU4(f, 8);
  f.Bytes("Default", 8);
  WriteLwoId4(f, "LAYR");
  // Layer number (2), flags (2), pivot (12), and "Layer 1" with its zero (8).
  WriteLwoU4(f, 24);
  WriteLwoU2(f, 0);
  WriteLwoU2(f, 0);
  WriteLwoVec12(f, 0.0f, 0.0f, 0.0f);
  f.Bytes("Layer 1", 8);
  WriteLwoId4(f, "PNTS");
  WriteLwoU4(f, uint32_t(12 * V));
  for (int64_t i = 0; i < V; ++i) {
    const Vec3f& p = MeshRecord.Positions[i];
    WriteLwoVec12(f, p.x, p.y, p.z);
  }
  WriteLwoId4(f, "POLS");
  WriteLwoU4(f, uint32_t(P));
  WriteLwoId4(f, "FACE");
  for (int64_t i = 0; i < T; ++i) {
    const Triangle& t = MeshRecord.Triangles[i];
    WriteLwoU2(f, 3);
    // Corners in reverse order; ReadLwo reverses each fanned triangle again, so (0, 1, 2) is
    // written 2, 1, 0 and reads back as (0, 1, 2).
    WriteLwoVx(f, uint32_t(t[2]));
    WriteLwoVx(f, uint32_t(t[1]));
    WriteLwoVx(f, uint32_t(t[0]));
  }
  return f.Finish();
}

void RegisterLwoReaderAndWriter() {
  // The dispatchers take an int: 1 for success, 0 for failure.
  SetImportReader(kReaderLwo, [](const std::string& p) { return ReadLwo(p) ? 1 : 0; });
  SetExportWriter("WriteLwo", [](const std::string& p) { return WriteLwo(p) ? 1 : 0; });
}
