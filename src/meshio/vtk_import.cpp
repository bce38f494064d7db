#include "meshio/vtk_import.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCommand.h>
#include <vtkContourFilter.h>
#include <vtkDICOMImageReader.h>
#include <vtkDataObject.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataReader.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meshio/file_input.h"
#include "meshio/import_dispatch.h"
#include "meshio/import_support.h"
#include "meshio/library_reader.h"
#include "meshio/state.h"
#include "meshio/text_scan.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "model/vertex_attributes.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/text_helpers.h"

namespace {

constexpr float kDefaultThreshold = 128.0f;

template <class Array>
bool IdsBelow(Array* connectivity, vtkIdType point_count) {
  const auto* ids = connectivity->GetPointer(0);
  const vtkIdType n = connectivity->GetNumberOfValues();
  bool valid = true;
  for (vtkIdType i = 0; i < n; ++i)
    valid &= static_cast<uint64_t>(ids[i]) < static_cast<uint64_t>(point_count);
  return valid;
}

// Every id of every cell within the points.
bool CellIdsValid(vtkCellArray* cells, vtkIdType point_count) {
  if (!cells) return true;
  return cells->IsStorage64Bit() ? IdsBelow(cells->GetConnectivityArray64(), point_count)
                                 : IdsBelow(cells->GetConnectivityArray32(), point_count);
}

// Every point within the model's coordinate range: the library reads any
// number, and doubles beyond the float range become infinite positions.
bool PointsInRange(vtkPolyData* poly) {
  vtkPoints* points = poly->GetPoints();
  if (!points) return true;
  const vtkIdType n = points->GetNumberOfPoints();
  auto all = [](const auto* v, vtkIdType count) {
    bool in_range = true;
    for (vtkIdType i = 0; i < count; ++i) in_range &= CoordinateInRange(v[i]);
    return in_range;
  };
  vtkDataArray* data = points->GetData();
  if (auto* f = vtkFloatArray::SafeDownCast(data)) return all(f->GetPointer(0), 3 * n);
  if (auto* d = vtkDoubleArray::SafeDownCast(data)) return all(d->GetPointer(0), 3 * n);
  for (vtkIdType i = 0; i < n; ++i) {
    double p[3];
    points->GetPoint(i, p);
    if (!all(p, 3)) return false;
  }
  return true;
}

// The library's progress of a filter on the progress bar.
void ShowFilterProgress(vtkObject*, unsigned long, void*, void* call_data) {
  const double fraction = call_data ? *static_cast<double*>(call_data) : 0.0;
  ProgressUpdate(int(fraction * 100.0), 100.0f);
}

void ObserveProgress(vtkAlgorithm* algorithm, vtkCallbackCommand* command) {
  algorithm->AddObserver(vtkCommand::ProgressEvent, command);
}

// The common fill of both importers: the poly data (three-point polygons
// only) becomes the model, centred on its barycentre.
bool FillModel(vtkPolyData* poly) {
  const vtkIdType n = poly->GetNumberOfPoints(), m = poly->GetNumberOfPolys();
  if (n > INT32_MAX || m > INT32_MAX) return false;
  const bool coloured = HasColorArray(poly) != 0;
  ResetColors();
  ResetSystem(true);
  MeshRecord.VertexCount = int32_t(n);
  MeshRecord.TriangleCount = int32_t(m);
  AllocateMeshArrays();
  if (coloured) AllocateVertexColors();
  const int32_t written =
      MeshFromPolyData(poly, coloured ? MeshRecord.Colors : nullptr, MeshRecord.Positions,
                       MeshRecord.Triangles);
  // Cells were checked and triangulated before, so every polygon was copied;
  // a library failure leaves fewer, and those slots are not kept.
  if (written >= 0 && written < MeshRecord.TriangleCount) {
    MeshRecord.TriangleCount = written;
    MeshRecord.BaseTriangleCount = written;
  }
  RefreshImportedMesh();
  if (coloured) ShowImportedColors();
  SetupViewAfterImport(true);
  return true;
}

bool Refuse(const char* text) {
  platform::ShowError("Error", text);
  ProgressEnd();
  return false;
}

// Polygons and strips split into triangles; vertices and lines left out.
vtkSmartPointer<vtkPolyData> Triangulated(vtkPolyData* input, vtkCallbackCommand* progress) {
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(input);
  triangles->PassVertsOff();
  triangles->PassLinesOff();
  if (progress) ObserveProgress(triangles, progress);
  triangles->Update();
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->ShallowCopy(triangles->GetOutput());
  // A file of points only keeps them: the filter leaves the points alone.
  if (result->GetNumberOfPoints() == 0 && input->GetNumberOfPoints() > 0)
    result->SetPoints(input->GetPoints());
  return result;
}

// Calls visit(path, size) for every DICOM file of the folder (the "DICM"
// mark after the preamble) until it returns false; false then.
template <class Visit>
bool ForEachDicomFile(const std::string& folder, Visit visit) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string file = folder + entry->d_name;
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char mark[4] = {};
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      const bool marked = std::fseek(f, 128, SEEK_SET) == 0 && std::fread(mark, 1, 4, f) == 4;
      std::fclose(f);
      if (marked && std::memcmp(mark, "DICM", 4) == 0 && !visit(file, int64_t(st.st_size))) {
        ok = false;
        break;
      }
    }
  }
  closedir(dir);
  return ok;
}

// The elements whose values the library's header reader turns into numbers
// or compares as text without looking at their length: an empty one hands
// it a null value (a crash). Transfer syntax, slice thickness, photometric
// interpretation, rows, columns, bits allocated, pixel representation,
// rescale intercept and slope.
constexpr uint32_t kDicomValuesRead[] = {0x00020010, 0x00180050, 0x00280004, 0x00280010,
                                         0x00280011, 0x00280100, 0x00280103, 0x00281052,
                                         0x00281053};

// What the walk of a DICOM file found.
struct DicomWalk {
  // Every element of kDicomValuesRead that the file holds has a value, and
  // every value lies within the file (the parser allocates what an element
  // claims, up to 2 GB, before it reads).
  bool values_present = true;
  // The pixel element's length as the parser reads it (0 when it reads no
  // value); -1 when the file holds no pixel element.
  int64_t pixel_length = -1;
};

