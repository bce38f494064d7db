#include "meshio/vrml_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "meshio/append_dispatch.h"
#include "meshio/export_dispatch.h"
#include "meshio/file_output.h"
#include "meshio/import_dispatch.h"
#include "meshio/mesh_objects.h"
#include "meshio/state.h"
#include "meshio/text_scan.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"

// --- Scanner ---

bool VrmlStream::Refill() {
  Sync();
  if (!in_.Ensure(1)) return false;
  start_ = p_ = in_.Data();
  e_ = p_ + in_.Available();
  return true;
}

void VrmlStream::Sync() {
  if (p_ != start_) in_.Advance(size_t(p_ - start_));
  start_ = p_ = e_ = nullptr;
}

namespace {

// Whether c may stand inside a list of numbers: digits, signs, points,
// commas and blanks.
inline bool IsNumberListChar(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',' || c == ' ' ||
         (c >= '\t' && c <= '\r');
}

// The first byte of [p, e) that cannot stand in a list of numbers, or e.
const unsigned char* SkipNumberListBytes(const unsigned char* p, const unsigned char* e) {
#ifdef __SSE2__
  // Sixteen bytes at a time: "+,-." and the digits are 0x2B-0x39 less "/",
  // the blanks 0x09-0x0D and 0x20 (bytes from 0x80 compare as negative).
  const __m128i below_signs = _mm_set1_epi8(0x2A), past_digits = _mm_set1_epi8(0x3A);
  const __m128i slash = _mm_set1_epi8('/'), space = _mm_set1_epi8(' ');
  const __m128i below_tab = _mm_set1_epi8(0x08), past_cr = _mm_set1_epi8(0x0E);
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i number = _mm_andnot_si128(
        _mm_cmpeq_epi8(v, slash),
        _mm_and_si128(_mm_cmpgt_epi8(v, below_signs), _mm_cmplt_epi8(v, past_digits)));
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(v, space),
                     _mm_and_si128(_mm_cmpgt_epi8(v, below_tab), _mm_cmplt_epi8(v, past_cr)));
    const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(number, blank)));
    if (mask != 0xFFFFu) return p + __builtin_ctz(~mask);
    p += 16;
  }
#endif
  while (p < e && IsNumberListChar(*p)) ++p;
  return p;
}

}  // namespace

void VrmlStream::SkipNumberList() {
  for (;;) {
    if (pushed_ >= 0) return;
    p_ = SkipNumberListBytes(p_, e_);
    // "]", a word, an exponent, a comment: the tokens go on from there.
    if (p_ < e_) return;
    if (!Refill()) return;
  }
}

bool VrmlStream::SkipTo(int c) {
  for (;;) {
    const int k = Get();
    if (k < 0) return false;
    if (k == c) return true;
  }
}

namespace {

constexpr size_t kMaxToken = 100;

constexpr bool IsBlank(int c) { return c == ' ' || c == ',' || (c >= '\t' && c <= '\r'); }
constexpr bool IsBracket(int c) { return c == '{' || c == '}' || c == '[' || c == ']'; }

// A token is one word, so the scanner's word comparison serves.
bool EqualNoCase(const std::string& a, const char* b) {
  return text_scan::FirstWordIs(a.data(), a.data() + a.size(), b);
}

// A number in the model's coordinate range, the whole token (values out of
// range never enter the model).
bool ParseFloat(std::string_view t, float* v) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  const auto r = std::from_chars(b, e, *v);
  return r.ec == std::errc() && r.ptr == e && CoordinateInRange(*v);
}

bool ParseInt(std::string_view t, int32_t* v) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  const auto r = std::from_chars(b, e, *v);
  return r.ec == std::errc() && r.ptr == e;
}

// The list readers' fast path, on unless a test compares it with the token
// road.
bool fast_lists = true;

// Bytes that end a token: blanks (commas among them) and brackets.
struct TokenEnds {
  bool at[256] = {};
  constexpr TokenEnds() {
    for (int c = 0; c < 256; ++c) at[c] = IsBlank(c) || IsBracket(c);
  }
};
constexpr TokenEnds kTokenEnds;

inline bool IsDigitByte(unsigned char c) { return unsigned(c - '0') < 10u; }

// The number tokens of the lists, read where they stand: p is the token's
// first byte, and its end must lie within [p, e). Each returns the token's
// end with its value, or nullptr when it leaves the token to the token
// reader (not a number of the plain form, or cut off by the end of the
// buffer); then nothing is decided, so it never differs from ParseInt or
// ParseFloat.

