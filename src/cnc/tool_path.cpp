/*
 * Records the cutter path as G-code records and moves them to and from text files. Each simulation
 * pass calls a recorder through the installed hooks. The recorder probes the offset surface under
 * the cutter, sets the cutter height from each hit and appends one record per hit to the global
 * buffer, which StartToolPathBuffer must first allocate and empty. Export writes a six-line header
 * and one line of 15 numbers per record. Import parses and checks the whole file before it
 * replaces the buffer.
 */
#include "cnc/tool_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/float_text.h"
#include "platform/paths.h"

namespace {

constexpr int kFieldsPerRecord = 15;
constexpr int kHeaderLines = 6;
// No line the writer makes comes near this; longer ones are damage.
constexpr size_t kMaxLineLength = 1024;
// The least a record line can take: 15 one-character numbers, 14 blanks and
// the line end. A header count the file's size cannot hold is refused before
// anything is allocated.
constexpr int64_t kMinRecordBytes = 30;

const char* const kNoGCodeText = "Why don't you create G-code first.";
const char* const kExportDoneText = "File has been exported at ";
const char* const kNotSavedText = "File is not saved.";
const char* const kExportTitle = "Export Text File As";
const char* const kImportTitle = "Open G-code File";

// A record is dropped without notice when the buffer is absent or full, so a long run stops
// growing at the buffer's capacity.
void AppendRecord(const GCodeRecord& record) {
  GCodeBufferRecord& b = GCodeBuffer;
  if (!b.Records || b.Count < 0 || b.Count >= b.Capacity) return;
  b.Records[b.Count++] = record;
}

// Fills the nine parameter fields and the step time. The six position fields start at zero, and
// with one cutter the second cutter's three stay at zero.
GCodeRecord RecordOfParameters(float dt_ms) {
  const CncParameterRecord& p = CncParameters;
  GCodeRecord r{};
  r.StepTimeMs = dt_ms;
  r.FeedRate = p.FeedRate;
  r.SpindleSpeed = p.SpindleSpeed;
  r.Cutter1Radius = p.Cutter1Radius;
  r.ModelLength = p.ModelLength;
  r.ModelDiameter = p.ModelDiameter;
  r.CutterAngle = p.CutterAngle;
  r.Cutter1CutDepth = p.Cutter1CutDepth;
  r.CutterOffset = p.CutterOffset;
  return r;
}

// Calls hit(point) for every triangle of the offset surface that the
// vertical segment at (x, z) from y = 0 up to above the surface crosses, in
// triangle order. The segment reaches past each triangle's top (and at least
// to 100), so no part of a tall work piece is missed. Triangles whose
// footprint misses (x, z) are passed over before the exact test, which
// cannot hit them.
template <class Hit>
void ProbeOffsetSurface(float x, float z, Hit&& hit) {
  const MeshRecordState& m = MeshRecord;
  const Vec3f* s = m.OffsetSurface;
  if (!s || !m.Triangles) return;
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    const Vec3f& a = s[tri[0]];
    const Vec3f& b = s[tri[1]];
    const Vec3f& c = s[tri[2]];
    if (x < std::min({a.x, b.x, c.x}) || x > std::max({a.x, b.x, c.x}) ||
        z < std::min({a.z, b.z, c.z}) || z > std::max({a.z, b.z, c.z}))
      continue;
    const float end = std::max(100.0f, std::max({a.y, b.y, c.y}) + 1.0f);
    Vec3f point;
    if (IntersectSegmentTriangle(point, a, b, c, Vec3f(x, 0.0f, z), Vec3f(x, end, z))) hit(point);
  }
}

void AppendFixed(std::string& out, float value) {
  char text[kFloatTextSize];
  out.append(text, FloatFixedText(text, value));
}

