/*
 * Exercises the PLY reading library: type names and sizes, header parsing, and record reads in
 * ascii and both binary byte orders. Reads follow an order: ReadPlyLibraryHeader turns an open
 * file into a handle, PlyElementDescription selects an element, PlyGetProperty registers each
 * wanted property's stored type and offset in the caller's record, and each PlyGetElement fills
 * one record. Unrequested properties can go to side records, or a whole element can be kept or
 * skipped. The fixture writes the bytes to a fresh temporary file and keeps the file and handle
 * open until the next Open or the test's end.
 */
#include "meshio/ply_io/ply_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "meshio_test_util.h"

namespace {

using meshio_test::Bytes;
using meshio_test::TempDir;
using meshio_test::WriteFile;

// An open file and the handle read from it.
struct Opened {
  FILE* file = nullptr;
  std::unique_ptr<PlyReaderHandle> handle;
  // The handle is released before the file it reads from is closed.
  ~Opened() {
    handle.reset();
    if (file) std::fclose(file);
  }
};

class PlyLibrary : public ::testing::Test {
 protected:
  // Writes the bytes and reads the header back.
  void Open(const std::string& bytes, PlyOpenMode mode = PlyOpenMode::Binary) {
    // Each call writes a new numbered file; assigning ply_ closes the previous file and handle.
    const std::string path = dir_.Path("t" + std::to_string(files_++) + ".ply");
    WriteFile(path, bytes);
    ply_ = std::make_unique<Opened>();
    // The file is always opened as binary; only the mode argument decides how line ends are
    // treated, as CarriageReturnsByMode shows.
    ply_->file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(ply_->file, nullptr);
    // A refused header leaves a null handle, which tests check through h(); names_ receives the
    // element names in header order.
    ply_->handle = ReadPlyLibraryHeader(ply_->file, mode, &names_);
  }
  PlyReaderHandle* h() { return ply_->handle.get(); }

  TempDir dir_;
  int files_ = 0;
  std::unique_ptr<Opened> ply_;
  std::vector<std::string> names_;
};

// A scalar request: the property name, the type to store it as, and its byte offset in the
// caller's record.
PlyPropertyInfo Request(const std::string& name, int32_t stored, size_t offset) {
  PlyPropertyInfo r;
  r.name = name;
  r.stored_type = stored;
  r.offset = int32_t(offset);
  return r;
}

// A list request: the items go at offset as a pointer to an array of the stored type, and the
// count goes at count_offset as count_stored.
PlyPropertyInfo ListRequest(const std::string& name, int32_t stored, size_t offset,
                            int32_t count_stored, size_t count_offset) {
  PlyPropertyInfo r = Request(name, stored, offset);
  r.kind = kPlyList;
  r.count_stored_type = count_stored;
  r.count_offset = int32_t(count_offset);
  return r;
}

template <class T>
T Field(const void* record, size_t offset) {
  T v;
  // Copying the bytes instead of casting lets T be read at offsets not aligned for it, such as 22
  // or 23 in the side record below.
  std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
  return v;
}

TEST(PlyTypes, BothSpellingsGiveOneCode) {
  const struct {
    const char* first;
    const char* second;
    int32_t code;
    int size;
  } kCases[] = {{"int8", "char", 1, 1},    {"int16", "short", 2, 2},   {"int32", "int", 3, 4},
                {"uint8", "uchar", 4, 1},  {"uint16", "ushort", 5, 2}, {"uint32", "uint", 6, 4},
                {"float32", "float", 7, 4}, {"float64", "double", 8, 8}};
  // Codes run from 1 to 8, and each size is the byte width of its type.
  for (const auto& c : kCases) {
    EXPECT_EQ(PlyTypeFromName(c.first), c.code) << c.first;
    EXPECT_EQ(PlyTypeFromName(c.second), c.code) << c.second;
    EXPECT_EQ(PlyTypeSize(c.code), c.size);
  }
  // 64-bit integers have no code, and the invalid code has size 0.
  EXPECT_EQ(PlyTypeFromName("int64"), kPlyInvalid);
  EXPECT_EQ(PlyTypeSize(kPlyInvalid), 0);
}

TEST_F(PlyLibrary, HeaderVariants) {
  // Size traces: 1000 float records need 4000 bytes after the header, so 3996 is refused and 4000
  // accepted; 100 records of an int64 property need 100 bytes, and 99 fall short. A header cut
  // before end_header is still accepted.
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } kCases[] = {
      {"minimal", "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nend_header\n", true},
      {"not ply", "plx\nformat ascii 1.0\nend_header\n", false},
      {"empty file", "", false},
      {"format with a fourth word", "ply\nformat ascii 1.0 extra\nend_header\n", false},
      {"format with two words", "ply\nformat ascii\nend_header\n", false},
      {"unknown format", "ply\nformat binary 1.0\nend_header\n", false},
      {"element without count", "ply\nformat ascii 1.0\nelement vertex\nend_header\n", false},
      {"negative count", "ply\nformat ascii 1.0\nelement vertex -1\nend_header\n", false},
      {"property before element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n", false},
      {"list lacking its name",
       "ply\nformat ascii 1.0\nelement face 0\nproperty list uchar int\nend_header\n", false},
      {"property without name", "ply\nformat ascii 1.0\nelement v 0\nproperty float\nend_header\n",
       false},
      {"unknown words are ignored",
       "ply\nformat ascii 1.0\nCreated by some tool\nelement v 0\nproperty float x\nend_header\n",
       true},
      {"ends before end_header", "ply\nformat ascii 1.0\nelement v 0\n", true},
      {"count beyond the file's size",
       "ply\nformat binary_little_endian 1.0\nelement v 1000\nproperty float x\nend_header\n" +
           std::string(3996, '\0'),
       false},
      {"count the file holds",
       "ply\nformat binary_little_endian 1.0\nelement v 1000\nproperty float x\nend_header\n" +
           std::string(4000, '\0'),
       true},
      // A record of no properties, or of none with a valid type, still takes
      // a byte: 2^31 - 1 of them are not read past out of a short file.
      {"records of no properties beyond the file's size",
       "ply\nformat binary_little_endian 1.0\nelement v 2147483647\nend_header\n" +
           std::string(16, '\0'),
       false},
      {"records of invalid types beyond the file's size",
       "ply\nformat binary_big_endian 1.0\nelement v 100\nproperty foo x\nend_header\n" +
           std::string(99, '\0'),
       false},
      {"records of no properties the file holds",
       "ply\nformat binary_little_endian 1.0\nelement v 16\nend_header\n" + std::string(16, '\0'),
       true},
  };
  // Open reads in binary mode, so these headers use plain line feeds.
  for (const auto& c : kCases) {
    Open(c.text);
    EXPECT_EQ(h() != nullptr, c.accepted) << c.what;
  }
}