// The file's elements walked as the library's parser reads them (little
// endian; a known value representation gives an explicit length, two bytes
// or, after OB, OW, OF, SQ, UN and UT, four; anything else is an implicit
// four-byte length), up to the pixels, which come last.
DicomWalk WalkDicomFile(const std::string& path, int64_t size) {
  DicomWalk walk;
  FileInput in;
  if (!in.Open(path) || !in.Skip(132)) return walk;
  static constexpr char kShort[][3] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS",
                                       "LO", "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL",
                                       "US"};
  static constexpr char kLong[][3] = {"OB", "OW", "OF", "SQ", "UN", "UT"};
  auto is_one_of = [](const unsigned char* vr, const auto& list) {
    for (const char* name : list)
      if (vr[0] == name[0] && vr[1] == name[1]) return true;
    return false;
  };
  while (in.Position() + 8 <= size && in.Ensure(8)) {
    const unsigned char* h = in.Data();
    const uint32_t tag = uint32_t(h[0] | h[1] << 8) << 16 | uint32_t(h[2] | h[3] << 8);
    int64_t length, header = 8;
    if (is_one_of(h + 4, kShort)) {
      length = h[6] | h[7] << 8;
    } else if (is_one_of(h + 4, kLong)) {
      if (!in.Ensure(12)) return walk;
      h = in.Data();
      length = int64_t(h[8]) | int64_t(h[9]) << 8 | int64_t(h[10]) << 16 | int64_t(h[11]) << 24;
      header = 12;
    } else {
      length = int64_t(h[4]) | int64_t(h[5]) << 8 | int64_t(h[6]) << 16 | int64_t(h[7]) << 24;
    }
    // The parser keeps lengths as signed numbers: for one of 0 or below (an
    // implicit length from 2^31 on, an undefined length) it reads no value
    // and skips nothing, reading the next element right after the header.
    if (int32_t(uint32_t(length)) <= 0) {
      for (const uint32_t read : kDicomValuesRead)
        if (tag == read) walk.values_present = false;
      if (!walk.values_present) return walk;
      length = 0;
    }
    if (in.Position() + header + length > size) {
      walk.values_present = false;
      return walk;
    }
    if (tag == 0x7fe00010) {
      walk.pixel_length = length;
      return walk;
    }
    if (!in.Skip(header + length)) return walk;
  }
  return walk;
}

// Every DICOM file of the folder holds one slice's pixels in its pixel
// element: the library's reader copies a slice's worth from each file's
// element, whatever its length (a file long enough with a short element read
// past the element's buffer). A file without pixels the reader reports
// itself.
bool DicomFilesHoldTheirPixels(const std::string& folder, vtkDICOMImageReader* reader) {
  const int64_t slice = int64_t(std::max(reader->GetWidth(), 0)) * std::max(reader->GetHeight(), 0) *
                        ((std::max(reader->GetBitsAllocated(), 0) + 7) / 8) *
                        std::max(reader->GetNumberOfComponents(), 1);
  return ForEachDicomFile(folder, [&](const std::string& path, int64_t size) {
    const int64_t pixels = WalkDicomFile(path, size).pixel_length;
    return size >= slice && (pixels <= 0 || pixels >= slice);
  });
}

vtkSmartPointer<vtkCallbackCommand> ProgressCommand() {
  auto command = vtkSmartPointer<vtkCallbackCommand>::New();
  command->SetCallback(ShowFilterProgress);
  return command;
}

// The lines after the geometry (the point and cell attributes): counts
// within the file, and each field array named on the line after its "FIELD
// name n" line ("name components tuples type"). The library's field reader
// gives up on anything else and the poly-data reader then releases a null
// field (a crash), so such a file is refused here.
bool AttributeLinesFit(FileInput& in) {
  const char *b, *e;
  bool expect_array = false;
  while (in.ReadLine(&b, &e)) {
    const char* first = text_scan::SkipSpace(b, e);
    if (expect_array) {
      if (first == e) continue;
      const char* p = first;
      const char *wb, *we;
      int words = 0;
      int32_t value = 0;
      bool counts = true;
      while (text_scan::NextWord(&p, e, &wb, &we)) {
        ++words;
        if ((words == 2 || words == 3) && (!text_scan::IntWord(wb, we, &value) || value < 0))
          counts = false;
      }
      if (words != 4 || !counts) return false;
      expect_array = false;
      continue;
    }
    // Most lines are numbers: only a line that starts with a letter can hold
    // a keyword.
    if (first == e || !std::isalpha(static_cast<unsigned char>(*first))) continue;
    if (e - first >= 5 && strncasecmp(first, "field", 5) == 0) {
      const char* p = first;
      const char *wb, *we;
      int words = 0;
      int32_t arrays = -1;
      while (text_scan::NextWord(&p, e, &wb, &we))
        if (++words == 3 && !text_scan::IntWord(wb, we, &arrays)) arrays = -1;
      if (words != 3 || arrays < 0 || arrays > in.Size()) return false;
      expect_array = arrays > 0;
      continue;
    }
    for (const char* keyword : {"POINTS", "POLYGONS", "VERTICES", "LINES", "TRIANGLE_STRIPS",
                                "POINT_DATA", "CELL_DATA", "SCALARS", "FIELD", "OFFSETS",
                                "CONNECTIVITY"}) {
      const char* p = first;
      const size_t n = std::strlen(keyword);
      if (size_t(e - p) <= n || std::memcmp(p, keyword, n) != 0 ||
          !FileInput::IsSpace(static_cast<unsigned char>(p[n])))
        continue;
      p += n;
      const char *wb, *we;
      while (text_scan::NextWord(&p, e, &wb, &we)) {
        int64_t v = 0;
        if (decimal_text::ParseIntegerPrefix(wb, we, &v) == we && (v < 0 || v > in.Size()))
          return false;
      }
    }
  }
  return true;
}

// A value type of the library's array reader: its name, its bytes in a
// binary file (0: bits), and whether it holds integers.
struct VtkValueType {
  const char* name;
  int bytes;
  bool integer, is_signed;
};

constexpr VtkValueType kVtkValueTypes[] = {
    {"bit", 0, true, false},           {"char", 1, true, true},
    {"signed_char", 1, true, true},    {"unsigned_char", 1, true, false},
    {"short", 2, true, true},          {"unsigned_short", 2, true, false},
    {"vtkidtype", 4, true, true},      {"int", 4, true, true},
    {"unsigned_int", 4, true, false},  {"long", 8, true, true},
    {"unsigned_long", 8, true, false}, {"vtktypeint64", 8, true, true},
    {"vtktypeuint64", 8, true, false}, {"float", 4, false, true},
    {"double", 8, false, true},
};

// What the walk keeps of the geometry while it can stand in for the
// library's reading: the points as the library's reader and the model's
// bridge turn them into floats (the numbers rounded as the library's stream
// rounds them), and the triangles the triangle filter makes of the polygons
// (three corners each, kept as they are) and of the strips, the polygons'
// first. The arrays are model allocations, handed on when the walk ends.
struct WalkGeometry {
  bool keep = true;
  bool points_in_range = true;
  bool points_read = false, polygons_read = false, strips_read = false;
  int64_t point_count = 0, polygon_count = 0;
  Vec3f* positions = nullptr;
  Triangle* polygons = nullptr;
  std::vector<Triangle> strips;