// [+-]?[0-9]{1,9}, as ParseInt reads it.
const unsigned char* QuickInt(const unsigned char* p, const unsigned char* e, int32_t* v) {
  bool negative = false;
  if (p < e && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  const unsigned char* digits = p;
  const unsigned char* limit = e - p > 9 ? p + 9 : e;
  uint32_t x = 0;
  for (; p < limit && IsDigitByte(*p); ++p) x = x * 10 + unsigned(*p - '0');
  if (p == digits || p >= e || !kTokenEnds.at[*p]) return nullptr;
  *v = negative ? -int32_t(x) : int32_t(x);
  return p;
}

// [+-]?digits[.digits][e[+-]digits] on the shared reader's short exact path
// (it rounds exactly as from_chars does), ending at a token end; every value
// it gives lies in the coordinate range.
const unsigned char* QuickFloat(const unsigned char* p, const unsigned char* e, float* out) {
  const unsigned char* limit = size_t(e - p) > kMaxToken ? p + kMaxToken : e;
  bool negative = false;
  if (p < limit && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  float v;
  const char* end = decimal_text::ParseShortDecimal(
      reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(limit), negative, &v);
  if (!end) return nullptr;
  p = reinterpret_cast<const unsigned char*>(end);
  if (p >= limit || !kTokenEnds.at[*p] || !CoordinateInRange(v)) return nullptr;
  *out = v;
  return p;
}

void ReportCode(int code, int dialect) {
  const char* text = nullptr;
  switch (code) {
    case kVrmlHeaderError: text = "VRML header format error"; break;
    case kVrmlDialectError:
      text = dialect == 2 ? "VRML2 header format error" : "VRML1 header format error";
      break;
    case kVrmlPointError: text = "VRML file format error: v"; break;
    case kVrmlFaceError: text = "VRML file format error: t"; break;
    default: return;
  }
  std::fprintf(stderr, "\n\nFile descriptor %d: %s\n\n", fileno(stderr), text);
}

// The first two words against the dialect's; then past the first line.
int ReadHeader(VrmlStream& s, std::string& token, const char* word1, const char* word2) {
  std::string first;
  if (ReadVrmlToken(first, s, false) < 0 || ReadVrmlToken(token, s, false) < 0)
    return kVrmlHeaderError;
  if (!EqualNoCase(first, word1) || !EqualNoCase(token, word2)) return kVrmlDialectError;
  // The newline may already have ended the second word.
  s.SkipTo('\n');
  return kVrmlOk;
}

// Once: the size pass's counts and the read pass's points, triangles and
// colours in one walk (VRML 2.0), the lists kept aside until the records'
// arrays are made.
enum class Pass { Count, Size, Read, Once };

// A token that is not a number: braces go back for the caller; "]" ends.
void PushBackBrace(VrmlStream& in, const std::string& token) {
  if (token == "{" || token == "}" || token == "[") in.Unget(token[0]);
}

// The read pass of VRML 2.0 lists every stored triangle on standard output,
// "a, b, c" a line, through a buffer of its own.
class TriangleEcho {
 public:
  ~TriangleEcho() { Flush(); }
  void Add(const Triangle& t) {
    if (used_ + 40 > sizeof buffer_) Flush();
    for (int k = 0; k < 3; ++k) {
      used_ = size_t(std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, t[k]).ptr - buffer_);
      if (k < 2) {
        buffer_[used_++] = ',';
        buffer_[used_++] = ' ';
      }
    }
    buffer_[used_++] = '\n';
  }
  void Flush() {
    if (used_) std::fwrite(buffer_, 1, used_, stdout);
    used_ = 0;
    std::fflush(stdout);
  }

 private:
  char buffer_[1 << 16];
  size_t used_ = 0;
};

// Progress over an object's triangles; the total stays positive for small
// objects.
void TriangleProgress(int32_t i, int32_t count) {
  ProgressUpdate(i, float(std::max(count - 4, 1)));
}

// The same steps for the VRML 2.0 read pass, whose stored triangles count up
// from 0 within each Shape.
ProgressTicker ShapeTriangleProgress(int32_t count) {
  return ProgressTicker(float(std::max(count - 4, 1)));
}

// Stores a triangle of the read pass, dropping one that reaches outside the
// object's points.
void StoreTriangle(MeshObject* o, int32_t* stored, int32_t capacity, const int32_t f[3],
                   TriangleEcho* echo = nullptr, ProgressTicker* ticker = nullptr) {
  if (!o || *stored >= capacity) return;
  for (int k = 0; k < 3; ++k)
    if (f[k] < 0 || f[k] >= o->VertexCount) return;
  o->Triangles[*stored] = Triangle(f[0], f[1], f[2]);
  if (echo) echo->Add(o->Triangles[*stored]);
  if (ticker)
    ticker->Tick(*stored);
  else
    TriangleProgress(*stored, capacity);
  ++*stored;
}

// One point "x y z" of a coordinate list, or one triangle "a b c -1" of an
// index list, from the stream's buffer: true, read past, when every token is
// one of the fast path's numbers; else false with nothing read, and the
// token road reads the entry.
bool QuickPoint(VrmlStream& s, float* v) {
  const unsigned char* p = s.Cursor();
  const unsigned char* e = s.BufferEnd();
  for (int k = 0; k < 3; ++k) {
    while (p < e && IsBlank(*p)) ++p;
    if (p >= e) return false;
    p = QuickFloat(p, e, &v[k]);
    if (!p) return false;
  }
  s.MoveTo(p);
  return true;
}

bool QuickTriangle(VrmlStream& s, int32_t* f) {
  const unsigned char* p = s.Cursor();
  const unsigned char* e = s.BufferEnd();
  int32_t fourth = 0;
  for (int k = 0; k < 4; ++k) {
    while (p < e && IsBlank(*p)) ++p;
    if (p >= e) return false;
    p = QuickInt(p, e, k < 3 ? &f[k] : &fourth);
    if (!p) return false;
  }
  if (fourth != -1) return false;
  s.MoveTo(p);
  return true;
}

// One walk of the VRML 1.0 / Inventor parser.
int WalkVrml1(const std::string& path, const char* word1, const char* word2, Pass pass,
              MeshObject* list, int32_t n, int32_t* count) {
  FileInput in;
  if (!in.Open(path)) return kVrmlCannotOpen;
  VrmlStream s(in);
  std::string token;
  int code = ReadHeader(s, token, word1, word2);
  if (code != kVrmlOk) {
    ReportCode(code, 1);
    return code;
  }
  int32_t object = -1;
  auto fail = [&](int c) {
    ReportCode(c, 1);
    return c;
  };
  while (ReadVrmlToken(token, s, false) > 0) {
    if (!EqualNoCase(token, "Coordinate3")) continue;
    ++object;
    MeshObject* o = (pass != Pass::Count && object < n) ? &list[object] : nullptr;
    int32_t points = 0, triangles = 0;
    const int32_t point_capacity = o && pass == Pass::Read ? o->VertexCount : 0;
    const int32_t triangle_capacity = o && pass == Pass::Read ? o->TriangleCount : 0;
    // Points.
    bool ended = false;
    for (;;) {
      if (ReadVrmlToken(token, s, false) < 0) {
        ended = true;
        break;
      }
      if (token == "}") break;
      if (!EqualNoCase(token, "point")) continue;
      if (!s.SkipTo('[')) {
        ended = true;
        break;
      }
      for (;;) {
        float p[3];
        int32_t got = 0;
        for (; got < 3; ++got) {
          if (ReadVrmlToken(token, s, false) < 0 || !ParseFloat(token, &p[got])) break;
        }
        if (got == 0) break;  // "]" or the next word ends the list
        if (got < 3) return fail(kVrmlPointError);
        if (pass == Pass::Read && o && points < point_capacity)
          o->Vertices[points] = Vec3f(p[0], p[1], p[2]);
        ++points;
      }
      break;
    }
    // The face set that belongs to this object.
    while (!ended) {
      if (ReadVrmlToken(token, s, false) < 0) {
        ended = true;
        break;
      }
      if (!EqualNoCase(token, "IndexedFaceSet")) continue;
      for (;;) {
        if (ReadVrmlToken(token, s, false) < 0) {
          ended = true;
          break;
        }
        if (token == "}") break;
        if (!EqualNoCase(token, "coordIndex")) continue;
        if (!s.SkipTo('[')) {
          ended = true;
          break;
        }
        for (;;) {
          int32_t f[3];
          if (ReadVrmlToken(token, s, false) < 0 || !ParseInt(token, &f[0])) break;
          if (ReadVrmlToken(token, s, false) < 0 || !ParseInt(token, &f[1]) ||
              ReadVrmlToken(token, s, false) < 0 || !ParseInt(token, &f[2]))
            return fail(kVrmlFaceError);
          // The fourth value: -1 ends a triangle; the list's end does too
          // (the last face may go without its -1).
          int32_t fourth = 0;
          const bool more = ReadVrmlToken(token, s, false) > 0;
          const bool numeric = more && ParseInt(token, &fourth);
          if (!numeric || fourth == -1) {
            if (pass == Pass::Read) StoreTriangle(o, &triangles, triangle_capacity, f);
            else ++triangles;
            if (!numeric) break;
            continue;
          }
          // A larger polygon: past its -1, dropped.
          bool list_end = false;
          for (;;) {
            int32_t v = 0;
            if (ReadVrmlToken(token, s, false) < 0 || !ParseInt(token, &v)) {
              list_end = true;
              break;
            }
            if (v == -1) break;
          }
          if (list_end) break;
        }
        break;
      }
      break;
    }
    if (o && pass == Pass::Size) {
      o->VertexCount = points;
      o->TriangleCount = triangles;
    } else if (o && pass == Pass::Read) {
      o->TriangleCount = triangles;
    }
    if (ended) break;
  }
  if (count) *count = object + 1;
  return kVrmlOk;
}

// Room that grows by doubling through realloc (large blocks move by
// remapping, not copying); out of memory is the fatal report `code`.
template <class T>
class GrowingArray {
 public:
  explicit GrowingArray(int code) : code_(code) {}
  ~GrowingArray() { std::free(data_); }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  void Add(const T& v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }
  const T* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  void Grow() {
    const size_t room = capacity_ ? capacity_ * 2 : 4096;
    T* p = static_cast<T*>(std::realloc(data_, room * sizeof(T)));
    if (!p) ExitOutOfMemory(code_);
    data_ = p;
    capacity_ = room;
  }
  T* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  int code_;
};

// What the one walk keeps of each Shape that has a record: its points and
// every face of three indices as written (the read pass's triangles are
// those within the Shape's final point count).
struct Vrml2ShapeLists {
  size_t first_point = 0, first_face = 0;
  int32_t points = 0, faces = 0;
};
struct Vrml2Lists {
  GrowingArray<Vec3f> points{0};
  GrowingArray<Triangle> faces{1};
  std::vector<Vrml2ShapeLists> shapes;
  // The read pass would have walked some Shape differently from the size
  // pass (a diffuseColor whose three numbers stop at a word the walk acts
  // on): the passes must run one by one.
  bool diverged = false;
};

// The body of one VRML 2.0 Shape: from its "{" to the matching "}".
void WalkVrml2Shape(VrmlStream& s, std::string& token, Pass pass, MeshObject* o, TriangleEcho* echo,
                    Vrml2Lists* lists) {
  Vrml2ShapeLists kept;
  if (pass == Pass::Once && o) {
    kept.first_point = lists->points.Size();
    kept.first_face = lists->faces.Size();
  }
  const bool keep = pass == Pass::Once && o;
  int depth = 0;
  bool opened = false;
  int32_t points = 0, triangles = 0;
  const int32_t point_capacity = o && pass == Pass::Read ? o->VertexCount : 0;
  const int32_t triangle_capacity = o && pass == Pass::Read ? o->TriangleCount : 0;
  ProgressTicker progress = ShapeTriangleProgress(triangle_capacity);
  while (ReadVrmlToken(token, s) > 0) {
    if (token == "{") {
      ++depth;
      opened = true;
      continue;
    }
    if (token == "}") {
      if (--depth <= 0) break;
      continue;
    }
    if (!opened) {
      if (EqualNoCase(token, "Shape") || token == "[" || token == "]") break;  // not a node after all
      continue;
    }
    if (EqualNoCase(token, "coord")) {
      if (ReadVrmlToken(token, s) < 0) break;
      if (EqualNoCase(token, "USE")) continue;  // a reference: no points of its own
      if (token == "{" || token == "}") {
        s.Unget(token[0]);
        continue;
      }
      if (!s.SkipTo('[')) break;
      float p[3];
      while ((fast_lists && QuickPoint(s, p)) || ReadVrmlPoint(p, s, token)) {
        if (pass == Pass::Read && points < point_capacity) o->Vertices[points] = Vec3f(p[0], p[1], p[2]);
        if (keep) lists->points.Add(Vec3f(p[0], p[1], p[2]));
        ++points;
      }
      // Past the "}" that closes the coordinate node.
      if (!s.SkipTo('}')) break;
      continue;
    }
    if (EqualNoCase(token, "coordIndex")) {
      if (!s.SkipTo('[')) break;
      int32_t f[3];
      for (;;) {
        if (fast_lists && QuickTriangle(s, f)) {
          if (pass == Pass::Read) {
            StoreTriangle(o, &triangles, triangle_capacity, f, echo, &progress);
          } else {
            if (keep) lists->faces.Add(Triangle(f[0], f[1], f[2]));
            ++triangles;
          }
          continue;
        }
        if (!ReadVrmlIndices3(f, s, token)) break;
        int32_t fourth = 0;
        std::string_view view;
        const bool more = ReadVrmlTokenView(token, s, true, &view) > 0;
        const bool numeric = more && ParseInt(view, &fourth);
        if (!numeric || fourth == -1) {
          if (pass == Pass::Read) {
            StoreTriangle(o, &triangles, triangle_capacity, f, echo, &progress);
          } else {
            if (keep) lists->faces.Add(Triangle(f[0], f[1], f[2]));
            ++triangles;
          }
          if (!numeric) {
            if (more) {
              if (view.data() != token.data()) token.assign(view);
              PushBackBrace(s, token);
            }
            break;
          }
          continue;
        }
        bool list_end = false;
        for (;;) {
          int32_t v = 0;
          if (ReadVrmlToken(token, s) < 0 || !ParseInt(token, &v)) {
            list_end = true;
            PushBackBrace(s, token);
            break;
          }
          if (v == -1) break;
        }
        if (list_end) break;
      }
      continue;
    }
    if (EqualNoCase(token, "diffuseColor") && (pass == Pass::Read || pass == Pass::Once) && o) {
      float c[3] = {0.9f, 0.9f, 0.9f};
      if (!ReadVrmlFloats3(c, s, token) && pass == Pass::Once &&
          (EqualNoCase(token, "coord") || EqualNoCase(token, "coordIndex") ||
           EqualNoCase(token, "diffuseColor"))) {
        // The size pass would act on the word the colour's reading took.
        lists->diverged = true;
        return;
      }
      o->Color = ColorRGBA(c[0], c[1], c[2], 1.0f);
    }
  }
  if (o && (pass == Pass::Size || pass == Pass::Once)) {
    o->VertexCount = points;
    o->TriangleCount = triangles;
  } else if (o && pass == Pass::Read) {
    o->TriangleCount = triangles;
  }
  if (keep) {
    kept.points = points;
    kept.faces = triangles;
    lists->shapes.push_back(kept);
  }
}

int WalkVrml2(const std::string& path, Pass pass, MeshObject* list, int32_t n, int32_t* count,
              Vrml2Lists* lists = nullptr) {
  FileInput in;
  if (!in.Open(path)) return kVrmlCannotOpen;
  VrmlStream s(in);
  std::string token;
  const int code = ReadHeader(s, token, "#VRML", "V2.0");
  if (code != kVrmlOk) {
    ReportCode(code, 2);
    if (count) *count = 0;
    return code;
  }
  int32_t shapes = 0;
  TriangleEcho echo;
  while (ReadVrmlToken(token, s) > 0) {
    // Counting needs only the Shape tokens: a list of numbers is passed
    // over whole (a list that holds nodes starts with a word instead).
    if (pass == Pass::Count && token == "[") {
      s.SkipNumberList();
      continue;
    }
    if (!EqualNoCase(token, "Shape")) continue;
    MeshObject* o = (pass != Pass::Count && shapes < n) ? &list[shapes] : nullptr;
    ++shapes;
    if (pass != Pass::Count)
      WalkVrml2Shape(s, token, pass, o, pass == Pass::Read ? &echo : nullptr, lists);
    if (lists && lists->diverged) break;
  }
  if (count) *count = shapes;
  return kVrmlOk;
}

// The read pass's part after the one walk: the kept points and triangles
// into the records' arrays (made from the counts), each stored triangle
// listed and its progress shown as the read pass does.
void FillVrml2Shapes(const Vrml2Lists& lists, MeshObject* list, int32_t n) {
  TriangleEcho echo;
  for (size_t i = 0; i < lists.shapes.size() && int64_t(i) < n; ++i) {
    const Vrml2ShapeLists& kept = lists.shapes[i];
    MeshObject& o = list[i];
    if (kept.points > 0)
      std::memcpy(o.Vertices, lists.points.Data() + kept.first_point,
                  sizeof(Vec3f) * size_t(kept.points));
    const int32_t capacity = o.TriangleCount;
    ProgressTicker progress = ShapeTriangleProgress(capacity);
    int32_t stored = 0;
    const Triangle* faces = lists.faces.Data() + kept.first_face;
    for (int32_t k = 0; k < kept.faces; ++k) {
      const int32_t f[3] = {faces[k][0], faces[k][1], faces[k][2]};
      StoreTriangle(&o, &stored, capacity, f, &echo, &progress);
    }
    o.TriangleCount = stored;
  }
}

struct Dialect {
  int kind;  // 0 Inventor, 1 VRML 1.0, 2 VRML 2.0
  const char* word1;
  const char* word2;
};
constexpr Dialect kInventor{0, "#Inventor", "V2.1"};
constexpr Dialect kVrml1{1, "#VRML", "V1.0"};
constexpr Dialect kVrml2{2, "#VRML", "V2.0"};

int CountPass(const std::string& path, const Dialect& d, int32_t* count) {
  return d.kind == 2 ? CountVrml2Shapes(path, count) : CountVrmlShapes(path, d.word1, d.word2, count);
}

// Drops the triangles that name a point the object does not have. The read
// pass stores only triangles of its own points, but when it walks a file
// differently from the size pass (a colour whose reading takes the words
// after it) a shape it never reaches keeps the size pass's count over
// zero-filled triangles, which may name points the shape does not hold.
void KeepTrianglesOfOwnPoints(MeshObject& o) {
  if (o.TriangleCount <= 0) return;
  if (!o.Triangles || o.VertexCount <= 0) {
    o.TriangleCount = 0;
    return;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < o.TriangleCount; ++i) {
    const Triangle& f = o.Triangles[i];
    if (f[0] < 0 || f[0] >= o.VertexCount || f[1] < 0 || f[1] >= o.VertexCount || f[2] < 0 ||
        f[2] >= o.VertexCount)
      continue;
    o.Triangles[kept++] = f;
  }
  o.TriangleCount = kept;
}

enum class FileResult { Refused, NoObject, Read };

// The three passes into `out`, nothing of the model touched.
FileResult ReadVrmlFile(const std::string& path, int inventor, int vrml1, int vrml2,
                        PendingMeshObjects* out, bool refuse_quietly) {
  int32_t count = 0;
  int code = -1;
  Dialect d = kVrml2;
  if (vrml1 || inventor) {
    d = vrml1 ? kVrml1 : kInventor;
    code = CountPass(path, d, &count);
  }
  if (code != kVrmlOk) {
    if (!vrml2) return FileResult::Refused;
    d = kVrml2;
    code = CountPass(path, d, &count);
    if (code == kVrmlCannotOpen) return FileResult::Refused;
    if (code != kVrmlOk) count = 0;
    if (refuse_quietly && code != kVrmlOk) return FileResult::Refused;
  }
  if (count <= 0) return FileResult::NoObject;
  out->Create(count);
  bool read = false;
  if (d.kind == 2 && fast_lists) {
    // The size and read passes in one walk, unless the two would differ.
    Vrml2Lists lists;
    if (WalkVrml2(path, Pass::Once, out->list, count, nullptr, &lists) != kVrmlOk)
      return FileResult::Refused;
    if (lists.diverged) {
      out->Create(count);
    } else {
      for (int32_t i = 0; i < count; ++i) AllocateObjectArrays(out->list[i], false);
      FillVrml2Shapes(lists, out->list, count);
      read = true;
    }
  }
  if (!read) {
    const int size = d.kind == 2 ? SizeVrml2Shapes(path, out->list, count)
                                 : SizeVrmlShapes(path, d.word1, d.word2, out->list, count);
    if (size != kVrmlOk) return FileResult::Refused;
    for (int32_t i = 0; i < count; ++i) AllocateObjectArrays(out->list[i], false);
    if (d.kind == 2)
      ReadVrml2Shapes(path, out->list, count);
    else
      ReadVrmlShapes(path, d.word1, d.word2, out->list, count);
  }
  int64_t v = 0, t = 0;
  for (int32_t i = 0; i < count; ++i) {
    KeepTrianglesOfOwnPoints(out->list[i]);
    v += out->list[i].VertexCount;
    t += out->list[i].TriangleCount;
  }
  if (v == 0 || t == 0 || v > INT32_MAX || t > INT32_MAX) return FileResult::NoObject;
  return FileResult::Read;
}

// Writers.

bool HasModel() {
  return MeshRecord.Positions && MeshRecord.Triangles && MeshRecord.TriangleCount > 0;
}

void WritePoints(FileOutput& f, const char* indent, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    const Vec3f& p = MeshRecord.Positions[i];
    f.Text(indent).Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Text(",\n");
  }
}