TEST_F(PlyLibrary, HeaderContents) {
  // Text after comment and obj_info is kept without the blanks or tab that follow the keyword.
  // uchar and uint8 give the same type, a string property reports int8 as its file type, and an
  // int64 property stays listed with the invalid type. The 100 trailing bytes are enough for the
  // two records the size check counts.
  Open(
      "ply\nformat binary_big_endian 1.5\ncomment   three blanks\ncomment\ttab\n"
      "obj_info   made here\nelement vertex 2\nproperty uchar red\nproperty uint8 green\n"
      "property list uchar int vertex_indices\nproperty string label\n"
      "property int64 unknown\nelement face 0\nend_header\n" +
      std::string(100, '\0'));
  ASSERT_NE(h(), nullptr);
  EXPECT_EQ(h()->format, kPlyBinaryBigEndian);
  EXPECT_FLOAT_EQ(h()->version, 1.5f);
  ASSERT_EQ(h()->comments.size(), 2u);
  EXPECT_EQ(h()->comments[0], "three blanks");
  EXPECT_EQ(h()->comments[1], "tab");
  ASSERT_EQ(h()->object_info.size(), 1u);
  EXPECT_EQ(h()->object_info[0], "made here");
  EXPECT_EQ(names_, (std::vector<std::string>{"vertex", "face"}));
  const PlyElementInfo& v = h()->elements[0];
  EXPECT_EQ(v.record_count, 2);
  ASSERT_EQ(v.properties.size(), 5u);
  EXPECT_EQ(v.properties[0].file_type, kPlyUint8);
  EXPECT_EQ(v.properties[1].file_type, kPlyUint8);
  EXPECT_EQ(v.properties[2].kind, kPlyList);
  EXPECT_EQ(v.properties[2].count_file_type, kPlyUint8);
  EXPECT_EQ(v.properties[2].file_type, kPlyInt32);
  EXPECT_EQ(v.properties[3].kind, kPlyString);
  EXPECT_EQ(v.properties[3].file_type, kPlyInt8);
  EXPECT_EQ(v.properties[4].file_type, kPlyInvalid);
  // No side record has been asked for yet.
  EXPECT_EQ(v.side_record_offset, -1);
}