  WalkGeometry() = default;
  WalkGeometry(const WalkGeometry&) = delete;
  WalkGeometry& operator=(const WalkGeometry&) = delete;
  ~WalkGeometry() { Release(); }
  void Release() {
    ModelFree(positions);
    ModelFree(polygons);
    std::vector<Triangle>().swap(strips);
  }
  // The file holds something this walk does not read as the library does
  // (attributes, polygons of other sizes, sections given twice, ...): the
  // library reads it.
  void Drop() {
    keep = false;
    Release();
  }
};

// The triangles the triangle filter makes of a strip: each three points in
// a row, every second one turned so that all face the same way.
void AppendStripTriangles(const int64_t* ids, int64_t count, std::vector<Triangle>* out) {
  for (int64_t i = 0; i + 2 < count; ++i) {
    const int32_t a = int32_t(ids[i]), b = int32_t(ids[i + 1]), c = int32_t(ids[i + 2]);
    out->push_back(i % 2 ? Triangle(b, a, c) : Triangle(a, b, c));
  }
}

// The library's poly-data reader on the geometry of a legacy file (the
// part from "DATASET POLYDATA" up to the first "POINT_DATA" or "CELL_DATA"),
// walked word by word as it reads it. Its cell reader trusts what it reads:
// a cell count past the cell list, a word that is not a number, or offsets
// that run backwards or past the connectivity make it read outside its
// arrays (a crash no error reaches). So every cell section is checked here,
// in ASCII and binary files: counts within the file, numbers only, each
// legacy cell within the list, offsets rising within the connectivity, and
// every point id within the points read before. A field the poly-data
// reader could not read ends the same way (it releases a null field).
class LegacyVtkWalk {
 public:
  // With `geometry` the walk also keeps what it read there (see
  // WalkGeometry).
  LegacyVtkWalk(FileInput& in, int major, WalkGeometry* geometry = nullptr)
      : in_(in), cells_with_offsets_(major >= 5), geometry_(geometry) {}

  // After Geometry: every cell the library reads had its point ids checked.
  bool IdsChecked() const { return ids_checked_; }

  // False when the library would read outside its arrays. Stops where the
  // library leaves the geometry (the attributes, a word it does not know)
  // or where this walk cannot follow it (variant fields), the input at that
  // place.
  bool Geometry() {
    const bool read = GeometryWords();
    // The geometry is the walk's own only when the walk read it to the end
    // of the file.
    const char *b, *e;
    if (read && geometry_ && (!at_end_ || in_.PeekToken(&b, &e))) geometry_->Drop();
    return read;
  }

 private:
  enum Outcome { kRead, kBroken, kStop };
  enum CellKind { kVertices, kLines, kPolygons, kStrips };

  bool Keep() const { return geometry_ && geometry_->keep; }
  void Drop() {
    if (geometry_) geometry_->Drop();
  }

  bool GeometryWords() {
    const char *b, *e;
    if (!Word(&b, &e)) return true;
    if (Is(b, e, "binary")) binary_ = true;
    else if (!Is(b, e, "ascii")) return true;
    if (!Word(&b, &e) || !Is(b, e, "dataset")) return true;
    if (!Word(&b, &e) || !Is(b, e, "polydata")) return true;
    while (Word(&b, &e)) {
      if (Is(b, e, "field")) {
        const Outcome field = Field();
        if (field == kStop) ids_checked_ = false;  // the library reads on
        if (field != kRead) return field == kStop;
      } else if (Is(b, e, "points")) {
        if (!Points()) return false;
      } else if (Is(b, e, "vertices") || Is(b, e, "lines") || Is(b, e, "polygons") ||
                 Is(b, e, "triangle_strips")) {
        const CellKind kind = Is(b, e, "vertices")   ? kVertices
                              : Is(b, e, "lines")    ? kLines
                              : Is(b, e, "polygons") ? kPolygons
                                                     : kStrips;
        if (!(cells_with_offsets_ ? CellsWithOffsets(kind) : LegacyCells(kind))) return false;
      } else if (Is(b, e, "cell_data") || Is(b, e, "point_data")) {
        int64_t count;
        return Count(&count);
      } else {
        return true;  // the library stops at an unknown word
      }
    }
    at_end_ = true;
    return true;
  }

  // The next word; the library reads at most 255 characters as one.
  bool Word(const char** b, const char** e) {
    if (!in_.PeekToken(b, e) || *e - *b > 255) return false;
    in_.Advance(size_t(*e - *b));
    return true;
  }

  // The library compares the lower-case word's start with its keywords.
  static bool Is(const char* b, const char* e, const char* keyword) {
    const size_t n = std::strlen(keyword);
    return size_t(e - b) >= n && strncasecmp(b, keyword, n) == 0;
  }

  static bool IsExactly(const char* b, const char* e, const char* word) {
    return size_t(e - b) == std::strlen(word) && strncasecmp(b, word, size_t(e - b)) == 0;
  }

  // A count: a whole decimal word from 0 to the file's size.
  bool Count(int64_t* value) {
    const char *b, *e;
    *value = 0;
    return Word(&b, &e) && decimal_text::ParseIntegerPrefix(b, e, value) == e && *value >= 0 &&
           *value <= in_.Size();
  }

  // The value type named by the next word; null when the library reads no
  // numbers of that name; then *strings tells the string types from an
  // unknown name.
  const VtkValueType* Type(bool* strings) {
    const char *b, *e;
    *strings = false;
    if (!Word(&b, &e)) return nullptr;
    for (const VtkValueType& type : kVtkValueTypes)
      if (IsExactly(b, e, type.name)) return &type;
    *strings = IsExactly(b, e, "string") || IsExactly(b, e, "utf8_string");
    return nullptr;
  }