void WriteTriangleLines(FileOutput& f, int32_t first, int32_t count, int32_t offset) {
  for (int32_t i = first; i < first + count; ++i) {
    const Triangle& t = MeshRecord.Triangles[i];
    f.Text("\t\t\t").Int(t[0] - offset).Text(", ").Int(t[1] - offset).Text(", ").Int(t[2] - offset)
        .Text(", -1\n");
  }
}

// Whether the object list still describes the model, object by object.
bool ObjectsDescribeModel() {
  if (!MeshObjectList || MeshObjectCount < 2 || MeshObjectCount > MeshObjectListSize) return false;
  if (MeshRecord.VertexCount != MeshRecord.BaseVertexCount ||
      MeshRecord.TriangleCount != MeshRecord.BaseTriangleCount)
    return false;
  int64_t v = 0, t = 0;
  for (int32_t i = 0; i < MeshObjectCount; ++i) {
    const MeshObject& o = MeshObjectList[i];
    if (o.VertexCount < 0 || o.TriangleCount < 0) return false;
    for (int64_t k = t; k < t + o.TriangleCount && k < MeshRecord.TriangleCount; ++k)
      for (int c = 0; c < 3; ++c) {
        const int64_t x = MeshRecord.Triangles[k][c];
        if (x < v || x >= v + o.VertexCount) return false;
      }
    v += o.VertexCount;
    t += o.TriangleCount;
  }
  return v == MeshRecord.VertexCount && t == MeshRecord.TriangleCount;
}