TEST_F(PlyLibrary, ByteOrderOfTheFormatLine) {
  // These four bytes read as 1.0 only when taken big-endian; little-endian gives some other value.
  const std::string data = std::string("\x3F\x80\x00\x00", 4);
  for (bool big : {true, false}) {
    Open(std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
         " 1.0\nelement v 1\nproperty float x\nend_header\n" + data);
    ASSERT_NE(h(), nullptr);
    // An element must be selected before its properties can be requested.
    PlyElementDescription(*h(), 0, nullptr);
    ASSERT_TRUE(PlyGetProperty(*h(), Request("x", kPlyFloat32, 0)));
    float x = 0;
    ASSERT_TRUE(PlyGetElement(*h(), &x));
    if (big) EXPECT_EQ(x, 1.0f);
    else EXPECT_NE(x, 1.0f);
  }
}

// One record with a property of every type, read in each format and stored as
// double, int32 and uint8.
TEST_F(PlyLibrary, EveryTypeInEveryFormat) {
  const char* kTypeNames[] = {"char", "short", "int", "uchar", "ushort", "uint", "float", "double"};
  const double kValues[] = {-5, -300, -70000, 200, 60000, 4000000000.0, -1.75, 2.25};
  std::string header_props;
  for (int t = 0; t < 8; ++t)
    header_props += std::string("property ") + kTypeNames[t] + " p" + std::to_string(t) + "\n";
  auto binary = [&](bool big) {
    std::string d;
    d += Bytes<int8_t>(-5, big);
    d += Bytes<int16_t>(-300, big);
    d += Bytes<int32_t>(-70000, big);
    d += Bytes<uint8_t>(200, big);
    d += Bytes<uint16_t>(60000, big);
    d += Bytes<uint32_t>(4000000000u, big);
    d += Bytes<float>(-1.75f, big);
    d += Bytes<double>(2.25, big);
    return d;
  };
  const struct {
    const char* format;
    std::string data;
  } kFormats[] = {{"ascii", "-5 -300 -70000 200 60000 4000000000 -1.75 2.25\n"},
                  {"binary_little_endian", binary(false)},
                  {"binary_big_endian", binary(true)}};
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.format);
    // r persists across the three passes, and each pass writes one of its arrays, so after the
    // loop all three hold the same record.
    struct {
      double d[8];
      int32_t i[8];
      uint8_t u[8];
    } r{};
    // One request per property is what the library keeps: read the file once
    // per stored type.
    for (int pass = 0; pass < 3; ++pass) {
      Open(std::string("ply\nformat ") + f.format + " 1.0\nelement v 1\n" + header_props +
           "end_header\n" + f.data);
      ASSERT_NE(h(), nullptr);
      PlyElementDescription(*h(), 0, nullptr);
      for (int t = 0; t < 8; ++t) {
        const std::string name = "p" + std::to_string(t);
        // The offsets place property t in slot t of the array this pass fills.
        if (pass == 0) PlyGetProperty(*h(), Request(name, kPlyFloat64, offsetof(decltype(r), d) + 8 * t));
        if (pass == 1) PlyGetProperty(*h(), Request(name, kPlyInt32, offsetof(decltype(r), i) + 4 * t));
        if (pass == 2) PlyGetProperty(*h(), Request(name, kPlyUint8, offsetof(decltype(r), u) + t));
      }
      ASSERT_TRUE(PlyGetElement(*h(), &r));
    }
    // All eight values fit a double exactly, so equality holds in every format.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(r.d[t], kValues[t]) << t;
    // Integers cut to 32 bits; floats truncated toward zero.
    EXPECT_EQ(r.i[5], int32_t(uint32_t(4000000000u)));
    EXPECT_EQ(r.i[6], -1);
    EXPECT_EQ(r.i[7], 2);
    EXPECT_EQ(r.i[0], -5);
    // Cut to 8 bits.
    EXPECT_EQ(r.u[1], uint8_t(-300));
    EXPECT_EQ(r.u[3], 200);
    EXPECT_EQ(r.u[4], uint8_t(60000));
  }
}