  // A word that the library's stream reads as one number of the type: an
  // optional sign, digits with at most one point, an optional exponent (no
  // "nan" or "inf"), within the float range for 4-byte values. Only words
  // that might leave the range are converted.
  static bool IsNumberWord(const char* b, const char* e, bool single) {
    const char* p = b;
    if (p < e && (*p == '-' || *p == '+')) ++p;
    int digits = 0;
    while (p < e && decimal_text::IsDigit(*p)) ++p, ++digits;
    if (p < e && *p == '.') {
      ++p;
      while (p < e && decimal_text::IsDigit(*p)) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (p == e && digits < 38) return true;
    double d;
    return decimal_text::ParseDecimalWord(b, e, &d) && std::isfinite(d) &&
           (!single || std::fabs(d) <= double(std::numeric_limits<float>::max()));
  }

  // The next `count` words of an ASCII file, each handed to `word`, which
  // may refuse it; false when the file ends first.
  template <class Word>
  bool Words(int64_t count, Word word) {
    // The words wholly within the buffer straight from it (this pass is over
    // most of the file); the one at its end through PeekToken, which reads
    // on.
    for (int64_t i = 0; i < count;) {
      const char* const start = reinterpret_cast<const char*>(in_.Data());
      const char* const end = start + in_.Available();
      const char* q = start;
      for (; i < count; ++i) {
        while (q < end && FileInput::IsSpace(static_cast<unsigned char>(*q))) ++q;
        const char* b = q;
        while (q < end && !FileInput::IsSpace(static_cast<unsigned char>(*q))) ++q;
        if (q == end) {
          q = b;
          break;
        }
        if (!word(b, q)) return false;
      }
      in_.Advance(size_t(q - start));
      if (i == count) break;
      const char *b, *e;
      if (!in_.PeekToken(&b, &e) || !word(b, e)) return false;
      in_.Advance(size_t(e - b));
      ++i;
    }
    return true;
  }

  // `count` values of the type, each handed to `take` as an integer (ASCII
  // words must be whole integers or, for a floating type, whole numbers;
  // binary values are big-endian). False when the file ends first or a word
  // is not a number; `take` may refuse a value too.
  template <class Take>
  bool Values(const VtkValueType& type, int64_t count, Take take) {
    if (count == 0) return true;
    if (!binary_) {
      return Words(count, [&](const char* b, const char* e) {
        int64_t v = 0;
        if (type.integer ? decimal_text::ParseIntegerPrefix(b, e, &v) != e
                         : !IsNumberWord(b, e, type.bytes == 4))
          return false;
        return take(v);
      });
    }
    // The library reads the rest of the header line, then the bytes.
    in_.SkipLine(256);
    if (type.bytes == 0) return in_.Skip((count + 7) / 8);
    const int64_t bytes = count * type.bytes;
    if (bytes > in_.Size() - in_.Position()) return false;
    if (!type.integer) return in_.Skip(bytes);
    const size_t chunk = size_t(type.bytes) * 8192;
    for (int64_t done = 0; done < bytes;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(chunk), bytes - done));
      if (!in_.Ensure(n)) return false;
      const unsigned char* p = in_.Data();
      for (size_t k = 0; k < n; k += size_t(type.bytes)) {
        uint64_t u = 0;
        for (int j = 0; j < type.bytes; ++j) u = (u << 8) | p[k + size_t(j)];
        int64_t v;
        if (type.is_signed && type.bytes < 8 && (u >> (type.bytes * 8 - 1)) != 0)
          v = int64_t(u) - (int64_t(1) << (type.bytes * 8));
        else
          v = int64_t(u);  // 64-bit values above the int64 range come out negative
        if (!take(v)) return false;
      }
      in_.Advance(n);
      done += int64_t(n);
    }
    return true;
  }

  // The next line starts with the word (compared as the library does, on
  // the lower-case line's first characters).
  bool LineStartsWith(const char* word) {
    const size_t n = std::strlen(word);
    return in_.Ensure(n) && strncasecmp(reinterpret_cast<const char*>(in_.Data()), word, n) == 0;
  }

  // After an array the library reads the rest of its last line, then looks
  // at the next line (not the next word) for "METADATA"; the block then
  // runs to a line with nothing before its line feed (a carriage return is
  // something) or one starting with a zero byte. Within it a
  // "COMPONENT_NAMES" line is followed by one line per component, and an
  // "INFORMATION n" line by a "NAME" and a "DATA" line per key, read
  // whatever they hold; the line that ends the block is read too. False
  // when the block is one the library could read differently (keys it would
  // look for past the block's end). ASCII strings end with their line read.
  bool Metadata(int64_t components, bool line_read = false) {
    // Anything after the values on their last line (binary values ran into
    // a keyword) the library may take for that line's end or for the next
    // section: refused, as the two readings part.
    const char *b, *e;
    if (!line_read && in_.ReadLine(&b, &e) && text_scan::SkipSpace(b, e) != e) return false;
    if (!LineStartsWith("metadata")) return true;
    in_.SkipLine();
    while (in_.Ensure(1) && in_.Data()[0] != '\n' && in_.Data()[0] != '\0') {
      if (LineStartsWith("component_names")) {
        // Its line, then the names.
        for (int64_t i = 0; i <= components && in_.SkipLine(); ++i) continue;
        continue;
      }
      if (!LineStartsWith("information")) {
        in_.SkipLine();
        continue;
      }
      in_.ReadLine(&b, &e);
      int keys = 0;
      if (std::sscanf(std::string(b, e).c_str(), "%*s %d", &keys) != 1) continue;
      for (int k = 0; k < keys; ++k) {
        for (const char* line : {"NAME ", "DATA "})
          if (!LineStartsWith(line) || !in_.SkipLine()) return false;
      }
    }
    in_.SkipLine();  // the line that ends the block
    return true;
  }

  // `count` strings after the header line: a line each in an ASCII file; in
  // a binary one each after its length, whose first byte's two high bits
  // tell its size (11: the 6 bits left, 10: 14 bits, 01: 30 bits, 00: 62).
  bool Strings(int64_t count) {
    if (count == 0) return true;
    in_.SkipLine(256);
    for (int64_t i = 0; i < count; ++i) {
      if (!binary_) {
        if (!in_.SkipLine()) return false;
        continue;
      }
      if (!in_.Ensure(1)) return false;
      const int size_bytes = 1 << (3 - (in_.Data()[0] >> 6));
      if (!in_.Ensure(size_t(size_bytes))) return false;
      uint64_t length = in_.Data()[0] & 0x3fu;
      for (int j = 1; j < size_bytes; ++j) length = (length << 8) | in_.Data()[j];
      in_.Advance(size_t(size_bytes));
      if (length > uint64_t(in_.Size() - in_.Position()) || !in_.Skip(int64_t(length)))
        return false;
    }
    return true;
  }

  // "POINTS n type" and 3n values.
  bool Points() {
    int64_t n;
    bool strings;
    if (!Count(&n)) return false;
    const VtkValueType* type = Type(&strings);
    if (!type) return false;
    // Points of single or double precision, given once, the walk keeps.
    if (Keep() && (type->integer || geometry_->points_read || n > INT32_MAX)) Drop();
    // Every word a number: where one is not, the library's reading of the
    // points fails and its next reads fail on a stream in error.
    if (!(Keep() ? KeepPoints(*type, n) : Values(*type, 3 * n, [](int64_t) { return true; })))
      return false;
    if (points_ >= 0) ids_checked_ = false;  // cells read before had other points
    points_ = n;
    return Metadata(3);
  }

  // The points' values read (as Values checks them) into the model's
  // positions: ASCII words rounded as the library's stream rounds them
  // (correctly), binary values as they are; double values become floats as
  // the model's bridge turns them. Points beyond the model's coordinate range
  // are noted.
  bool KeepPoints(const VtkValueType& type, int64_t n) {
    const bool single = type.bytes == 4;
    // A count the rest of the file cannot hold (in ASCII two bytes a value,
    // a digit and a blank) fails the walk: no room is asked for it.
    const int64_t left = in_.Size() - in_.Position();
    if (3 * n > (binary_ ? left / type.bytes : left / 2 + 1)) {
      Drop();
      return Values(type, 3 * n, [](int64_t) { return true; });
    }
    geometry_->points_read = true;
    geometry_->point_count = n;
    geometry_->positions = ModelAllocateUninitialized<Vec3f>(n);
    CheckAllocationOrExit0(geometry_->positions);
    Vec3f* point = geometry_->positions;
    int axis = 0;
    bool in_range = true;
    auto put = [&](float v) {
      if (axis == 0) {
        point->x = v;
      } else if (axis == 1) {
        point->y = v;
      } else {
        point->z = v;
        ++point;
        axis = -1;
      }
      ++axis;
    };
    auto put_double = [&](double d) {
      const bool in = CoordinateInRange(d);
      in_range &= in;
      put(in ? float(d) : 0.0f);
    };
    bool read = true;
    if (!binary_) {
      read = Words(3 * n, [&](const char* b, const char* e) {
        if (!single) {
          double d;
          if (!decimal_text::ParseDecimalWord(b, e, &d) || !std::isfinite(d)) return false;
          put_double(d);
          return true;
        }
        float f;
        if (!decimal_text::ParseDecimalWord(b, e, &f) || !std::isfinite(f)) return false;
        // The largest float may stand for a number past it, which the
        // library's stream refuses.
        if (std::fabs(f) == std::numeric_limits<float>::max() && !IsNumberWord(b, e, true))
          return false;
        in_range &= CoordinateInRange(f);
        put(f);
        return true;
      });
    } else {
      // The library reads the rest of the header line, then the big-endian
      // values.
      in_.SkipLine(256);
      const size_t size = size_t(type.bytes);
      const int64_t bytes = 3 * n * type.bytes;
      if (bytes > in_.Size() - in_.Position()) return false;
      const size_t chunk = size * 3 * 4096;
      for (int64_t done = 0; done < bytes && read;) {
        const size_t m = size_t(std::min<int64_t>(int64_t(chunk), bytes - done));
        if (!in_.Ensure(m)) {
          read = false;
          break;
        }
        const unsigned char* q = in_.Data();
        for (size_t k = 0; k < m; k += size) {
          uint64_t u = 0;
          for (size_t j = 0; j < size; ++j) u = (u << 8) | q[k + j];
          if (single) {
            const uint32_t w = uint32_t(u);
            float f;
            std::memcpy(&f, &w, sizeof f);
            in_range &= CoordinateInRange(f);
            put(f);
          } else {
            double d;
            std::memcpy(&d, &u, sizeof d);
            put_double(d);
          }
        }
        in_.Advance(m);
        done += int64_t(m);
      }
    }
    geometry_->points_in_range = in_range;
    return read;
  }

  bool PointId(int64_t id) const { return id >= 0 && (points_ < 0 || id < points_); }

  // A cell section: cells before the points have their ids left to be
  // checked after the library read them, and the walk keeps no geometry of
  // theirs; nor of a polygon or strip section given again (the library
  // keeps the last).
  void NoteCellSection(CellKind kind) {
    if (points_ < 0) {
      ids_checked_ = false;
      Drop();
    }
    if (!Keep() || (kind != kPolygons && kind != kStrips)) return;
    bool& read = kind == kPolygons ? geometry_->polygons_read : geometry_->strips_read;
    if (read) Drop();
    read = true;
  }

  // Room for the section's polygons when they may be triangles only (the
  // rest of the file can hold `cells` of `bytes_each` at least): the walk
  // writes them there; otherwise the library reads them.
  Triangle* PolygonRoom(int64_t cells, int64_t bytes_each) {
    if (cells > (in_.Size() - in_.Position()) / bytes_each + 1) {
      Drop();
      return nullptr;
    }
    geometry_->polygon_count = cells;
    geometry_->polygons = ModelAllocateUninitialized<Triangle>(cells);
    CheckAllocationOrExit1(geometry_->polygons);
    return geometry_->polygons;
  }

  // "VERTICES n size" and size integers: each cell its corner count and
  // that many point ids, the last cell ending at the list's end.
  bool LegacyCells(CellKind kind) {
    int64_t cells, size;
    if (!Count(&cells) || !Count(&size) || size > INT32_MAX) return false;
    NoteCellSection(kind);
    // Triangles only take four numbers a cell (in ASCII eight bytes at
    // least, sixteen in binary).
    Triangle* polygons = nullptr;
    if (Keep() && kind == kPolygons) {
      if (size == 4 * cells)
        polygons = PolygonRoom(cells, binary_ ? 16 : 8);
      else
        Drop();
    }
    std::vector<Triangle>* strips = Keep() && kind == kStrips ? &geometry_->strips : nullptr;
    std::vector<int64_t> strip;
    int64_t corner[3];
    constexpr VtkValueType kInt = {"int", 4, true, true};
    int64_t corners_left = 0, found = 0, corners = 0;
    const bool read = Values(kInt, size, [&](int64_t v) {
      if (v < INT32_MIN || v > INT32_MAX) return false;
      if (corners_left == 0) {
        corners_left = v;
        corners = 0;
        if (++found > cells || v != 3) {
          if (polygons) Drop();
          polygons = nullptr;
        }
        if (strips) strip.clear();
        return v >= 0;
      }
      --corners_left;
      if (!PointId(v)) return false;
      if (polygons) {
        corner[corners++] = v;
        if (corners_left == 0)
          polygons[found - 1] =
              Triangle(int32_t(corner[0]), int32_t(corner[1]), int32_t(corner[2]));
      } else if (strips) {
        strip.push_back(v);
        if (corners_left == 0) AppendStripTriangles(strip.data(), int64_t(strip.size()), strips);
      }
      return true;
    });
    // A cell count other than the list's: the library's reading is its own.
    if (found != cells && (polygons || strips)) Drop();
    return read && corners_left == 0;
  }

  // "VERTICES offsets connectivity", then "OFFSETS type" and the offsets,
  // "CONNECTIVITY type" and the point ids (files of version 5 and later).
  bool CellsWithOffsets(CellKind kind) {
    int64_t offsets, connectivity;
    if (!Count(&offsets) || !Count(&connectivity)) return false;
    NoteCellSection(kind);
    if (offsets < 1) return true;  // the library reads nothing more
    const char *b, *e;
    bool strings;
    if (!Word(&b, &e) || !IsExactly(b, e, "offsets")) return false;
    const VtkValueType* type = Type(&strings);
    // Polygons the walk keeps are triangles: offsets 0, 3, 6, ... up to the
    // connectivity's end (in ASCII at least two bytes an offset and six the
    // ids of a cell, in binary a cell's four values); strips keep their
    // offsets from 0 to the connectivity's end.
    Triangle* polygons = nullptr;
    if (Keep() && kind == kPolygons && type) {
      if (connectivity == 3 * (offsets - 1) && type->bytes > 0)
        polygons = PolygonRoom(offsets - 1, binary_ ? 4 * type->bytes : 8);
      else
        Drop();
    }
    std::vector<int64_t> strip_offsets;
    const bool strips = Keep() && kind == kStrips;
    int64_t last = 0, index = 0;
    if (!type || !type->integer ||
        !Values(*type, offsets, [&](int64_t v) {
          const bool rising = v >= last && v <= connectivity;
          last = v;
          if (polygons && v != 3 * index++) {
            Drop();
            polygons = nullptr;
          }
          if (strips) strip_offsets.push_back(v);
          return rising;
        }))
      return false;
    if (strips && (strip_offsets.front() != 0 || strip_offsets.back() != connectivity)) Drop();
    if (!Metadata(1)) return false;
    if (!Word(&b, &e) || !IsExactly(b, e, "connectivity")) return false;
    type = Type(&strings);
    std::vector<int64_t> strip_ids;
    Triangle* triangle = polygons;
    int corner = 0;
    if (!type || !type->integer || !Values(*type, connectivity, [&](int64_t v) {
          if (!PointId(v)) return false;
          if (polygons && Keep()) {
            (*triangle)[corner] = int32_t(v);
            if (++corner == 3) {
              corner = 0;
              ++triangle;
            }
          } else if (strips && Keep()) {
            strip_ids.push_back(v);
          }
          return true;
        }))
      return false;
    if (strips && Keep())
      for (size_t c = 0; c + 1 < strip_offsets.size(); ++c)
        AppendStripTriangles(strip_ids.data() + strip_offsets[c],
                             strip_offsets[c + 1] - strip_offsets[c], &geometry_->strips);
    return Metadata(1);
  }

  // "FIELD name n" and n arrays ("name components tuples type" and the
  // values, or "NULL_ARRAY"), each of which the library must read.
  Outcome Field() {
    const char *b, *e;
    int64_t arrays;
    if (!Word(&b, &e) || !Count(&arrays)) return kBroken;
    for (int64_t i = 0; i < arrays; ++i) {
      if (!Word(&b, &e)) return kBroken;
      if (e - b == 10 && std::memcmp(b, "NULL_ARRAY", 10) == 0) continue;
      int64_t components, tuples;
      if (!Count(&components) || !Count(&tuples) || components > INT32_MAX ||
          tuples > INT32_MAX || components * tuples > in_.Size())
        return kBroken;
      bool strings;
      const char *tb, *te;
      if (in_.PeekToken(&tb, &te) && IsExactly(tb, te, "variant")) return kStop;
      const VtkValueType* type = Type(&strings);
      if (type ? !Values(*type, components * tuples, [](int64_t) { return true; })
               : !strings || !Strings(components * tuples))
        return kBroken;
      if (!Metadata(components, !type && !binary_)) return kBroken;
    }
    return kRead;
  }

  FileInput& in_;
  const bool cells_with_offsets_;
  bool binary_ = false;
  WalkGeometry* const geometry_;
  int64_t points_ = -1;  // not read yet
  bool ids_checked_ = true;
  bool at_end_ = false;  // the geometry ran to the end of the file
};

}  // namespace