void WriteShapeBlock(FileOutput& f, float r, float g, float b, int32_t first_point,
                     int32_t point_count, int32_t first_triangle, int32_t triangle_count) {
  f.Text("\t\tShape {\n").Text("\t\t\tappearance Appearance {\n").Text("\t\t\t\tmaterial Material {\n");
  f.Text("\t\t\t\t\tdiffuseColor ").Fixed(r).Char(' ').Fixed(g).Char(' ').Fixed(b).Char('\n');
  f.Text("\t\t\t\t}\n").Text("\t\t\t}\n").Text("\tgeometry IndexedFaceSet {\n");
  f.Text("\t\tcoord Coordinate {\n").Text("\t\t\tpoint [\n");
  WritePoints(f, "\t\t\t\t", first_point, point_count);
  f.Text("\t\t\t]\n").Text("\t\t}\n").Text("\t\tcoordIndex [");
  for (int32_t i = first_triangle; i < first_triangle + triangle_count; ++i) {
    const Triangle& t = MeshRecord.Triangles[i];
    f.Text("\n\t\t\t\t").Int(t[0] - first_point).Text(", ").Int(t[1] - first_point).Text(", ")
        .Int(t[2] - first_point).Text(", -1");
  }
  f.Text("\n\t\t\t]\n").Text("\t\t}\n\t  }\n");
}

}  // namespace