// Whole lines of a file, each at most kMaxLineLength characters (line end
// not counted; a CR before it is dropped).
class LineReader {
 public:
  // The 1 MiB buffer always has room left after a partial line is moved to its front, because such
  // a line is at most kMaxLineLength + 1 characters.
  explicit LineReader(FILE* file) : file_(file), buffer_(1 << 20) {}
  enum Result { Line, End, TooLong, ReadError };
  Result Next(const char*& begin, const char*& end) {
    for (;;) {
      const char* start = buffer_.data() + pos_;
      const char* stop = buffer_.data() + filled_;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', size_t(stop - start)));
      if (nl) {
        pos_ = size_t(nl - buffer_.data()) + 1;
        return Finish(start, nl, begin, end);
      }
      // No line end is buffered yet. More than kMaxLineLength + 1 characters, one spare for a CR,
      // can no longer become a valid line.
      if (size_t(stop - start) > kMaxLineLength + 1) return TooLong;
      if (eof_) {
        if (start == stop) return End;
        pos_ = filled_;
        return Finish(start, stop, begin, end);
      }
      // Keep the partial line and read on.
      std::memmove(buffer_.data(), start, size_t(stop - start));
      filled_ = size_t(stop - start);
      pos_ = 0;
      const size_t n = std::fread(buffer_.data() + filled_, 1, buffer_.size() - filled_, file_);
      // A zero-byte read counts as end of file unless the stream reports an error. The loop then
      // runs once more to hand out what is left.
      if (n == 0) {
        if (std::ferror(file_)) return ReadError;
        eof_ = true;
      }
      filled_ += n;
    }
  }