namespace {

// The count check; with `geometry` it also keeps what it read of the
// geometry there.
bool WalkLegacyVtk(const std::string& path, bool* ids_checked, WalkGeometry* geometry) {
  if (ids_checked) *ids_checked = false;
  FileInput in;
  if (!in.Open(path)) return false;
  const char *b, *e;
  // The version line and the title: the library keeps each in a buffer of
  // 256 characters and fails past it.
  // The version line as the library parses it ("# vtk DataFile Version
  // 3.0"); one it cannot read sends it down paths that fail.
  if (!in.ReadLine(&b, &e) || e - b > 255) return false;
  int major = -1, minor = -1;
  {
    const std::string line(b, e);
    int consumed = 0;
    if (std::sscanf(line.c_str(), "# vtk DataFile Version %d.%d%n", &major, &minor, &consumed) != 2 ||
        major < 1 || minor < 0 || line.find_first_not_of(" \t\r", size_t(consumed)) != std::string::npos)
      return false;
  }
  if (!in.ReadLine(&b, &e) || e - b > 255) return false;
  // The geometry part word by word as the library reads it; the attributes
  // after it line by line.
  LegacyVtkWalk walk(in, major, geometry);
  if (!walk.Geometry() || !AttributeLinesFit(in)) return false;
  if (ids_checked) *ids_checked = walk.IdsChecked();
  return true;
}

// The library's reading of a file the check passed, its polygons and strips
// split into triangles.
vtkSmartPointer<vtkPolyData> LibraryTriangles(const std::string& path, bool ids_checked) {
  auto progress = ProgressCommand();
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  ObserveProgress(reader, progress);
  vtkDataObject::SetGlobalReleaseDataFlag(1);
  reader->Update();
  vtkPolyData* read = reader->GetOutput();
  if (!read || !PointsInRange(read)) return nullptr;
  const vtkIdType n = read->GetNumberOfPoints();
  // The triangulation looks up the polygons' points: every id must exist.
  if (!ids_checked &&
      (!CellIdsValid(read->GetPolys(), n) || !CellIdsValid(read->GetStrips(), n)))
    return nullptr;
  // Triangles only: nothing to split.
  if (read->GetPolys()->IsHomogeneous() == 3 && read->GetNumberOfStrips() == 0) {
    auto triangles = vtkSmartPointer<vtkPolyData>::New();
    triangles->SetPoints(read->GetPoints());
    triangles->SetPolys(read->GetPolys());
    triangles->GetPointData()->ShallowCopy(read->GetPointData());
    return triangles;
  }
  return Triangulated(read, progress);
}

}  // namespace