// The next token as a view: into the stream's buffer when the whole token
// lies there (nothing copied; valid until the stream reads on), else into
// `token`. The tokens and returns of ReadVrmlToken.
int ReadVrmlTokenView(std::string& token, VrmlStream& in, bool comments, std::string_view* view) {
  token.clear();
  int c;
  bool from_buffer;
  for (;;) {
    if (in.pushed_ < 0)
      while (in.p_ < in.e_ && IsBlank(*in.p_)) ++in.p_;
    from_buffer = in.pushed_ < 0 && in.p_ < in.e_;
    c = in.Get();
    while (c >= 0 && IsBlank(c)) {
      from_buffer = in.pushed_ < 0 && in.p_ < in.e_;
      c = in.Get();
    }
    if (c < 0) return -1;
    if (comments && c == '#') {
      if (!in.SkipTo('\n')) return -1;
      continue;
    }
    break;
  }
  if (IsBracket(c)) {
    token.push_back(char(c));
    *view = token;
    return 1;
  }
  // The whole token within the buffer: taken at once, its end left unread.
  if (from_buffer) {
    const unsigned char* b = in.p_ - 1;
    const unsigned char* q = in.p_;
    const unsigned char* limit = b + std::min<size_t>(kMaxToken, size_t(in.e_ - b));
    while (q < limit && !IsBlank(*q) && !IsBracket(*q)) ++q;
    if (q < in.e_) {
      *view = std::string_view(reinterpret_cast<const char*>(b), size_t(q - b));
      in.p_ = q;
      return 1;
    }
  }
  while (c >= 0 && !IsBlank(c) && !IsBracket(c) && token.size() < kMaxToken) {
    token.push_back(char(c));
    c = in.Get();
  }
  // The character after the token goes back: the header reader must see
  // whether it was the line end.
  if (c >= 0) in.Unget(c);
  *view = token;
  return 1;
}