TEST_F(PlyLibrary, AsciiRecordsWordsListsAndStrings) {
  // In record one a quoted string is one word and words past the last property are ignored; record
  // two has an empty list; record three is separated by tabs and double blanks.
  Open(
      "ply\nformat ascii 1.0\nelement v 3\nproperty float x\n"
      "property list uchar int l\nproperty string s\nend_header\n"
      "1.5 2 7 8 \"two words\" extra words\n"
      "2.5 0 plain\n"
      "\t3.5  1  9\tlast\n");
  ASSERT_NE(h(), nullptr);
  PlyElementDescription(*h(), 0, nullptr);
  struct {
    float x;
    int32_t count;
    int32_t* items;
    char* text;
  } r{};
  ASSERT_TRUE(PlyGetProperty(*h(), Request("x", kPlyFloat32, offsetof(decltype(r), x))));
  ASSERT_TRUE(PlyGetProperty(*h(), ListRequest("l", kPlyInt32, offsetof(decltype(r), items),
                                               kPlyInt32, offsetof(decltype(r), count))));
  // A string is requested with the invalid stored type, and its text lands as a char pointer at
  // the offset.
  ASSERT_TRUE(PlyGetProperty(*h(), Request("s", kPlyInvalid, offsetof(decltype(r), text))));
  ASSERT_TRUE(PlyGetElement(*h(), &r));
  EXPECT_EQ(r.x, 1.5f);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.items[0], 7);
  EXPECT_EQ(r.items[1], 8);
  EXPECT_STREQ(r.text, "two words");
  ASSERT_TRUE(PlyGetElement(*h(), &r));
  // An empty list stores a null item pointer, not a zero-length array.
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.items, nullptr);
  EXPECT_STREQ(r.text, "plain");
  ASSERT_TRUE(PlyGetElement(*h(), &r));
  EXPECT_EQ(r.x, 3.5f);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.items[0], 9);
  EXPECT_STREQ(r.text, "last");
  // Three good records leave the handle's failure flag clear.
  EXPECT_FALSE(h()->failed);
}

TEST_F(PlyLibrary, RequestsAndElementIndices) {
  Open("ply\nformat ascii 1.0\nelement v 1\nproperty float x\nend_header\n1\n");
  ASSERT_NE(h(), nullptr);
  int32_t count = -1;
  // Indices 1 and -1 lie outside this one-element header and give null; a valid index returns the
  // name and writes the record count.
  EXPECT_EQ(PlyElementDescription(*h(), 1, &count), nullptr);
  EXPECT_EQ(PlyElementDescription(*h(), -1, &count), nullptr);
  EXPECT_STREQ(PlyElementDescription(*h(), 0, &count), "v");
  EXPECT_EQ(count, 1);
  // A name the element lacks is refused; a known one sets that property's store flag.
  EXPECT_FALSE(PlyGetProperty(*h(), Request("y", kPlyFloat32, 0)));
  EXPECT_TRUE(PlyGetProperty(*h(), Request("x", kPlyFloat32, 0)));
  EXPECT_EQ(h()->elements[0].store[0], 1);
}

// Bad records end the read with false, never the process.
TEST_F(PlyLibrary, MalformedRecordsFail) {
  // Among the cases, the ascii file announces two records and holds one, a list of 9 has 2 items
  // on its line, the binary list asks for 1000000000 items with 8 bytes left, and the string asks
  // for 500 bytes with 3 left.
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"ascii end of file",
       "ply\nformat ascii 1.0\nelement v 2\nproperty float x\nend_header\n12345\n"},
      {"ascii too few words",
       "ply\nformat ascii 1.0\nelement v 1\nproperty float x\nproperty float y\nend_header\n1\n  "},
      {"ascii word that is no number",
       "ply\nformat ascii 1.0\nelement v 1\nproperty float x\nend_header\nabc\n"},
      {"ascii list longer than its line",
       "ply\nformat ascii 1.0\nelement v 1\nproperty list int int l\nend_header\n9 1 2\n"},
      {"ascii negative list count",
       "ply\nformat ascii 1.0\nelement v 1\nproperty list int int l\nend_header\n-1 4\n"},
      {"ascii unknown type",
       "ply\nformat ascii 1.0\nelement v 1\nproperty int64 x\nend_header\n1\n"},
      {"binary unknown type",
       "ply\nformat binary_little_endian 1.0\nelement v 1\nproperty int64 x\nend_header\n" +
           std::string(8, '\0')},
      {"binary list beyond the file",
       "ply\nformat binary_little_endian 1.0\nelement v 1\nproperty list uint int l\nend_header\n" +
           Bytes<uint32_t>(1000000000u) + std::string(8, '\0')},
      {"binary negative list count",
       "ply\nformat binary_little_endian 1.0\nelement v 1\nproperty list int int l\nend_header\n" +
           Bytes<int32_t>(-2) + std::string(8, '\0')},
      {"binary string beyond the file",
       "ply\nformat binary_little_endian 1.0\nelement v 1\nproperty string s\nend_header\n" +
           Bytes<int32_t>(500) + "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Open(c.text);
    ASSERT_NE(h(), nullptr);
    PlyElementDescription(*h(), 0, nullptr);
    // Every property is requested by its kind, all inside the 32-byte record: a list's count at 0
    // and its items at 8, a string at 8, and a scalar as a double at 0.
    for (const PlyPropertyInfo& p : h()->elements[0].properties) {
      if (p.kind == kPlyList) PlyGetProperty(*h(), ListRequest(p.name, kPlyInt32, 8, kPlyInt32, 0));
      else if (p.kind == kPlyString) PlyGetProperty(*h(), Request(p.name, kPlyInvalid, 8));
      else PlyGetProperty(*h(), Request(p.name, kPlyFloat64, 0));
    }
    alignas(8) unsigned char record[32] = {};
    // Records are read until one fails; each case must fail no later than its last record.
    bool all = true;
    for (int32_t r = 0; r < h()->elements[0].record_count && all; ++r)
      all = PlyGetElement(*h(), record);
    EXPECT_FALSE(all);
    // The failure is recorded on the handle, and later reads fail at once.
    EXPECT_TRUE(h()->failed);
    EXPECT_FALSE(PlyGetElement(*h(), record));
  }
}