LegacyVtkTriangles::~LegacyVtkTriangles() {
  ModelFree(positions);
  ModelFree(triangles);
}

bool LegacyVtkCountsFitFile(const std::string& path, bool* ids_checked) {
  return WalkLegacyVtk(path, ids_checked, nullptr);
}

bool ReadLegacyVtkTriangles(const std::string& path, LegacyVtkTriangles* out) {
  bool ids_checked = false;
  WalkGeometry geometry;
  if (!WalkLegacyVtk(path, &ids_checked, &geometry)) return false;
  if (!geometry.keep) {
    geometry.Release();
    out->poly = LibraryTriangles(path, ids_checked);
    return out->poly != nullptr;
  }
  // The check read the whole geometry: no second reading.
  if (!geometry.points_in_range) return false;
  const int64_t m = geometry.polygon_count + int64_t(geometry.strips.size());
  if (m > INT32_MAX) return false;
  out->vertex_count = int32_t(geometry.point_count);
  out->triangle_count = int32_t(m);
  std::swap(out->positions, geometry.positions);
  if (geometry.strips.empty() && geometry.polygons) {
    std::swap(out->triangles, geometry.polygons);
  } else {
    out->triangles = ModelAllocateUninitialized<Triangle>(m);
    CheckAllocationOrExit1(out->triangles);
    if (geometry.polygon_count > 0)
      std::memcpy(out->triangles, geometry.polygons,
                  sizeof(Triangle) * size_t(geometry.polygon_count));
    if (!geometry.strips.empty())
      std::memcpy(out->triangles + geometry.polygon_count, geometry.strips.data(),
                  sizeof(Triangle) * geometry.strips.size());
  }
  return true;
}