 private:
  static Result Finish(const char* start, const char* stop, const char*& begin, const char*& end) {
    // For example, 1024 characters followed by CR LF pass, while 1025 followed by CR LF are too
    // long.
    if (stop > start && stop[-1] == '\r') --stop;
    if (size_t(stop - start) > kMaxLineLength) return TooLong;
    begin = start;
    end = stop;
    return Line;
  }
  FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0, filled_ = 0;
  bool eof_ = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line at blanks; false when it has more than `limit` words.
int SplitWords(const char* p, const char* end, const char** words, const char** ends, int limit) {
  // Returns the word count. As soon as one more word starts past `limit` it returns limit + 1
  // without storing that word, so 16 numbers under limit 15 return 16.
  int n = 0;
  while (p < end) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    if (n == limit) return limit + 1;
    words[n] = p;
    while (p < end && !IsBlank(*p)) ++p;
    ends[n++] = p;
  }
  return n;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

void StartToolPathBuffer() {
  // When memory runs out, the program ends after an error box and a one-second pause.
  if (!AllocateGCodeRecords(kToolPathCapacity)) {
    platform::ShowError("Error",
                        "Your computer memory is not enough for G-codes. This software is "
                        "terminating now.");
    platform::SleepMilliseconds(1000);
    ShutDownApplication(1);
  }
  // Export and replay start from the first record of this path, not from
  // rows of zeros.
  GCodeBuffer.Count = 0;
}

void RecordToolPath(float dt_ms) {
  const CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  // An end mill adds no radius to the hit height; every other kind adds Cutter1Radius. For
  // example, a hit at y 20 with radius 5 and shift -1 gives Y 24.
  const float radius = s.Kind == CutterKind::EndMill ? 0.0f : p.Cutter1Radius;
  // Every hit appends its own record. A probe crossing two triangles records twice in one pass,
  // and Cutter1Y ends at the last hit in triangle order.
  ProbeOffsetSurface(p.Cutter1X, p.Cutter1Z, [&](const Vec3f& hit) {
    if (!GCodeBuffer.Records) return;
    const float y = hit.y + radius + s.OffsetShift;
    s.Cutter1Y = y;
    GCodeRecord r = RecordOfParameters(dt_ms);
    r.Cutter1X = p.Cutter1X;
    r.Cutter1Y = y;
    r.Cutter1Z = p.Cutter1Z;
    AppendRecord(r);
  });
}

void RecordTwoToolPath(float dt_ms) {
  const CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  // The second probe runs CutterOffset behind the first at the same z. With TwoToolX -10 and
  // offset 20 it sits at x -30.
  const float x0 = p.TwoToolX, z0 = s.TwoToolZ, x2 = x0 - p.CutterOffset;
  const float ball = s.Kind == CutterKind::TwoToolsBallMill ? p.Cutter2Radius : 0.0f;
  // The two probes take turns per triangle, as each triangle is visited once
  // for both cutters: the second cutter's height enters the next record.
  const MeshRecordState& m = MeshRecord;
  if (!m.OffsetSurface || !m.Triangles) return;
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    const Vec3f& a = m.OffsetSurface[tri[0]];
    const Vec3f& b = m.OffsetSurface[tri[1]];
    const Vec3f& c = m.OffsetSurface[tri[2]];
    const float lo_x = std::min({a.x, b.x, c.x}), hi_x = std::max({a.x, b.x, c.x});
    const float lo_z = std::min({a.z, b.z, c.z}), hi_z = std::max({a.z, b.z, c.z});
    // Both probes share z, so a triangle that misses z0 is skipped for both.
    if (z0 < lo_z || z0 > hi_z) continue;
    Vec3f hit;
    if (x0 >= lo_x && x0 <= hi_x &&
        IntersectSegmentTriangle(hit, a, b, c, Vec3f(x0, 0, z0), Vec3f(x0, 1000, z0)) &&
        hit.y > 0.0f) {
      // Beyond ModelLength - Cutter1Radius (145 with length 150 and radius 5), TwoToolY is held at
      // its last value, and records keep being appended with it.
      if (!(p.TwoToolX > p.ModelLength - p.Cutter1Radius))
        s.TwoToolY = p.Cutter1Radius + hit.y + s.OffsetShift;
      if (GCodeBuffer.Records) {
        GCodeRecord r = RecordOfParameters(dt_ms);
        r.Cutter1X = p.TwoToolX;
        r.Cutter1Y = s.TwoToolY;
        r.Cutter1Z = s.TwoToolZ;
        r.Cutter2X = s.Cutter2X;
        r.Cutter2Y = s.Cutter2Y;
        r.Cutter2Z = s.Cutter2Z;
        AppendRecord(r);
      }
    }
    if (x2 >= lo_x && x2 <= hi_x &&
        IntersectSegmentTriangle(hit, a, b, c, Vec3f(x2, 0, z0), Vec3f(x2, 1000, z0)) &&
        hit.y > 0.0f)
      s.Cutter2Y = ball + hit.y + s.OffsetShift;
  }
}

// Fields are separated by one blank, with two blanks before fields 3, 6, 9 and 12. This groups
// them as cutter 1 position, cutter 2 position, time/feed/speed, radius/length/diameter and
// angle/depth/offset. The parser accepts any run of blanks.
std::string FormatGCodeRecord(const GCodeRecord& record) {
  float f[kFieldsPerRecord];
  // The record is 15 packed floats, as state.h asserts, so the copy yields the fields in
  // declaration order.
  std::memcpy(f, &record, sizeof f);
  std::string line;
  for (int i = 0; i < kFieldsPerRecord; ++i) {
    if (i > 0) line += i % 3 == 0 ? "  " : " ";
    AppendFixed(line, f[i]);
  }
  return line;
}

bool WriteGCodeFile(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return false;
  const int32_t n = ReadableGCodeRecords();
  // The second line carries the count that import checks and sizes its buffer by. All six lines
  // start with '#'.
  std::string out = "# G-Code\n# Total points " + std::to_string(n) +
                    "\n# Created by Trovexia\n# Author: Dr. Halden\n# .........\n# End_header\n";
  bool ok = true;
  for (int32_t i = 0; i < n && ok; ++i) {
    out += FormatGCodeRecord(GCodeBuffer.Records[i]);
    out += '\n';
    // The text goes out in pieces of about 1 MiB, and a failed write stops the loop.
    if (out.size() > (1u << 20)) {
      ok = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
      out.clear();
    }
  }
  if (ok) ok = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
  // Closing explicitly makes a failure to flush at close count as a failed write.
  if (std::fclose(file.release()) != 0) ok = false;
  return ok;
}