int ReadVrmlToken(std::string& token, VrmlStream& in, bool comments) {
  std::string_view view;
  const int r = ReadVrmlTokenView(token, in, comments, &view);
  if (r > 0 && view.data() != token.data()) token.assign(view);
  return r;
}

// Numbers are parsed where they stand in the buffer; a token that is not one
// is copied out as ReadVrmlToken would leave it.
int ReadVrmlFloats3(float* out, VrmlStream& in, std::string& token) {
  for (int k = 0; k < 3; ++k) {
    std::string_view view;
    if (ReadVrmlTokenView(token, in, true, &view) < 0) return 0;
    float v;
    if (!ParseFloat(view, &v)) {
      if (view.data() != token.data()) token.assign(view);
      PushBackBrace(in, token);
      return 0;
    }
    out[k] = v;
  }
  return 1;
}

void SetVrmlListFastPath(bool on) { fast_lists = on; }

int ReadVrmlPoint(float* out, VrmlStream& in, std::string& token) {
  return ReadVrmlFloats3(out, in, token);
}

int ReadVrmlIndices3(int32_t* out, VrmlStream& in, std::string& token) {
  for (int k = 0; k < 3; ++k) {
    std::string_view view;
    if (ReadVrmlTokenView(token, in, true, &view) < 0) return 0;
    if (!ParseInt(view, &out[k])) {
      if (view.data() != token.data()) token.assign(view);
      PushBackBrace(in, token);
      return 0;
    }
  }
  return 1;
}