bool ImportVtkPolyData(const std::string& path) {
  LegacyVtkTriangles read;
  if (!ReadLegacyVtkTriangles(path, &read)) return Refuse(kFileDataErrorText);
  if (vtkPolyData* poly = read.poly) {
    if ((poly->GetNumberOfPoints() < 2 && poly->GetNumberOfPolys() < 1) ||
        poly->GetNumberOfPoints() < 1)
      return Refuse(kFileDataErrorText);
    return FillModel(poly);
  }
  const int32_t n = read.vertex_count, m = read.triangle_count;
  if ((n < 2 && m < 1) || n < 1) return Refuse(kFileDataErrorText);
  // The common fill on the arrays read: they become the model's.
  ResetColors();
  ResetSystem(true);
  InstallImportedMesh(read.positions, n, read.triangles, m, nullptr);
  read.positions = nullptr;
  read.triangles = nullptr;
  RefreshImportedMesh();
  SetupViewAfterImport(true);
  return true;
}

float DicomThresholdFromAnswer(const std::string& answer) {
  float threshold = kDefaultThreshold;
  if (IsPositiveNumber(answer.c_str())) {
    const double value = std::strtod(answer.c_str(), nullptr);
    if (value >= 0.0 && value < 10001.0) threshold = float(value);
  }
  return threshold;
}

namespace {

// What the reader program answers for a DICOM series.
enum class DicomRead : int32_t { Surface, NoTriangle, MixedSeries };

// The surface as model arrays.
struct DicomSurface {
  Vec3f* positions = nullptr;
  Triangle* triangles = nullptr;
  ColorRGBA* colors = nullptr;  // only when the surface has a colour array
  int32_t vertex_count = 0;
  int32_t triangle_count = 0;

