/*
 * Reads the header and the records of PLY files (ASCII, or binary in either byte order) through a
 * buffered input over the caller's FILE. ReadPlyLibraryHeader parses the header into elements and
 * properties, and it refuses element counts that the file's size cannot hold. The caller then
 * selects an element with PlyElementDescription, names the properties it wants with PlyGetProperty
 * (each with a type and an offset in its own record), may ask PlyKeepOtherProperties for a side
 * record of the rest, and reads with PlyGetElement once per record, or with
 * ply_get_other_properties or PlySkipElement for a whole element. Each change of request marks the
 * plan dirty, and before the next read BuildPlan turns every property into a PlyOp with a
 * converter taken from tables of template functions, so reading a record needs no name lookups.
 * Any read failure marks the handle failed, and Prepare then refuses every later read.
 */
#include "meshio/ply_io/ply_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "meshio/ply_io/decimal_text.h"

namespace {

// Default buffer size for pipes and for large files; Fill always asks fread for the whole free
// space of the buffer.
constexpr size_t kChunkBytes = 1 << 20;
// A header line or ASCII record longer than this is taken for a broken file.
constexpr size_t kMaxLineBytes = size_t(64) << 20;

// Compared with the file's byte order to choose between the native and the swapped converter
// tables.
constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Two accepted spellings of a type (the sized name such as "int8" and the C-style name such as
// "char") and its size in bytes; PlyTypeFromName tries every first name before any second name.
struct TypeName {
  const char* first;
  const char* second;
  int size;
};
// Index = type code.
constexpr TypeName kTypes[] = {{"invalid", "invalid", 0}, {"int8", "char", 1},
                               {"int16", "short", 2},     {"int32", "int", 4},
                               {"uint8", "uchar", 1},     {"uint16", "ushort", 2},
                               {"uint32", "uint", 4},     {"float32", "float", 4},
                               {"float64", "double", 8}};

// Every table in this file that is indexed by a type code is indexed only after this check or
// after a size of 0 has been ruled out.
bool ValidType(int32_t type) { return type >= kPlyInt8 && type <= kPlyFloat64; }

// The three forms every value is produced in.
struct ItemValue {
  // For integer sources this holds the value; for floating-point sources it holds the value
  // truncated toward zero. u has the same 64 bits as i, so a signed -1 reads as 2^64 - 1 there.
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0.0;
};

// Truncation toward zero without the undefined cases (NaN, out of range).
int64_t TruncateToInt(double d) {
  // NaN is the only value for which d == d is false, and it becomes 0.
  if (!(d == d)) return 0;
  // This literal is exactly 2^63, and casting any double at or above it would be undefined, so
  // such values saturate. For example, 1e19 gives INT64_MAX and -3.7 gives -3.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// u holds the two's complement bits of v, so -1 becomes 2^64 - 1 and -1.0.
ItemValue FromSigned(int64_t v) { return {v, static_cast<uint64_t>(v), static_cast<double>(v)}; }
ItemValue FromUnsigned(uint64_t v) {
  return {static_cast<int64_t>(v), v, static_cast<double>(v)};
}
// For example, 3.9 gives i = 3, u = 3, d = 3.9, and -2.5 gives i = -2.
ItemValue FromDouble(double d) {
  int64_t i = TruncateToInt(d);
  return {i, static_cast<uint64_t>(i), d};
}

// Finite values within FLT_MAX, and NaN, convert directly. Larger magnitudes, whose conversion the
// language leaves undefined, become a signed infinity, so 1e300 gives +inf and an infinite input
// stays infinite.
float ToFloat(double d) {
  if (std::fabs(d) <= double(FLT_MAX) || d != d) return static_cast<float>(d);
  return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

// U is an unsigned integer of 1, 2, 4 or 8 bytes. memcpy reads p at any alignment, and the bytes
// are swapped only when the file's order differs from the host's.
template <class U>
U LoadRaw(const unsigned char* p, bool big_endian) {
  U v;
  std::memcpy(&v, p, sizeof v);
  if (big_endian != kHostBigEndian) {
    if constexpr (sizeof(U) == 2) v = __builtin_bswap16(v);
    if constexpr (sizeof(U) == 4) v = __builtin_bswap32(v);
    if constexpr (sizeof(U) == 8) v = __builtin_bswap64(v);
  }
  return v;
}

// get_binary_item on bytes already in memory.
bool DecodeBinaryItem(const unsigned char* p, int32_t type, bool big_endian, ItemValue* v) {
  // Each case widens the file value into all three ItemValue forms. Floats are first rebuilt from
  // their swapped bit pattern, and int8 reads the byte as signed, so 0xFF gives -1.
  switch (type) {
    case kPlyInt8: *v = FromSigned(static_cast<int8_t>(p[0])); return true;
    case kPlyInt16: *v = FromSigned(static_cast<int16_t>(LoadRaw<uint16_t>(p, big_endian))); return true;
    case kPlyInt32: *v = FromSigned(static_cast<int32_t>(LoadRaw<uint32_t>(p, big_endian))); return true;
    case kPlyUint8: *v = FromUnsigned(p[0]); return true;
    case kPlyUint16: *v = FromUnsigned(LoadRaw<uint16_t>(p, big_endian)); return true;
    case kPlyUint32: *v = FromUnsigned(LoadRaw<uint32_t>(p, big_endian)); return true;
    case kPlyFloat32: {
      uint32_t raw = LoadRaw<uint32_t>(p, big_endian);
      float f;
      std::memcpy(&f, &raw, 4);
      *v = FromDouble(f);
      return true;
    }
    case kPlyFloat64: {
      uint64_t raw = LoadRaw<uint64_t>(p, big_endian);
      double d;
      std::memcpy(&d, &raw, 8);
      *v = FromDouble(d);
      return true;
    }
    default:
      // Callers that ignore this result make sure beforehand that the type has a nonzero size.
      std::fprintf(stderr, "get_binary_item: bad type = %d\n", type);
      return false;
  }
}

// Binary values converted straight from the file's bytes to the stored type,
// one function per pair of types and byte order, with the same results as
// get_binary_item followed by store_item.
using PlyConverter = void (*)(const unsigned char* src, unsigned char* dst);

// Maps a type code to its C++ type at compile time, for Load and StoreAs.
template <int32_t T>
struct PlyType;
template <> struct PlyType<kPlyInt8> { using type = int8_t; };
template <> struct PlyType<kPlyInt16> { using type = int16_t; };
template <> struct PlyType<kPlyInt32> { using type = int32_t; };
template <> struct PlyType<kPlyUint8> { using type = uint8_t; };
template <> struct PlyType<kPlyUint16> { using type = uint16_t; };
template <> struct PlyType<kPlyUint32> { using type = uint32_t; };
template <> struct PlyType<kPlyFloat32> { using type = float; };
template <> struct PlyType<kPlyFloat64> { using type = double; };

// Reads one file value of type F. The bytes are swapped as an unsigned integer of the same width,
// because the byte-swap builtins take integers, and memcpy then gives them back their real type.
template <int32_t F, bool Swap>
typename PlyType<F>::type Load(const unsigned char* p) {
  using T = typename PlyType<F>::type;
  using Raw = std::conditional_t<sizeof(T) == 1, uint8_t,
                                 std::conditional_t<sizeof(T) == 2, uint16_t,
                                                    std::conditional_t<sizeof(T) == 4, uint32_t,
                                                                       uint64_t>>>;
  Raw raw;
  std::memcpy(&raw, p, sizeof raw);
  if constexpr (Swap && sizeof(Raw) == 2) raw = __builtin_bswap16(raw);
  if constexpr (Swap && sizeof(Raw) == 4) raw = __builtin_bswap32(raw);
  if constexpr (Swap && sizeof(Raw) == 8) raw = __builtin_bswap64(raw);
  T v;
  std::memcpy(&v, &raw, sizeof v);
  return v;
}

// Converts v to the stored type S and writes it with memcpy, because dst is an offset into the
// caller's record and need not be aligned.
template <int32_t S, class V>
void StoreAs(unsigned char* dst, V v) {
  using T = typename PlyType<S>::type;
  T out;
  if constexpr (std::is_floating_point_v<T>) {
    const double d = static_cast<double>(v);
    // A double beyond the float range becomes an infinity instead of an undefined conversion.
    if constexpr (std::is_same_v<T, float>) out = ToFloat(d);
    else out = d;
  } else {
    // Integers are cut to the stored width; floating-point values are
    // truncated toward zero first.
    uint64_t u;
    // Floating-point values pass through TruncateToInt, so NaN stores 0 and values beyond the
    // int64 range saturate before the width cut.
    if constexpr (std::is_floating_point_v<V>) u = static_cast<uint64_t>(TruncateToInt(v));
    else u = static_cast<uint64_t>(static_cast<int64_t>(v));
    // The cast to the unsigned type of the stored width keeps the low bits, so 300 stored as uint8
    // gives 44 and -1 stored as uint16 gives 65535.
    out = static_cast<T>(static_cast<std::make_unsigned_t<T>>(u));
  }
  std::memcpy(dst, &out, sizeof out);
}

// One instantiation for each file type, stored type and swap choice: 8 x 8 x 2 = 128 functions
// that read and store in a single call.
template <int32_t F, int32_t S, bool Swap>
void Convert(const unsigned char* src, unsigned char* dst) {
  StoreAs<S>(dst, Load<F, Swap>(src));
}

// One row per file type, indexed by stored type code; entry 0 is the invalid code and holds null.
template <int32_t F, bool Swap>
constexpr std::array<PlyConverter, 9> ConverterRow() {
  return {nullptr,
          &Convert<F, kPlyInt8, Swap>,
          &Convert<F, kPlyInt16, Swap>,
          &Convert<F, kPlyInt32, Swap>,
          &Convert<F, kPlyUint8, Swap>,
          &Convert<F, kPlyUint16, Swap>,
          &Convert<F, kPlyUint32, Swap>,
          &Convert<F, kPlyFloat32, Swap>,
          &Convert<F, kPlyFloat64, Swap>};
}

// Indexed first by file type and then by stored type; row 0 (the invalid file type) is all null.
template <bool Swap>
constexpr std::array<std::array<PlyConverter, 9>, 9> ConverterTable() {
  return {std::array<PlyConverter, 9>{},   ConverterRow<kPlyInt8, Swap>(),
          ConverterRow<kPlyInt16, Swap>(), ConverterRow<kPlyInt32, Swap>(),
          ConverterRow<kPlyUint8, Swap>(), ConverterRow<kPlyUint16, Swap>(),
          ConverterRow<kPlyUint32, Swap>(), ConverterRow<kPlyFloat32, Swap>(),
          ConverterRow<kPlyFloat64, Swap>()};
}

// ASCII values: integer types are read as integers, floating-point types as
// doubles, then stored with the same rules.
using IntegerStorer = void (*)(unsigned char* dst, int64_t v);
using RealStorer = void (*)(unsigned char* dst, double v);
// Indexed by stored type; used for ASCII values read as integers, with the same width cut as the
// binary converters.
constexpr IntegerStorer kIntegerStorers[9] = {
    nullptr,
    &StoreAs<kPlyInt8, int64_t>,
    &StoreAs<kPlyInt16, int64_t>,
    &StoreAs<kPlyInt32, int64_t>,
    &StoreAs<kPlyUint8, int64_t>,
    &StoreAs<kPlyUint16, int64_t>,
    &StoreAs<kPlyUint32, int64_t>,
    &StoreAs<kPlyFloat32, int64_t>,
    &StoreAs<kPlyFloat64, int64_t>};
// Indexed by stored type; used for ASCII values read as doubles, which are truncated toward zero
// for integer stored types.
constexpr RealStorer kRealStorers[9] = {
    nullptr,
    &StoreAs<kPlyInt8, double>,
    &StoreAs<kPlyInt16, double>,
    &StoreAs<kPlyInt32, double>,
    &StoreAs<kPlyUint8, double>,
    &StoreAs<kPlyUint16, double>,
    &StoreAs<kPlyUint32, double>,
    &StoreAs<kPlyFloat32, double>,
    &StoreAs<kPlyFloat64, double>};

// Both tables are built at compile time, so ConverterFor only indexes into them.
constexpr auto kNativeConverters = ConverterTable<false>();
constexpr auto kSwappedConverters = ConverterTable<true>();

// The converter from the file type to the stored type; null when either is
// not a type.
PlyConverter ConverterFor(int32_t file_type, int32_t stored_type, bool big_endian) {
  // An invalid code on either side yields null here instead of indexing outside the tables; the
  // readers report null as a bad stored type.
  if (!ValidType(file_type) || !ValidType(stored_type)) return nullptr;
  return big_endian != kHostBigEndian ? kSwappedConverters[file_type][stored_type]
                                      : kNativeConverters[file_type][stored_type];
}

// True when the word starts with an integer; on false, *out is left unwritten.
bool ParseIntegerPrefix(const char* b, const char* e, int64_t* out) {
  return decimal_text::ParseIntegerPrefix(b, e, out) != b;
}

// On false, *out is left unwritten, so the header's version stays 0 when its word is not a number.
bool ParseDoublePrefix(const char* b, const char* e, double* out) {
  return decimal_text::ParseDecimalPrefix(b, e, out) != b;
}

// Words of a header line or ASCII record: runs of characters other than blanks
// and tabs; a word that begins with a double quote runs to the next one (both
// dropped), or to the end of the line when there is none.
class WordCursor {
 public:
  WordCursor(const char* b, const char* e) : p_(b), e_(e) {}
  const char* Position() const { return p_; }
  // Blanks and tabs separate words, and nothing else does. A closed quote ends its word even when
  // more text follows, so "ab"cd gives the words ab and cd.
  bool Next(const char** wb, const char** we) {
    if (stopped_) return false;
    while (p_ < e_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    if (p_ >= e_) return false;
    if (*p_ == '"') {
      const char* start = ++p_;
      const char* q = static_cast<const char*>(std::memchr(p_, '"', size_t(e_ - p_)));
      // With no closing quote, the rest of the line becomes one word and the cursor stops.
      if (!q) {
        *wb = start;
        *we = e_;
        p_ = e_;
        stopped_ = true;
        return true;
      }
      *wb = start;
      *we = q;
      p_ = q + 1;
      return true;
    }
    *wb = p_;
    while (p_ < e_ && *p_ != ' ' && *p_ != '\t') ++p_;
    *we = p_;
    return true;
  }

 private:
  const char* p_;
  const char* e_;
  // Set once an unclosed quote has taken the rest of the line; Next then returns false.
  bool stopped_ = false;
};

// Copies every word of [b, e), with quotes handled as WordCursor handles them.
std::vector<std::string> SplitWords(const char* b, const char* e) {
  std::vector<std::string> words;
  words.reserve(10);
  WordCursor c(b, e);
  const char *wb, *we;
  while (c.Next(&wb, &we)) words.emplace_back(wb, we);
  return words;
}

}  // namespace

// Buffered input over the caller's file.
class PlyInput {
 public:
  // The buffer's size comes from the rest of the file when that size is known.
  explicit PlyInput(FILE* file) : file_(file), buffer_(InitialBufferBytes(file)) {}

  // This pointer and every pointer returned by ReadLine are valid only until the next Ensure, Skip
  // or ReadLine, because Fill moves the unread bytes to the front and may reallocate the buffer.
  const unsigned char* Data() const { return buffer_.data() + pos_; }
  size_t Available() const { return end_ - pos_; }
  // n must not exceed Available().
  void Advance(size_t n) { pos_ += n; }
  // Counts bytes from the FILE's position at construction: base_ holds the bytes that Fill has
  // dropped from the front of the buffer.
  int64_t Consumed() const { return base_ + int64_t(pos_); }

  // At least n bytes at Data(); false when the file ends first.
  bool Ensure(size_t n) {
    // This is a loop because a single fread may return fewer bytes than were asked for.
    while (end_ - pos_ < n) {
      // Once a read has returned nothing, no further read is tried.
      if (eof_) return false;
      if (!Fill(n)) return false;
    }
    return true;
  }

  // Consumes n bytes without holding them all in the buffer: each pass takes what is buffered and
  // reads again only when the buffer is empty. It returns false when the file ends first.
  bool Skip(int64_t n) {
    while (n > 0) {
      if (pos_ == end_ && !Fill(1)) return false;
      size_t k = size_t(std::min<int64_t>(n, int64_t(end_ - pos_)));
      pos_ += k;
      n -= int64_t(k);
    }
    return true;
  }

  // The next line without its line feed (and, in text mode, without a
  // carriage return right before it). False at the end of the file or for a
  // line beyond kMaxLineBytes.
  bool ReadLine(const char** b, const char** e, bool text_mode) {
    size_t scanned = 0;  // bytes after pos_ known to hold no line feed
    for (;;) {
      const size_t available = end_ - pos_;
      const unsigned char* start = buffer_.data() + pos_;
      // The search starts after the bytes already searched on an earlier pass, so a long line is
      // scanned once in total.
      const void* q = std::memchr(start + scanned, '\n', available - scanned);
      if (q) {
        const char* lb = reinterpret_cast<const char*>(start);
        const char* le = static_cast<const char*>(q);
        // The position moves past the line feed even though the line returned excludes it.
        pos_ += size_t(le - lb) + 1;
        // The carriage return is stripped only in text mode; in other modes it stays the last
        // character of the line.
        if (text_mode && le > lb && le[-1] == '\r') --le;
        *b = lb;
        *e = le;
        return true;
      }
      scanned = available;
      // A last line without a line feed is returned as it is; at the end of the file with nothing
      // left, the result is false.
      if (eof_) {
        if (available == 0) return false;
        *b = reinterpret_cast<const char*>(start);
        *e = reinterpret_cast<const char*>(start + available);
        pos_ = end_;
        return true;
      }
      // A line that fills kMaxLineBytes without a line feed is refused rather than growing the
      // buffer further.
      if (available >= kMaxLineBytes) return false;
      // The result is not checked: when nothing more can be read, Fill sets eof_, and the next
      // pass returns the bytes that are left.
      Fill(available + 1);  // keeps the unread bytes in front, so `scanned` stays valid
    }
  }

 private:
  // Moves the unread bytes to the front and reads more; grows the buffer when
  // `wanted` bytes would not fit. False when nothing more could be read.
  bool Fill(size_t wanted) {
    // Compacts the buffer: the unread bytes move to the front, and base_ grows by the same amount,
    // so Consumed() is unchanged.
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      base_ += int64_t(pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    // The buffer grows to at least `wanted`, doubling when that is larger. For example, a
    // 4096-byte buffer asked for 4097 becomes 8192.
    if (wanted > buffer_.size()) buffer_.resize(std::max(wanted, buffer_.size() * 2));
    // A buffer that is full of unread bytes doubles, so fread always has room.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    size_t r = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += r;
    // A read error also returns 0, so it is treated as the end of the file.
    if (r == 0) eof_ = true;
    return r > 0;
  }

  // The rest of a small file, else a chunk: a megabyte made and zeroed for a
  // few bytes would cost more than reading them. The buffer grows when a
  // read asks for more.
  static size_t InitialBufferBytes(FILE* file) {
    struct stat st;
    // Files that cannot be measured (pipes, a failed ftello or fstat) get the default chunk.
    const off_t at = file ? ftello(file) : -1;
    if (!file || at < 0 || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
      return kChunkBytes;
    // One byte beyond the rest of the file leaves room for the read that finds the end, so that
    // read does not double the buffer.
    const int64_t rest = int64_t(st.st_size) - int64_t(at) + 1;
    // Clamped to between 4096 bytes and kChunkBytes: a 100-byte file gets 4096, and a 10 MB file
    // gets 1 MB and reads in chunks.
    return size_t(std::max<int64_t>(4096, std::min<int64_t>(rest, int64_t(kChunkBytes))));
  }

  FILE* file_;
  std::vector<unsigned char> buffer_;
  size_t pos_ = 0, end_ = 0;
  int64_t base_ = 0;
  bool eof_ = false;
};

// Storage for the lists and strings of kept records: blocks that live as long
// as the handle.
class PlyArena {
 public:
  // Each request is rounded up to a multiple of 8, and every block starts as a uint64_t array, so
  // every pointer handed out is 8-aligned. Allocate(5) takes 8 bytes, for example.
  void* Allocate(size_t n) {
    n = (n + 7) & ~size_t(7);
    // When a request does not fit, the rest of the current block is abandoned and a new block is
    // started.
    if (n > free_) {
      // Blocks are at least 64 KiB, and a larger request gets a block of exactly its own size.
      size_t block = std::max<size_t>(n, 64 * 1024);
      blocks_.emplace_back(new uint64_t[block / 8]);
      next_ = reinterpret_cast<unsigned char*>(blocks_.back().get());
      free_ = block;
    }
    void* p = next_;
    next_ += n;
    free_ -= n;
    return p;
  }

 private:
  // Blocks are never freed or moved before the arena itself is destroyed, so every pointer stays
  // valid for the life of the handle.
  std::vector<std::unique_ptr<uint64_t[]>> blocks_;
  unsigned char* next_ = nullptr;
  size_t free_ = 0;
};

namespace {

// kReadPast consumes a value without storing it; kCaller stores into the caller's record and kSide
// into the side record, each at the op's offsets.
enum Destination : int8_t { kReadPast = 0, kCaller = 1, kSide = 2 };

// One step per property of the element, in file order, with everything a record read needs worked
// out in advance.
struct PlyOp {
  int32_t kind;
  // For lists, the type of the items; for strings, int8.
  int32_t file_type;
  int32_t stored_type;
  int32_t count_file_type;
  int32_t count_stored_type;
  // For lists and strings, where the pointer to the items or text goes.
  int32_t offset;
  int32_t count_offset;
  int32_t property;  // index in the element, for its item buffer
  // Holds a Destination value.
  int8_t destination;
  // Binary files: sizes in the file and in the caller's record, and the
  // converters of the value (or items) and of the count.
  int32_t file_size;
  // 0 for anything that is not a list.
  int32_t count_size;
  int32_t stored_size;
  int32_t position;  // in a record of fixed size
  // Null whenever either type is invalid, which includes kReadPast ops, whose stored type stays 0;
  // those ops never call their converters.
  PlyConverter convert;
  PlyConverter convert_count;
  // ASCII files: the storers of the value (or items) and of the count.
  IntegerStorer store_integer;
  RealStorer store_real;
  IntegerStorer store_count_integer;
  RealStorer store_count_real;
};

}  // namespace

// Everything the handle keeps between calls.
struct PlyReaderState {
  explicit PlyReaderState(FILE* f) : input(f) {}
  // It reads ahead, so the FILE's own position runs ahead of what has been consumed; all reading
  // after the header must go through it.
  PlyInput input;
  PlyArena arena;
  PlyOpenMode mode = PlyOpenMode::Text;
  int64_t data_start = 0;  // input offset of the first byte after the header
  int64_t data_bytes = 0;  // bytes after the header
  // One slot per element, filled by PlyKeepOtherProperties; a later call for the same element
  // replaces the slot.
  std::vector<std::unique_ptr<PlySideRecordDescription>> side_descriptions;
  std::vector<PlyOp> plan;
  int64_t plan_fixed_bytes = -1;  // record size when every property is a valid scalar
  // The element the plan was built for; Prepare rebuilds when it differs from the current element.
  int32_t plan_element = -1;
  // Set by every call that changes the selection, the requests or the side record.
  bool plan_dirty = true;
  // One buffer per property index, reused from record to record; a pointer stored into a record
  // stays valid only until the same property's items are read again.
  std::vector<std::vector<unsigned char>> item_buffers;
  // Kept as uint64_t words so the side record is 8-aligned. It is zeroed again on each
  // PlyGetElement call, so the previous record's side values are lost.
  std::vector<uint64_t> side_buffer;
  // True only inside ply_get_other_properties, where items and strings must outlive the record
  // they belong to.
  bool keeping = false;
};

PlyReaderHandle::PlyReaderHandle() = default;
PlyReaderHandle::~PlyReaderHandle() = default;

// 0 for an invalid code, and callers use that 0 to recognise invalid types.
int PlyTypeSize(int32_t type) { return ValidType(type) ? kTypes[type].size : 0; }

// For example, "uchar" gives kPlyUint8 and "float" gives kPlyFloat32; an unknown name such as
// "int64" gives kPlyInvalid, which is only refused when a record is read.
int32_t PlyTypeFromName(const std::string& name) {
  for (int32_t t = kPlyInt8; t <= kPlyFloat64; ++t)
    if (name == kTypes[t].first) return t;
  for (int32_t t = kPlyInt8; t <= kPlyFloat64; ++t)
    if (name == kTypes[t].second) return t;
  return kPlyInvalid;
}

namespace {

// The least number of bytes one record of the element takes in the file. At
// least one for any element, so that no count escapes the size check: a
// record of no properties (or of properties without a valid type, which
// fail when read) would otherwise cost nothing, and 2^31 - 1 of them would
// be read past, or allocated for, out of a file of a few bytes.
int64_t MinimumRecordBytes(const PlyElementInfo& e, int32_t format) {
  // In ASCII, each value takes at least one character plus a separator (the line feed ends the
  // last one), so 3 properties need 6 bytes per record.
  if (format == kPlyAscii) return e.properties.empty() ? 1 : 2 * int64_t(e.properties.size());
  int64_t n = 0;
  for (const PlyPropertyInfo& p : e.properties) {
    // A list counts only its count, because it may hold no items; a string counts its 4-byte
    // length. Invalid types count 0 bytes, so the result is lifted to 1 below.
    if (p.kind == kPlyScalar) n += PlyTypeSize(p.file_type);
    else if (p.kind == kPlyList) n += PlyTypeSize(p.count_file_type);
    else n += 4;
  }
  return std::max<int64_t>(n, 1);
}

// The rest of a comment or obj_info line after its keyword, without the blanks
// and tabs that follow the keyword.
std::string TextAfterKeyword(const char* b, const char* e, const char* keyword) {
  // Tabs become blanks before the search, so "comment\tmade here" gives "made here"; when the
  // keyword is not found, the result is empty.
  std::string line(b, e);
  std::replace(line.begin(), line.end(), '\t', ' ');
  size_t k = line.find(keyword);
  size_t i = k == std::string::npos ? line.size() : k + std::strlen(keyword);
  while (i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

// Only a prefix is parsed, so "12abc" counts as 12. Negative values and values above INT32_MAX are
// refused, and because the parser saturates, so are very long numbers.
bool ParseCount(const std::string& word, int32_t* count) {
  int64_t v;
  if (!ParseIntegerPrefix(word.data(), word.data() + word.size(), &v)) return false;
  if (v < 0 || v > std::numeric_limits<int32_t>::max()) return false;
  *count = int32_t(v);
  return true;
}

// Prints the reason and yields the null handle that ReadPlyLibraryHeader returns.
std::unique_ptr<PlyReaderHandle> Refuse(const char* why) {
  std::fprintf(stderr, "ply header: %s\n", why);
  return nullptr;
}

}  // namespace

std::unique_ptr<PlyReaderHandle> ReadPlyLibraryHeader(FILE* file, PlyOpenMode mode,
                                                      std::vector<std::string>* element_names) {
  if (!file) return nullptr;
  // Remembered because data_bytes is measured from this offset, not from the start of the file.
  const int64_t start = ftello(file);
  auto h = std::make_unique<PlyReaderHandle>();
  h->file = file;
  h->state = std::make_unique<PlyReaderState>(file);
  PlyReaderState& s = *h->state;
  s.mode = mode;
  const bool text = mode == PlyOpenMode::Text;

  const char *b, *e;
  // Both an empty file and a missing "ply" word give null without any message.
  if (!s.input.ReadLine(&b, &e, text)) return nullptr;
  {
    std::vector<std::string> words = SplitWords(b, e);
    if (words.empty() || words[0] != "ply") return nullptr;
  }
  while (s.input.ReadLine(&b, &e, text)) {
    std::vector<std::string> w = SplitWords(b, e);
    // Blank lines are passed over.
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "format") {
      // The format line must have exactly three words, and the format name must be one of the
      // three known names.
      if (w.size() != 3) return nullptr;
      if (w[1] == "ascii") h->format = kPlyAscii;
      else if (w[1] == "binary_big_endian") h->format = kPlyBinaryBigEndian;
      else if (w[1] == "binary_little_endian") h->format = kPlyBinaryLittleEndian;
      else return nullptr;
      double version = 0.0;
      ParseDoublePrefix(w[2].data(), w[2].data() + w[2].size(), &version);
      // A version that is not a number is stored as 0.
      h->version = ToFloat(version);
    } else if (key == "element") {
      PlyElementInfo el;
      if (w.size() < 3) return Refuse("element line without a count");
      if (!ParseCount(w[2], &el.record_count)) return Refuse("element count is not a count");
      el.name = w[1];
      h->elements.push_back(std::move(el));
    } else if (key == "property") {
      if (h->elements.empty()) return Refuse("property before any element");
      PlyPropertyInfo p;
      // For example, "property list uchar int vertex_indices" gives count type uchar, item type
      // int and the name vertex_indices.
      if (w.size() >= 2 && w[1] == "list") {
        if (w.size() < 5) return Refuse("list property lacks words");
        p.kind = kPlyList;
        // Unknown type names are kept as kPlyInvalid here; reading a record that holds them fails.
        p.count_file_type = PlyTypeFromName(w[2]);
        p.file_type = PlyTypeFromName(w[3]);
        p.name = w[4];
      } else if (w.size() >= 2 && w[1] == "string") {
        if (w.size() < 3) return Refuse("string property without a name");
        p.kind = kPlyString;
        p.count_file_type = kPlyInt8;
        p.file_type = kPlyInt8;
        p.name = w[2];
      } else {
        if (w.size() < 3) return Refuse("property lacks words");
        p.kind = kPlyScalar;
        p.file_type = PlyTypeFromName(w[1]);
        p.name = w[2];
      }
      h->elements.back().properties.push_back(std::move(p));
    } else if (key == "comment") {
      h->comments.push_back(TextAfterKeyword(b, e, "comment"));
    } else if (key == "obj_info") {
      h->object_info.push_back(TextAfterKeyword(b, e, "obj_info"));
    } else if (key == "end_header") {
      break;
    }
  }

  // Nothing is requested yet and no side record is set up, whatever came before.
  for (PlyElementInfo& el : h->elements) {
    el.store.assign(el.properties.size(), 0);
    el.side_record_offset = -1;
    el.side_record_size = 0;
  }
  s.side_descriptions.resize(h->elements.size());

  // Counts are checked against what the file can hold before anyone sizes an
  // array by them.
  s.data_start = s.input.Consumed();
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
    // For example, a 1000-byte regular file with a 200-byte header leaves 800 data bytes.
    s.data_bytes = int64_t(st.st_size) - (start < 0 ? 0 : start) - s.input.Consumed();
    int64_t needed = 0;
    // For example, 8 vertices of three float32 values need 96 bytes in binary and 8 x 6 = 48 in
    // ASCII.
    for (const PlyElementInfo& el : h->elements)
      needed += int64_t(el.record_count) * MinimumRecordBytes(el, h->format);
    // The last ASCII record may lack its line feed.
    int64_t slack = h->format == kPlyAscii ? 1 : 0;
    if (needed > s.data_bytes + slack) return Refuse("element counts exceed the file's size");
  } else {
    // For a pipe the size is unknown, so no limit is set; the Remaining checks then pass, and only
    // the end of the input stops a read.
    s.data_bytes = std::numeric_limits<int64_t>::max();
  }

  if (element_names) {
    element_names->clear();
    for (const PlyElementInfo& el : h->elements) element_names->push_back(el.name);
  }
  return h;
}

// Selects the element that the following requests and reads work on. An index outside the elements
// gives null with a warning and leaves the selection unchanged.
const char* PlyElementDescription(PlyReaderHandle& h, int index, int32_t* record_count) {
  if (index < 0 || index >= int(h.elements.size())) {
    std::fprintf(stderr, "Warning:  No element with index %d\n", index);
    return nullptr;
  }
  h.current_element = index;
  h.state->plan_dirty = true;
  if (record_count) *record_count = h.elements[index].record_count;
  return h.elements[index].name.c_str();
}

// Searches the current element for the first property with the requested name and copies the
// caller's stored types and offsets into it, so later records place the value at that offset.
bool PlyGetProperty(PlyReaderHandle& h, const PlyPropertyInfo& request) {
  if (h.current_element < 0) return false;
  PlyElementInfo& el = h.elements[h.current_element];
  for (size_t j = 0; j < el.properties.size(); ++j) {
    PlyPropertyInfo& p = el.properties[j];
    if (p.name != request.name) continue;
    p.stored_type = request.stored_type;
    p.offset = request.offset;
    p.count_stored_type = request.count_stored_type;
    p.count_offset = request.count_offset;
    // A stored property has no slot in a side record; this flag decides between the caller and the
    // side record when the plan is built.
    el.store[j] = 1;
    h.state->plan_dirty = true;
    return true;
  }
  std::fprintf(stderr, "Warning:  Can't find property '%s' in element '%s'\n",
               request.name.c_str(), el.name.c_str());
  return false;
}

// Selects the first element with this name and describes a side record of its properties that are
// not stored at the time of the call. An unknown name gives null without changing the selection.
const PlySideRecordDescription* PlyKeepOtherProperties(PlyReaderHandle& h, const char* element,
                                                       int32_t offset) {
  int index = -1;
  for (size_t i = 0; i < h.elements.size(); ++i)
    if (h.elements[i].name == element) {
      index = int(i);
      break;
    }
  if (index < 0) return nullptr;
  h.current_element = index;
  PlyReaderState& s = *h.state;
  s.plan_dirty = true;
  PlyElementInfo& el = h.elements[index];

  auto d = std::make_unique<PlySideRecordDescription>();
  d->element_name = el.name;
  std::vector<size_t> kept;
  for (size_t j = 0; j < el.properties.size(); ++j)
    if (!el.store[j]) {
      kept.push_back(j);
      PlyPropertyInfo p = el.properties[j];
      p.stored_type = p.file_type;
      p.count_stored_type = p.count_file_type;
      d->properties.push_back(p);
    }
  // Slots by size, largest first, so each is aligned in an 8-aligned record.
  // Pointers take their own size, whatever it is on this platform.
  const int pointer = int(sizeof(void*));
  // For example, with uchar red, float x and a list uchar int on a 64-bit host, the list pointer
  // goes at 0, x at 8, red at 12 and the list count at 13, for a size of 14.
  int32_t size = 0;
  for (int sweep : {8, 4, 2, 1}) {
    for (PlyPropertyInfo& p : d->properties) {
      if (p.kind == kPlyScalar) {
        if (PlyTypeSize(p.file_type) == sweep) {
          p.offset = size;
          size += sweep;
        }
      } else if (p.kind == kPlyList) {
        if (sweep == pointer) {
          p.offset = size;
          size += sweep;
        }
        if (PlyTypeSize(p.count_file_type) == sweep) {
          p.count_offset = size;
          size += sweep;
        }
      } else if (sweep == pointer) {
        p.offset = size;
        size += sweep;
      }
    }
  }
  d->size = size;
  // With every property requested there is no side record, and nothing is written at `offset` in
  // the caller's record.
  if (d->properties.empty()) {
    el.side_record_offset = -1;
    el.side_record_size = 0;
  } else {
    // `offset` is where each caller record receives the pointer to its side record.
    el.side_record_offset = offset;
    el.side_record_size = size;
  }
  s.side_descriptions[index] = std::move(d);
  return s.side_descriptions[index].get();
}

namespace {

// Prints the message when there is one and marks the handle failed, which makes Prepare refuse
// every later read.
bool Fail(PlyReaderHandle& h, const char* message) {
  if (message) std::fputs(message, stderr);
  h.failed = true;
  return false;
}

// Builds one PlyOp per property in file order, along with the fixed record size when there is one.
void BuildPlan(PlyReaderHandle& h) {
  PlyReaderState& s = *h.state;
  const PlyElementInfo& el = h.elements[h.current_element];
  s.plan.clear();
  const PlySideRecordDescription* side =
      el.side_record_offset >= 0 ? s.side_descriptions[h.current_element].get() : nullptr;
  size_t side_index = 0;
  for (size_t j = 0; j < el.properties.size(); ++j) {
    const PlyPropertyInfo& p = el.properties[j];
    PlyOp op{};
    op.kind = p.kind;
    op.file_type = p.file_type;
    op.count_file_type = p.count_file_type;
    op.property = int32_t(j);
    if (el.store[j]) {
      op.destination = kCaller;
      op.stored_type = p.stored_type;
      op.count_stored_type = p.count_stored_type;
      op.offset = p.offset;
      op.count_offset = p.count_offset;
    } else if (side) {
      const PlyPropertyInfo& q = side->properties[side_index++];
      op.destination = kSide;
      op.stored_type = q.stored_type;
      op.count_stored_type = q.count_stored_type;
      op.offset = q.offset;
      op.count_offset = q.count_offset;
    } else {
      op.destination = kReadPast;
    }
    const bool big = h.format == kPlyBinaryBigEndian;
    op.file_size = PlyTypeSize(op.file_type);
    op.count_size = op.kind == kPlyList ? PlyTypeSize(op.count_file_type) : 0;
    op.stored_size = PlyTypeSize(op.stored_type);
    // Null when the stored type is invalid, which is the case for kReadPast ops, whose stored type
    // is 0.
    op.convert = ConverterFor(op.file_type, op.stored_type, big);
    op.convert_count = ConverterFor(op.count_file_type, op.count_stored_type, big);
    const bool stored_valid = ValidType(op.stored_type);
    const bool count_valid = ValidType(op.count_stored_type);
    op.store_integer = stored_valid ? kIntegerStorers[op.stored_type] : nullptr;
    op.store_real = stored_valid ? kRealStorers[op.stored_type] : nullptr;
    op.store_count_integer = count_valid ? kIntegerStorers[op.count_stored_type] : nullptr;
    op.store_count_real = count_valid ? kRealStorers[op.count_stored_type] : nullptr;
    s.plan.push_back(op);
  }
  // A fixed size exists only when every property is a scalar with a valid file type. For example,
  // float x, y, z and uchar a give positions 0, 4, 8 and 12 and a size of 13.
  s.plan_fixed_bytes = 0;
  for (PlyOp& op : s.plan) {
    if (op.kind != kPlyScalar || op.file_size == 0) {
      s.plan_fixed_bytes = -1;
      break;
    }
    op.position = int32_t(s.plan_fixed_bytes);
    s.plan_fixed_bytes += op.file_size;
  }
  // One buffer for each property index, kept across records.
  s.item_buffers.resize(el.properties.size());
  s.plan_element = h.current_element;
  s.plan_dirty = false;
}

// Room for a list's items or a string: a buffer of the handle until the next
// record, or the arena while records are being kept.
unsigned char* ItemStorage(PlyReaderState& s, int32_t property, size_t bytes) {
  // While records are being kept, each list or string gets arena memory so that its pointer
  // survives later records.
  if (s.keeping) return static_cast<unsigned char*>(s.arena.Allocate(bytes));
  std::vector<unsigned char>& buf = s.item_buffers[property];
  // The buffer grows to at least `bytes`, doubling when that is larger, and never shrinks.
  if (buf.size() < bytes) buf.resize(std::max(bytes, buf.size() * 2));
  return buf.data();
}

// The pointer is copied byte by byte, because the offset in the record need not be aligned.
void PutPointer(unsigned char* dst, const void* p) { std::memcpy(dst, &p, sizeof p); }

// Bytes of the file not yet read.
int64_t Remaining(const PlyReaderState& s) {
  // For a pipe, data_bytes is the int64 maximum, so this stays huge and does not limit reads.
  return s.data_bytes - (s.input.Consumed() - s.data_start);
}

// Null for read-past ops: their bytes are consumed, and nothing is written.
unsigned char* Target(const PlyOp& op, unsigned char* caller, unsigned char* side) {
  return op.destination == kCaller ? caller : op.destination == kSide ? side : nullptr;
}

bool BadStoredType(PlyReaderHandle& h, int32_t type) {
  std::fprintf(stderr, "store_item: bad type = %d\n", type);
  return Fail(h, nullptr);
}

bool BadFileType(PlyReaderHandle& h, int32_t type) {
  std::fprintf(stderr, "get_binary_item: bad type = %d\n", type);
  return Fail(h, nullptr);
}

bool ReadBinaryRecord(PlyReaderHandle& h, unsigned char* caller, unsigned char* side) {
  PlyReaderState& s = *h.state;
  PlyInput& in = s.input;
  const bool big = h.format == kPlyBinaryBigEndian;
  const char* eof = "ply_get_element: unexpected end of file\n";
  // Scalar-only records are checked once and converted in place from the buffer.
  if (s.plan_fixed_bytes >= 0) {
    // Scalars only: one check for the whole record.
    if (!in.Ensure(size_t(s.plan_fixed_bytes))) return Fail(h, eof);
    const unsigned char* record = in.Data();
    for (const PlyOp& op : s.plan) {
      // Read-past values are skipped here, but the single Advance below still moves past their
      // bytes.
      unsigned char* base = Target(op, caller, side);
      if (!base) continue;
      if (!op.convert) return BadStoredType(h, op.stored_type);
      op.convert(record + op.position, base + op.offset);
    }
    in.Advance(size_t(s.plan_fixed_bytes));
    return true;
  }
  // Records with lists or strings are read one property at a time, and each step checks its own
  // bytes.
  for (const PlyOp& op : s.plan) {
    unsigned char* base = Target(op, caller, side);
    if (op.kind == kPlyScalar) {
      if (op.file_size == 0) return BadFileType(h, op.file_type);
      if (!in.Ensure(size_t(op.file_size))) return Fail(h, eof);
      if (base) {
        if (!op.convert) return BadStoredType(h, op.stored_type);
        op.convert(in.Data(), base + op.offset);
      }
      in.Advance(size_t(op.file_size));
    } else if (op.kind == kPlyList) {
      if (op.count_size == 0) return BadFileType(h, op.count_file_type);
      if (!in.Ensure(size_t(op.count_size))) return Fail(h, eof);
      ItemValue v;
      // The count type has a nonzero size, so it is valid and decoding cannot fail. A count read
      // from a float is truncated toward zero.
      DecodeBinaryItem(in.Data(), op.count_file_type, big, &v);
      if (base) {
        if (!op.convert_count) return BadStoredType(h, op.count_stored_type);
        // The count is stored from the same bytes through its own converter, separately from the
        // decoded value.
        op.convert_count(in.Data(), base + op.count_offset);
      }
      in.Advance(size_t(op.count_size));
      const int64_t count = v.i;
      // For example, an int8 count byte of 0xFF decodes as -1.
      if (count < 0) return Fail(h, "ply_get_element: negative list count\n");
      if (count == 0) {
        // An empty list stores a null items pointer.
        if (base) PutPointer(base + op.offset, nullptr);
        continue;
      }
      if (op.file_size == 0) return BadFileType(h, op.file_type);
      // Divided rather than multiplied: a count read from a float can be 2^63 - 1.
      if (count > Remaining(s) / op.file_size) return Fail(h, eof);
      const int64_t bytes = count * op.file_size;
      // Unstored lists are skipped without being held in the buffer as a whole.
      if (!base) {
        if (!in.Skip(bytes)) return Fail(h, eof);
        continue;
      }
      if (!op.convert) return BadStoredType(h, op.stored_type);
      // The whole list is brought into the buffer at once; the Remaining check above bounds how
      // large it can grow.
      if (!in.Ensure(size_t(bytes))) return Fail(h, eof);
      // Room is sized by the stored type, since each item is converted as it is copied.
      unsigned char* items = ItemStorage(s, op.property, size_t(count) * size_t(op.stored_size));
      const unsigned char* src = in.Data();
      for (int64_t k = 0; k < count; ++k)
        op.convert(src + k * op.file_size, items + k * op.stored_size);
      in.Advance(size_t(bytes));
      PutPointer(base + op.offset, items);
    } else {
      // A string is a 4-byte length in the file's byte order, followed by that many bytes with no
      // terminator.
      if (!in.Ensure(4)) return Fail(h, eof);
      const int32_t length = static_cast<int32_t>(LoadRaw<uint32_t>(in.Data(), big));
      in.Advance(4);
      if (length < 0 || length > Remaining(s)) return Fail(h, eof);
      if (!base) {
        if (!in.Skip(length)) return Fail(h, eof);
        continue;
      }
      if (!in.Ensure(size_t(length))) return Fail(h, eof);
      // One extra byte holds the terminating zero that is added to the stored text.
      unsigned char* text = ItemStorage(s, op.property, size_t(length) + 1);
      std::memcpy(text, in.Data(), size_t(length));
      text[length] = 0;
      in.Advance(size_t(length));
      PutPointer(base + op.offset, text);
    }
  }
  return true;
}

// One ASCII value, read as get_ascii_item reads its word.
struct AsciiValue {
  // True for float32 and float64 file types, whose words are read as doubles.
  bool real;
  int64_t integer;
  double number;
  // A count read as a real is truncated, so "3.7" counts 3.
  int64_t Count() const { return real ? TruncateToInt(number) : integer; }
};

enum class AsciiRead { kValue, kNoWord, kBad };

// Reads the value of the next word of the line at `p` and moves `p` past the
// word. The number is parsed where the word starts (it ends at the first
// character that cannot continue it), so the word is scanned once.
AsciiRead ReadAsciiValue(const char*& p, const char* e, int32_t type, AsciiValue* v) {
  while (p < e && (*p == ' ' || *p == '\t')) ++p;
  // The line has ended before this value, which means the record has too few values.
  if (p >= e) return AsciiRead::kNoWord;
  const char* wb = p;
  const char* limit = e;
  const bool quoted = *p == '"';
  if (quoted) {
    wb = p + 1;
    const char* q = static_cast<const char*>(std::memchr(wb, '"', size_t(e - wb)));
    limit = q ? q : e;
    p = q ? q + 1 : e;  // an open quote runs to the end of the line
  }
  const char* end;
  // Integer types read only an integer prefix, so "3.5" for an int property gives 3, and the rest
  // of the word is passed over below.
  if (type == kPlyFloat32 || type == kPlyFloat64) {
    v->real = true;
    end = decimal_text::ParseDecimalPrefix(wb, limit, &v->number);
  } else if (ValidType(type)) {
    v->real = false;
    end = decimal_text::ParseIntegerPrefix(wb, limit, &v->integer);
  } else {
    std::fprintf(stderr, "get_ascii_item: bad type = %d\n", type);
    return AsciiRead::kBad;
  }
  // After an unquoted number, the rest of its word is skipped unread.
  if (!quoted) {
    const char* we = end;
    while (we < e && *we != ' ' && *we != '\t') ++we;
    p = we;
    limit = we;
  }
  // Nothing could be parsed at the start of the word; at most 64 characters of it are shown.
  if (end == wb) {
    std::fprintf(stderr, "get_ascii_item: '%.*s' is not a number\n",
                 int(std::min<ptrdiff_t>(limit - wb, 64)), wb);
    return AsciiRead::kBad;
  }
  return AsciiRead::kValue;
}

bool ReadAsciiRecord(PlyReaderHandle& h, unsigned char* caller, unsigned char* side) {
  PlyReaderState& s = *h.state;
  const char *lb, *le;
  // Each record is one line; words left on it after the last property are not looked at.
  if (!s.input.ReadLine(&lb, &le, s.mode == PlyOpenMode::Text))
    return Fail(h, "ply_get_element: unexpected end of file\n");
  const char* p = lb;
  const char* short_line = "ply_get_element: too few values in a record\n";
  // The short-line message goes out only when the line runs out; ReadAsciiValue has already
  // printed the reason for a word that is not a number.
  auto value = [&](int32_t type, AsciiValue* v) {
    switch (ReadAsciiValue(p, le, type, v)) {
      case AsciiRead::kValue: return true;
      case AsciiRead::kNoWord: return Fail(h, short_line);
      default: return Fail(h, nullptr);
    }
  };
  // Chooses the real or the integer storer according to how the word was read; both are null
  // together, since both come from the same type check.
  auto store = [&](IntegerStorer si, RealStorer sr, int32_t type, unsigned char* dst,
                   const AsciiValue& v) {
    if (!si) return BadStoredType(h, type);
    if (v.real) sr(dst, v.number);
    else si(dst, v.integer);
    return true;
  };
  for (const PlyOp& op : s.plan) {
    unsigned char* base = Target(op, caller, side);
    AsciiValue v;
    if (op.kind == kPlyScalar) {
      if (!value(op.file_type, &v)) return false;
      if (base && !store(op.store_integer, op.store_real, op.stored_type, base + op.offset, v))
        return false;
    } else if (op.kind == kPlyList) {
      if (!value(op.count_file_type, &v)) return false;
      // For example, a uchar count "3" followed by "0 1 2".
      const int64_t count = v.Count();
      if (count < 0) return Fail(h, "ply_get_element: negative list count\n");
      // Each item needs at least two characters of the line.
      if (count > (le - lb) / 2 + 1) return Fail(h, short_line);
      if (base && !store(op.store_count_integer, op.store_count_real, op.count_stored_type,
                         base + op.count_offset, v))
        return false;
      if (count == 0) {
        if (base) PutPointer(base + op.offset, nullptr);
        continue;
      }
      unsigned char* items = nullptr;
      if (base) {
        // Checked once before the loop, which is why the stores inside it can ignore the result.
        if (!op.store_integer) return BadStoredType(h, op.stored_type);
        items = ItemStorage(s, op.property, size_t(count) * size_t(op.stored_size));
      }
      // Items are read even when nothing stores them, so the position on the line stays right for
      // the next property.
      for (int64_t k = 0; k < count; ++k) {
        if (!value(op.file_type, &v)) return false;
        if (items) store(op.store_integer, op.store_real, op.stored_type, items + k * op.stored_size, v);
      }
      if (base) PutPointer(base + op.offset, items);
    } else {
      // A string is the next word, quoted or not, taken by the same rules as header words.
      WordCursor words(p, le);
      const char *wb, *we;
      if (!words.Next(&wb, &we)) return Fail(h, short_line);
      p = words.Position();
      if (base) {
        size_t n = size_t(we - wb);
        unsigned char* text = ItemStorage(s, op.property, n + 1);
        std::memcpy(text, wb, n);
        text[n] = 0;
        PutPointer(base + op.offset, text);
      }
    }
  }
  return true;
}

// Reads one record of the current element under the current plan.
bool ReadRecord(PlyReaderHandle& h, unsigned char* caller, unsigned char* side) {
  return h.format == kPlyAscii ? ReadAsciiRecord(h, caller, side)
                               : ReadBinaryRecord(h, caller, side);
}

// Refuses after any failure or when no element is selected, and rebuilds the plan only when
// something has changed.
bool Prepare(PlyReaderHandle& h) {
  if (h.failed || h.current_element < 0) return false;
  PlyReaderState& s = *h.state;
  if (s.plan_dirty || s.plan_element != h.current_element) BuildPlan(h);
  return true;
}

}  // namespace

// Reads the next record of the current element into `record`.
bool PlyGetElement(PlyReaderHandle& h, void* record) {
  if (!Prepare(h)) return false;
  PlyReaderState& s = *h.state;
  const PlyElementInfo& el = h.elements[h.current_element];
  unsigned char* caller = static_cast<unsigned char*>(record);
  unsigned char* side = nullptr;
  if (el.side_record_offset >= 0) {
    // The side buffer gets one word more than the side record needs: a size of 14 takes 3 words,
    // or 24 bytes.
    s.side_buffer.assign((size_t(el.side_record_size) + 7) / 8 + 1, 0);
    side = reinterpret_cast<unsigned char*>(s.side_buffer.data());
    // The caller's record receives a pointer to the side buffer, whose contents last until the
    // next call.
    PutPointer(caller + el.side_record_offset, side);
  }
  return ReadRecord(h, caller, side);
}

// Reads every record of the current element into one block of side records that the handle owns,
// and returns that block.
const PlyKeptElement* ply_get_other_properties(PlyReaderHandle& h) {
  if (h.failed || h.current_element < 0) return nullptr;
  const std::string name = h.elements[h.current_element].name;
  auto kept = std::make_unique<PlyKeptElement>();
  kept->name = name;
  const PlySideRecordDescription* d = PlyKeepOtherProperties(h, name.c_str(), 0);
  if (!d) {
    std::fprintf(stderr, "ply_get_other_properties: Can't find element '%s'\n", name.c_str());
    // The element's records are skipped, so the input stands at the next element.
    PlySkipElement(h);
    return nullptr;
  }
  const PlyElementInfo& el = h.elements[h.current_element];
  // A copy, so the kept element stays correct if the element's description is later replaced.
  kept->description = *d;
  kept->record_count = el.record_count;
  if (!Prepare(h)) return nullptr;
  PlyReaderState& s = *h.state;
  // Requested properties have no place in a kept record: read them past.
  std::vector<PlyOp> plan = s.plan;
  for (PlyOp& op : s.plan)
    if (op.destination == kCaller) op.destination = kReadPast;
  const size_t size = size_t(el.side_record_size);
  // Records are laid one after another at `size` bytes each, and the block starts zeroed.
  kept->records.assign(size * size_t(el.record_count), 0);
  s.keeping = true;
  bool ok = true;
  for (int32_t r = 0; r < el.record_count && ok; ++r)
    ok = ReadRecord(h, nullptr, size ? kept->records.data() + size * size_t(r) : nullptr);
  s.keeping = false;
  s.plan = std::move(plan);
  // On failure, the records that were read are lost, and the handle is already marked failed.
  if (!ok) return nullptr;
  h.kept_elements.push_back(std::move(kept));
  return h.kept_elements.back().get();
}

// Reads past every record of the current element without storing anything, and keeps the plan for
// later calls.
bool PlySkipElement(PlyReaderHandle& h) {
  if (!Prepare(h)) return false;
  const PlyElementInfo& el = h.elements[h.current_element];
  // Nothing is stored: read every property past.
  PlyReaderState& s = *h.state;
  std::vector<PlyOp> plan = s.plan;
  // The destinations are cleared only for this loop; the saved plan is restored afterward.
  for (PlyOp& op : s.plan) op.destination = kReadPast;
  bool ok = true;
  for (int32_t r = 0; r < el.record_count && ok; ++r) ok = ReadRecord(h, nullptr, nullptr);
  s.plan = std::move(plan);
  return ok;
}