int CountVrmlShapes(const std::string& path, const char* word1, const char* word2, int32_t* count) {
  *count = 0;
  return WalkVrml1(path, word1, word2, Pass::Count, nullptr, 0, count);
}
int SizeVrmlShapes(const std::string& path, const char* word1, const char* word2, MeshObject* list,
                   int32_t n) {
  return WalkVrml1(path, word1, word2, Pass::Size, list, n, nullptr);
}
int ReadVrmlShapes(const std::string& path, const char* word1, const char* word2, MeshObject* list,
                   int32_t n) {
  return WalkVrml1(path, word1, word2, Pass::Read, list, n, nullptr);
}
int CountVrml2Shapes(const std::string& path, int32_t* count) {
  *count = 0;
  return WalkVrml2(path, Pass::Count, nullptr, 0, count);
}
int SizeVrml2Shapes(const std::string& path, MeshObject* list, int32_t n) {
  return WalkVrml2(path, Pass::Size, list, n, nullptr);
}
int ReadVrml2Shapes(const std::string& path, MeshObject* list, int32_t n) {
  return WalkVrml2(path, Pass::Read, list, n, nullptr);
}

bool ImportVrml(const std::string& path, int inventor, int vrml1, int vrml2) {
  ProgressBegin();
  PendingMeshObjects pending;
  const FileResult r = ReadVrmlFile(path, inventor, vrml1, vrml2, &pending, false);
  if (r == FileResult::Refused) return false;
  if (r == FileResult::NoObject) {
    platform::ShowError("Error", kVrmlNoObjectText);
    ProgressEnd();
    return false;
  }
  return ImportPendingObjects(pending, false);
}