TEST_F(PlyLibrary, TruncatedBinaryRecordFails) {
  // The header check allows the list's items to be missing (a list may be
  // empty); the read notices.
  Open("ply\nformat binary_little_endian 1.0\nelement f 1\nproperty list uchar int l\nend_header\n" +
       std::string("\x03\x01\x00\x00\x00", 5));
  // The count byte announces 3 int items, but only 4 bytes (one item) follow.
  ASSERT_NE(h(), nullptr);
  PlyElementDescription(*h(), 0, nullptr);
  PlyGetProperty(*h(), ListRequest("l", kPlyInt32, 8, kPlyInt32, 0));
  alignas(8) unsigned char record[16] = {};
  EXPECT_FALSE(PlyGetElement(*h(), record));
}

// Unrequested properties go to a side record laid out largest slot first;
// pointers take their own size.
TEST_F(PlyLibrary, SideRecordsKeepTheOtherProperties) {
  // The data follows header order: uchar 7, double -0.5, a list of the 2 ints 10 and 20, float 3,
  // short -9, and the requested float 42.
  std::string data;
  data += Bytes<uint8_t>(7);
  data += Bytes<double>(-0.5);
  data += Bytes<uint8_t>(2) + Bytes<int32_t>(10) + Bytes<int32_t>(20);
  data += Bytes<float>(3.0f);
  data += Bytes<int16_t>(-9);
  data += Bytes<float>(42.0f);
  Open("ply\nformat binary_little_endian 1.0\nelement v 1\nproperty uchar u\n"
       "property double d\nproperty list uchar int l\nproperty float f\nproperty short s\n"
       "property float x\nend_header\n" +
       data);
  ASSERT_NE(h(), nullptr);
  PlyElementDescription(*h(), 0, nullptr);
  struct {
    float x;
    void* side;
  } r{};
  ASSERT_TRUE(PlyGetProperty(*h(), Request("x", kPlyFloat32, offsetof(decltype(r), x))));
  // Every property of v that was not requested goes into a side record whose pointer is stored at
  // r.side.
  const PlySideRecordDescription* d =
      PlyKeepOtherProperties(*h(), "v", int32_t(offsetof(decltype(r), side)));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->properties.size(), 5u);
  const size_t ptr = sizeof(void*);
  // u, d, l, f, s in header order.
  const PlyPropertyInfo &u = d->properties[0], &dd = d->properties[1], &l = d->properties[2],
                        &f = d->properties[3], &s = d->properties[4];
  EXPECT_EQ(dd.offset, 0);
  // With 8-byte pointers the double sits at 0, the list pointer at 8, the float at 16, the short
  // at 20, the one-byte u at 22 and the list's one-byte count at 23, 24 bytes in all; other
  // pointer sizes are not checked.
  if (ptr == 8) {
    EXPECT_EQ(l.offset, 8);
    EXPECT_EQ(f.offset, 16);
    EXPECT_EQ(s.offset, 20);
    EXPECT_EQ(u.offset, 22);
    EXPECT_EQ(l.count_offset, 23);
    EXPECT_EQ(d->size, 24);
  }
  ASSERT_TRUE(PlyGetElement(*h(), &r));
  EXPECT_EQ(r.x, 42.0f);
  ASSERT_NE(r.side, nullptr);
  EXPECT_EQ(Field<uint8_t>(r.side, size_t(u.offset)), 7);
  EXPECT_EQ(Field<double>(r.side, size_t(dd.offset)), -0.5);
  EXPECT_EQ(Field<uint8_t>(r.side, size_t(l.count_offset)), 2);
  const int32_t* items = Field<const int32_t*>(r.side, size_t(l.offset));
  EXPECT_EQ(items[0], 10);
  EXPECT_EQ(items[1], 20);
  EXPECT_EQ(Field<float>(r.side, size_t(f.offset)), 3.0f);
  EXPECT_EQ(Field<int16_t>(r.side, size_t(s.offset)), -9);
}