bool ParseGCodeFile(const std::string& path, GCodeFileContents& out, std::string* error) {
  out = GCodeFileContents();
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(error, "File not found.");
  int64_t size = 0;
  // If the size cannot be found it stays 0, and every header count is then refused.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  std::rewind(file.get());

  LineReader lines(file.get());
  const char *begin = nullptr, *end = nullptr;
  auto next = [&](std::string* why) {
    switch (lines.Next(begin, end)) {
      case LineReader::Line: return true;
      case LineReader::End: *why = "the file ends early"; return false;
      case LineReader::TooLong: *why = "a line is too long"; return false;
      case LineReader::ReadError: *why = "the file cannot be read"; return false;
    }
    return false;
  };
  std::string why;
  // Each of the six header lines must start with '#'. Only the second is parsed, and it must be
  // exactly the four words "# Total points N".
  for (int i = 0; i < kHeaderLines; ++i) {
    if (!next(&why)) return Fail(error, "The G-code header is incomplete: " + why + ".");
    if (begin == end || *begin != '#') return Fail(error, "The G-code header is incomplete.");
    if (i != 1) continue;
    const char* w[5];
    const char* we[5];
    const int n = SplitWords(begin, end, w, we, 4);
    int64_t count = 0;
    bool ok = n == 4 && std::string(w[0], we[0]) == "#" && std::string(w[1], we[1]) == "Total" &&
              std::string(w[2], we[2]) == "points";
    if (ok) {
      const std::from_chars_result r = std::from_chars(w[3], we[3], count);
      ok = r.ec == std::errc() && r.ptr == we[3];
    }
    if (!ok) return Fail(error, "The G-code file has no \"# Total points\" line.");
    // The count must be at least 1, small enough that five times it fits int32_t, and at most one
    // per 30 bytes of file. A 3000-byte file admits up to 100.
    if (count < 1 || count > std::numeric_limits<int32_t>::max() / 5 ||
        count > size / kMinRecordBytes)
      return Fail(error, "The G-code file's point count (" + std::to_string(count) +
                             ") does not fit the file.");
    out.declared = int32_t(count);
  }
  // Up to five times the declared count of records are accepted, the same factor the import buffer
  // is sized by.
  const size_t limit = size_t(out.declared) * 5;
  out.records.reserve(std::min<size_t>(limit, size_t(size / kMinRecordBytes) + 1));
  // Numbering starts at 7, the first line after the header, and blank lines are counted too.
  for (int64_t line = kHeaderLines + 1;; ++line) {
    const LineReader::Result r = lines.Next(begin, end);
    if (r == LineReader::End) break;
    if (r != LineReader::Line)
      return Fail(error, "Line " + std::to_string(line) +
                             (r == LineReader::TooLong ? " is too long." : " cannot be read."));
    const char* w[kFieldsPerRecord + 1];
    const char* we[kFieldsPerRecord + 1];
    const int n = SplitWords(begin, end, w, we, kFieldsPerRecord);
    if (n == 0) continue;  // blank lines carry nothing
    if (n != kFieldsPerRecord)
      return Fail(error, "Line " + std::to_string(line) + " does not hold 15 numbers.");
    float f[kFieldsPerRecord];
    for (int i = 0; i < kFieldsPerRecord; ++i) {
      const std::from_chars_result c = std::from_chars(w[i], we[i], f[i]);
      // A word must parse wholly as a finite float; partial parses, inf and nan are refused.
      if (c.ec != std::errc() || c.ptr != we[i] || !std::isfinite(f[i]))
        return Fail(error, "Line " + std::to_string(line) + " holds something that is not a number.");
    }
    if (out.records.size() == limit)
      return Fail(error, "The G-code file holds more records than its point count allows.");
    GCodeRecord record;
    std::memcpy(&record, f, sizeof record);
    out.records.push_back(record);
  }
  // A file holding only a header and blank lines is refused.
  if (out.records.empty()) return Fail(error, "The G-code file holds no records.");
  return true;
}