bool ReadVrmlObjects(const std::string& path, int inventor, int vrml1, int vrml2,
                     int32_t* vertices, int32_t* triangles) {
  PendingMeshObjects pending;
  if (ReadVrmlFile(path, inventor, vrml1, vrml2, &pending, true) != FileResult::Read) {
    ProgressEnd();
    return false;
  }
  AdoptPendingObjects(pending, vertices, triangles);
  return true;
}

int WriteVrml1(const std::string& path) {
  if (!HasModel()) return 0;
  FileOutput f;
  if (!f.Create(path)) return 0;
  f.Text("#VRML V1.0 ascii\n").Text("# ").Text(kVrmlComment).Char('\n');
  f.Text("Separator {\n").Text("\tMaterial {\n").Text("\t\tambientColor 0.1 0.1 0.1\n")
      .Text("\t\tdiffuseColor 0.9 0.9 0.9\n").Text("\t}\n");
  f.Text("\tCoordinate3 {\n").Text("\t\t point [\n");
  WritePoints(f, "\t\t\t", 0, MeshRecord.VertexCount);
  f.Text("\t\t]\n\t}\n");
  f.Text("\tIndexedFaceSet {\n").Text("\t\t coordIndex [\n");
  WriteTriangleLines(f, 0, MeshRecord.TriangleCount, 0);
  f.Text("\t\t]\n\t}\n}\n");
  return f.Finish() ? 1 : 0;
}

int WriteInventor(const std::string& path) {
  if (!HasModel()) return 0;
  FileOutput f;
  if (!f.Create(path)) return 0;
  f.Text("#Inventor V2.1 ascii \n").Text("# ").Text(kVrmlComment).Char('\n').Text(" \n");
  f.Text("Separator { \n ");
  f.Text("\tShapeHints {\n").Text("\t\tvertexOrdering  COUNTERCLOCKWISE\n")
      .Text("\t\tshapeType       UNKNOWN_SHAPE_TYPE\n").Text("\t}\n");
  f.Text("\tMaterialBinding {\n").Text("\t value PER_FACE\n").Text("\t}\n");
  f.Text("\tMaterial{\n").Text("\t\tambientColor 0.1 0.1 0.1\n").Text("\t\tdiffuseColor [\n")
      .Text("\t\t\t0.9 0.9 0.9,\n").Text("\t\t]\n").Text("\t}\n");
  f.Text("\tCoordinate3 { \n ").Text("\t\tpoint [\n");
  WritePoints(f, "\t\t\t", 0, MeshRecord.VertexCount);
  f.Text("\t\t] \n").Text("\t} \n");
  f.Text("\tIndexedFaceSet { \n").Text("\t\tcoordIndex [\n");
  WriteTriangleLines(f, 0, MeshRecord.TriangleCount, 0);
  f.Text("\t\t] \n").Text("\t} \n").Text("} \n");
  return f.Finish() ? 1 : 0;
}

int WriteVrml2(const std::string& path) {
  if (!HasModel()) return 0;
  FileOutput f;
  if (!f.Create(path)) return 0;
  f.Text("#VRML V2.0 utf8\n").Text("# ").Text(kVrmlComment).Char('\n').Text("Group {\n")
      .Text("\tchildren [\n");
  if (ObjectsDescribeModel()) {
    int32_t v = 0, t = 0;
    for (int32_t i = 0; i < MeshObjectCount; ++i) {
      const MeshObject& o = MeshObjectList[i];
      WriteShapeBlock(f, o.Color.r, o.Color.g, o.Color.b, v, o.VertexCount, t, o.TriangleCount);
      v += o.VertexCount;
      t += o.TriangleCount;
    }
  } else {
    WriteShapeBlock(f, 0.9f, 0.9f, 0.9f, 0, MeshRecord.VertexCount, 0, MeshRecord.TriangleCount);
  }
  f.Text("\t]\n}\n");
  return f.Finish() ? 1 : 0;
}

void RegisterVrmlReadersAndWriters() {
  SetImportReader(kReaderVrml1, [](const std::string& p) { return ImportVrml(p, 0, 1, 0) ? 1 : 0; });
  SetImportReader(kReaderVrml2, [](const std::string& p) { return ImportVrml(p, 0, 0, 1) ? 1 : 0; });
  SetImportReader(kReaderInventor,
                  [](const std::string& p) { return ImportVrml(p, 1, 0, 0) ? 1 : 0; });
  SetObjectReader(kObjectReaderVrml1, [](const std::string& p) { return ReadVrmlObjects(p, 0, 1, 0); });
  SetObjectReader(kObjectReaderVrml2, [](const std::string& p) { return ReadVrmlObjects(p, 0, 0, 1); });
  SetObjectReader(kObjectReaderInventor,
                  [](const std::string& p) { return ReadVrmlObjects(p, 1, 0, 0); });
  SetExportWriter("WriteVrml1", WriteVrml1);
  SetExportWriter("WriteVrml2", WriteVrml2);
  SetExportWriter("WriteInventor", WriteInventor);
}