  DicomSurface() = default;
  DicomSurface(const DicomSurface&) = delete;
  DicomSurface& operator=(const DicomSurface&) = delete;
  ~DicomSurface() {
    ModelFree(positions);
    ModelFree(triangles);
    ModelFree(colors);
  }
};

// One stage of the pipeline: its progress, as a share of the whole read.
struct PipelineStage {
  const std::function<void(float)>* report;
  int index;
  int count;
};

void ShowStageProgress(vtkObject*, unsigned long, void* client, void* call_data) {
  const auto* stage = static_cast<const PipelineStage*>(client);
  const double fraction = call_data ? std::clamp(*static_cast<double*>(call_data), 0.0, 1.0) : 0.0;
  if (*stage->report) (*stage->report)(float((stage->index + fraction) / stage->count));
}

// Every slice of the folder, as the library's reader reads it alone, of one
// size, one spacing and one pixel type: the reader takes the first slice's
// for all of them (a smaller slice beside a larger one read past its end).
bool SlicesAgree(const std::string& folder) {
  struct Slice {
    int width, height, bits, components, representation;
    double spacing[3];
    bool operator==(const Slice& o) const {
      return width == o.width && height == o.height && bits == o.bits &&
             components == o.components && representation == o.representation &&
             std::equal(spacing, spacing + 3, o.spacing);
    }
  };
  std::optional<Slice> first;
  return ForEachDicomFile(folder, [&](const std::string& file, int64_t) {
    vtkNew<vtkDICOMImageReader> reader;
    reader->SetFileName(file.c_str());
    reader->UpdateInformation();
    Slice slice{reader->GetWidth(), reader->GetHeight(), reader->GetBitsAllocated(),
                reader->GetNumberOfComponents(), reader->GetPixelRepresentation(), {}};
    const double* spacing = reader->GetPixelSpacing();
    std::copy(spacing, spacing + 3, slice.spacing);
    if (!first) first = slice;
    return slice == *first;
  });
}

// The reader program's work: the series' iso-surface at the threshold, its
// largest piece, as model arrays.
DicomRead ReadDicomSurface(const std::string& folder, float threshold,
                           const std::function<void(float)>& report, DicomSurface* out) {
  // The library's reader takes an empty folder name for none and reads
  // through a null file name: no folder, no series.
  if (folder.empty()) return DicomRead::NoTriangle;
  // The stages' progress: reader, contour, largest piece, cleaning,
  // triangles.
  PipelineStage stages[5];
  vtkSmartPointer<vtkCallbackCommand> commands[5];
  for (int i = 0; i < 5; ++i) {
    stages[i] = PipelineStage{&report, i, 5};
    commands[i] = vtkSmartPointer<vtkCallbackCommand>::New();
    commands[i]->SetCallback(ShowStageProgress);
    commands[i]->SetClientData(&stages[i]);
  }
  // The parser's callbacks read some values without checking that they are
  // there: the files are walked before it reads them.
  if (!ForEachDicomFile(folder, [](const std::string& file, int64_t size) {
        return WalkDicomFile(file, size).values_present;
      }))
    return DicomRead::NoTriangle;
  if (!SlicesAgree(folder)) return DicomRead::MixedSeries;
  auto result = vtkSmartPointer<vtkPolyData>::New();
  {
    // Each stage is released once the next has run, so a large volume and
    // its whole iso-surface are never held together.
    auto reader = vtkSmartPointer<vtkDICOMImageReader>::New();
    reader->SetDirectoryName(folder.c_str());
    ObserveProgress(reader, commands[0]);
    reader->ReleaseDataFlagOn();
    vtkDataObject::SetGlobalReleaseDataFlag(1);
    reader->UpdateInformation();
    if (!DicomFilesHoldTheirPixels(folder, reader)) return DicomRead::NoTriangle;
    reader->Update();
    // Files the reader could not make a volume of (no voxels, no values):
    // nothing for the contour filter, which would fail on them.
    vtkImageData* volume = reader->GetOutput();
    if (!volume || volume->GetNumberOfPoints() < 1 || !volume->GetPointData() ||
        !volume->GetPointData()->GetScalars())
      return DicomRead::NoTriangle;
    auto contour = vtkSmartPointer<vtkContourFilter>::New();
    contour->SetInputConnection(reader->GetOutputPort());
    contour->UseScalarTreeOn();
    contour->SetValue(0, threshold);
    contour->ReleaseDataFlagOn();
    ObserveProgress(contour, commands[1]);
    contour->Update();
    reader = nullptr;
    auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    largest->SetInputConnection(contour->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();
    ObserveProgress(largest, commands[2]);
    largest->Update();
    contour = nullptr;
    // The connectivity filter passes every point of the surface on, those of
    // the pieces it dropped too: they would stay in the model as stray
    // vertices and pull its centre and bounds away from the piece kept.
    vtkNew<vtkCleanPolyData> used;
    used->SetInputConnection(largest->GetOutputPort());
    used->PointMergingOff();
    ObserveProgress(used, commands[3]);
    used->Update();
    largest = nullptr;
    result->ShallowCopy(used->GetOutput());
  }
  // The surface may hold strips or polygons of more corners: triangles only.
  vtkSmartPointer<vtkPolyData> triangles = Triangulated(result, commands[4]);
  // Slice spacing and position from the files may place the surface out of
  // range.
  if (triangles->GetNumberOfPolys() < 1 || !PointsInRange(triangles)) return DicomRead::NoTriangle;
  const vtkIdType n = triangles->GetNumberOfPoints(), m = triangles->GetNumberOfPolys();
  if (n > INT32_MAX || m > INT32_MAX) return DicomRead::NoTriangle;
  out->positions = ModelAllocateZeroed<Vec3f>(n);
  CheckAllocationOrExit0(out->positions);
  out->triangles = ModelAllocateZeroed<Triangle>(m);
  CheckAllocationOrExit1(out->triangles);
  if (HasColorArray(triangles)) {
    out->colors = ModelAllocateFilled<ColorRGBA>(n, ColorRGBA(0, 0, 0, 1));
    CheckAllocationOrExit2(out->colors);
  }
  const int32_t written = MeshFromPolyData(triangles, out->colors, out->positions, out->triangles);
  out->vertex_count = int32_t(n);
  // Cells were triangulated before, so every polygon was copied; a library
  // failure leaves fewer, and those slots are not kept.
  out->triangle_count = written >= 0 && written < m ? written : int32_t(m);
  return DicomRead::Surface;
}

// The reader's answer: the result, then for a surface its counts, whether
// it has colours, and its arrays. Checked as a file would be: no more than
// the reader could hold, triangles within the vertices, positions in range,
// colours finite. False when the reader ended without a whole answer or
// with one that does not hold.
bool ReceiveDicomSurface(LibraryReader& reader, DicomRead* r, DicomSurface* out) {
  int32_t code = -1, n = 0, m = 0, coloured = 0;
  if (!reader.AwaitAnswer() || !reader.Read(&code)) return false;
  if (code < int32_t(DicomRead::Surface) || code > int32_t(DicomRead::MixedSeries)) return false;
  *r = DicomRead(code);
  if (*r != DicomRead::Surface) return true;
  if (!reader.Read(&n) || !reader.Read(&m) || !reader.Read(&coloured) || n < 1 || m < 1 ||
      (coloured != 0 && coloured != 1) ||
      !reader.Spend(uint64_t(n) * (sizeof(Vec3f) + (coloured ? sizeof(ColorRGBA) : 0)) +
                    uint64_t(m) * sizeof(Triangle)))
    return false;
  out->positions = ModelAllocateUninitialized<Vec3f>(n);
  CheckAllocationOrExit0(out->positions);
  out->triangles = ModelAllocateUninitialized<Triangle>(m);
  CheckAllocationOrExit1(out->triangles);
  if (coloured) {
    out->colors = ModelAllocateUninitialized<ColorRGBA>(n);
    CheckAllocationOrExit2(out->colors);
  }
  if (!reader.Read(out->positions, n) || !reader.Read(out->triangles, m) ||
      (coloured && !reader.Read(out->colors, n)))
    return false;
  bool valid = true;
  for (int32_t i = 0; i < n; ++i) valid &= PointInRange(out->positions[i]);
  for (int32_t i = 0; i < m; ++i) {
    const Triangle& t = out->triangles[i];
    valid &= uint32_t(t[0]) < uint32_t(n) && uint32_t(t[1]) < uint32_t(n) &&
             uint32_t(t[2]) < uint32_t(n);
  }
  for (int32_t i = 0; coloured && i < n; ++i) {
    const ColorRGBA& c = out->colors[i];
    valid &= std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
  }
  out->vertex_count = n;
  out->triangle_count = m;
  return valid;
}

// The float as a text that reads back to the same float.
std::string ExactText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(value));
  return text;
}

}  // namespace

bool ImportDicomIsoSurface(const std::string& path) {
  const std::optional<std::string> answer =
      platform::PromptText("", kDicomThresholdPrompt, kDicomThresholdDefault);
  if (!answer) return false;
  const float threshold = DicomThresholdFromAnswer(*answer);
  DicomRead read = DicomRead::NoTriangle;
  DicomSurface surface;
  LibraryReader reader;
  // The series is the folder of the slice; a bare or relative name's folder
  // is taken against the working folder (a bare name's is that folder).
  const std::string folder = PathDirectory(AbsolutePath(path));
  if (!reader.Start(kReaderRoadDicom, {folder, ExactText(threshold)}) ||
      !ReceiveDicomSurface(reader, &read, &surface)) {
    reader.ReportEnd(path.c_str());
    return Refuse(kDicomNoTriangleText);
  }
  if (read == DicomRead::Surface) reader.Keep();
  if (read == DicomRead::MixedSeries) return Refuse(kDicomMixedSeriesText);
  if (read != DicomRead::Surface) return Refuse(kDicomNoTriangleText);
  // The common fill, on the arrays read.
  ResetColors();
  ResetSystem(true);
  InstallImportedMesh(surface.positions, surface.vertex_count, surface.triangles,
                      surface.triangle_count, surface.colors);
  surface.positions = nullptr;
  surface.triangles = nullptr;
  const bool coloured = surface.colors != nullptr;
  surface.colors = nullptr;
  RefreshImportedMesh();
  if (coloured) ShowImportedColors();
  SetupViewAfterImport(true);
  return true;
}

void AnswerDicomSurface(const std::string& folder, float threshold, ReaderAnswerWriter& out) {
  DicomSurface surface;
  const DicomRead read =
      ReadDicomSurface(folder, threshold, [&](float f) { out.Progress(f); }, &surface);
  out.BeginAnswer();
  out.Write(int32_t(read));
  if (read != DicomRead::Surface) return;
  out.Write(surface.vertex_count);
  out.Write(surface.triangle_count);
  out.Write(int32_t(surface.colors ? 1 : 0));
  out.Write(surface.positions, surface.vertex_count);
  out.Write(surface.triangles, surface.triangle_count);
  if (surface.colors) out.Write(surface.colors, surface.vertex_count);
}