// Takes the count from the fourth word of the second line without checking the other words or the
// '#' marks. It returns 0 on any failure and prints a message only when the file cannot be opened.
int32_t ReadGCodeCount(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    std::fprintf(stderr, "File not found.\n");
    return 0;
  }
  LineReader lines(file.get());
  const char *begin = nullptr, *end = nullptr;
  for (int i = 0; i < 2; ++i)
    if (lines.Next(begin, end) != LineReader::Line) return 0;
  const char* w[5];
  const char* we[5];
  if (SplitWords(begin, end, w, we, 4) != 4) return 0;
  int32_t count = 0;
  const std::from_chars_result r = std::from_chars(w[3], we[3], count);
  return r.ec == std::errc() && r.ptr == we[3] ? count : 0;
}

bool ReadGCodeRecords(const std::string& path, std::string* error) {
  GCodeFileContents contents;
  if (!ParseGCodeFile(path, contents, error)) return false;
  // The array holds five times the declared count, so the parsed records always fit, since parsing
  // stops at that many.
  const int32_t capacity = contents.declared * 5;
  GCodeRecord* fresh = ModelAllocateZeroed<GCodeRecord>(capacity);
  if (!fresh)
    return Fail(error, "Your computer memory is not enough for the " +
                           std::to_string(contents.declared) + " G-codes of this file.");
  std::memcpy(fresh, contents.records.data(), sizeof(GCodeRecord) * contents.records.size());
  // The old buffer is released only after parsing and allocation succeed, so a failed import keeps
  // the earlier records.
  ReleaseGCodeBuffer();
  GCodeBuffer.Records = fresh;
  GCodeBuffer.Capacity = capacity;
  // No more records than declared become readable, even when more were parsed: declared 10 with 12
  // record lines gives a count of 10.
  GCodeBuffer.Count = std::min<int32_t>(contents.declared, int32_t(contents.records.size()));
  return true;
}

void ExportGCodeCallback() {
  if (ReadableGCodeRecords() <= 0) {
    platform::ShowError("Error", kNoGCodeText);
    return;
  }
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter({{"txt (*.txt)", "*.txt"}});
  FileDialogRecord.Title = kExportTitle;
  if (!ShowSaveFileDialog()) return;
  const std::string& chosen = FileDialogRecord.Path;
  // A name chosen without ".txt" gets it appended.
  const std::string target = HasExtension(chosen, ".txt") ? chosen : chosen + ".txt";
  if (WriteGCodeFile(target))
    platform::ShowInformation("Done", kExportDoneText + target);
  else
    platform::ShowError("Error", kNotSavedText);
}

void ImportGCodeCallback() {
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter({{"txt (*.txt)", "*.txt"}});
  FileDialogRecord.Title = kImportTitle;
  if (!ShowOpenFileDialog()) return;
  std::string error;
  if (!ReadGCodeRecords(FileDialogRecord.Path, &error)) {
    platform::ShowError("Error", "The G-code file could not be read. " + error);
    return;
  }
  std::printf("\nFile has been opened successfully.\n");
  std::fflush(stdout);
  // Set only after a successful read.
  CncState.GCodeLoaded = 1;
}

// Called from RegisterCncSteps. Until then both hooks are empty and the simulator records nothing.
void InstallToolPathRecorders() {
  CncHooks.record_tool_path = RecordToolPath;
  CncHooks.record_two_tool_path = RecordTwoToolPath;
}