TEST_F(PlyLibrary, OtherElementsAreKeptOrSkipped) {
  const std::string text =
      "ply\nformat ascii 1.0\nelement edge 2\nproperty int a\nproperty list uchar float w\n"
      "element v 1\nproperty float x\nend_header\n1 2 0.5 0.25\n3 0\n9.5\n";
  // Text mode; the edge element comes first, with records 1 (0.5, 0.25) and 3 with an empty list,
  // followed by v with 9.5.
  Open(text, PlyOpenMode::Text);
  ASSERT_NE(h(), nullptr);
  PlyElementDescription(*h(), 0, nullptr);
  // With element 0 selected, all of its records are read into one block kept under the element's
  // name.
  const PlyKeptElement* kept = ply_get_other_properties(*h());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "edge");
  ASSERT_EQ(kept->record_count, 2);
  const PlySideRecordDescription& d = kept->description;
  const unsigned char* r0 = kept->records.data();
  // Records lie d.size bytes apart.
  const unsigned char* r1 = r0 + d.size;
  EXPECT_EQ(Field<int32_t>(r0, size_t(d.properties[0].offset)), 1);
  EXPECT_EQ(Field<uint8_t>(r0, size_t(d.properties[1].count_offset)), 2);
  const float* w = Field<const float*>(r0, size_t(d.properties[1].offset));
  EXPECT_EQ(w[0], 0.5f);
  EXPECT_EQ(w[1], 0.25f);
  EXPECT_EQ(Field<int32_t>(r1, size_t(d.properties[0].offset)), 3);
  // The empty list leaves a null items pointer.
  EXPECT_EQ(Field<const float*>(r1, size_t(d.properties[1].offset)), nullptr);
  // The next element reads on from the right place.
  PlyElementDescription(*h(), 1, nullptr);
  PlyGetProperty(*h(), Request("x", kPlyFloat32, 0));
  float x = 0;
  ASSERT_TRUE(PlyGetElement(*h(), &x));
  EXPECT_EQ(x, 9.5f);

  // Reopened, the edge element is skipped without being kept, and v reads the same value.
  Open(text, PlyOpenMode::Text);
  PlyElementDescription(*h(), 0, nullptr);
  ASSERT_TRUE(PlySkipElement(*h()));
  PlyElementDescription(*h(), 1, nullptr);
  PlyGetProperty(*h(), Request("x", kPlyFloat32, 0));
  ASSERT_TRUE(PlyGetElement(*h(), &x));
  EXPECT_EQ(x, 9.5f);
}

// In text mode a carriage return before a line feed belongs to the line end;
// in binary mode it is part of the line, so "ply\r" is not "ply".
TEST_F(PlyLibrary, CarriageReturnsByMode) {
  const std::string text =
      "ply\r\nformat ascii 1.0\r\nelement v 1\r\nproperty float x\r\nend_header\r\n2.5\r\n";
  // Text mode drops the carriage returns, so 2.5 is read.
  Open(text, PlyOpenMode::Text);
  ASSERT_NE(h(), nullptr);
  PlyElementDescription(*h(), 0, nullptr);
  PlyGetProperty(*h(), Request("x", kPlyFloat32, 0));
  float x = 0;
  ASSERT_TRUE(PlyGetElement(*h(), &x));
  EXPECT_EQ(x, 2.5f);
  // The same bytes give no handle in binary mode.
  Open(text, PlyOpenMode::Binary);
  EXPECT_EQ(h(), nullptr);
}

}  // namespace
