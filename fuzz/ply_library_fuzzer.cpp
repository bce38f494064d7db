// The PLY reader library under the fuzzer, beside any caller's choices: the
// header read in text and in binary mode, then every element read record by
// record with its properties requested into a record laid out here (every
// other element's unrequested properties kept in side records), or kept
// whole by ply_get_other_properties. Every value, list and side record the
// library hands over is read back, so that a pointer or count it got wrong
// shows under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "meshio/ply_io/ply_io.h"

namespace {

constexpr int32_t kSlot = 16;  // bytes per property in the caller's record
volatile unsigned char sink;

void Touch(const void* p, size_t bytes) {
  const unsigned char* c = static_cast<const unsigned char*>(p);
  unsigned char x = 0;
  for (size_t i = 0; i < bytes; ++i) x ^= c[i];
  sink = x;
}

const void* PointerAt(const unsigned char* record, int32_t offset) {
  const void* p;
  std::memcpy(&p, record + offset, sizeof p);
  return p;
}

// Requests the properties of the current element (every one, or every
// second one) into slots of kSlot bytes: value or pointer first, a list's
// count 8 bytes on; stored types vary with the property's place.
void RequestProperties(PlyReaderHandle& h, int element, bool every_second) {
  const std::vector<PlyPropertyInfo> declared = h.elements[size_t(element)].properties;
  for (size_t j = 0; j < declared.size(); ++j) {
    if (every_second && j % 2) continue;
    PlyPropertyInfo r;
    r.name = declared[j].name;
    r.kind = declared[j].kind;
    r.stored_type = int32_t((j + size_t(element)) % 8 + 1);
    r.offset = int32_t(j) * kSlot;
    r.count_stored_type = kPlyInt32;
    r.count_offset = int32_t(j) * kSlot + 8;
    PlyGetProperty(h, r);
  }
}

// Reads back what a record received.
void TouchRecord(const PlyReaderHandle& h, int element, const unsigned char* record,
                 const PlySideRecordDescription* side) {
  const PlyElementInfo& e = h.elements[size_t(element)];
  for (size_t j = 0; j < e.properties.size(); ++j) {
    if (!e.store[j]) continue;
    const PlyPropertyInfo& p = e.properties[j];
    const unsigned char* slot = record + int32_t(j) * kSlot;
    if (p.kind == kPlyList) {
      int32_t count;
      std::memcpy(&count, slot + 8, sizeof count);
      const void* items = PointerAt(slot, 0);
      if (count > 0 && items) Touch(items, size_t(count) * size_t(PlyTypeSize(p.stored_type)));
    } else if (p.kind == kPlyString) {
      const char* text = static_cast<const char*>(PointerAt(slot, 0));
      if (text) Touch(text, std::strlen(text));
    } else {
      Touch(slot, size_t(PlyTypeSize(p.stored_type)));
    }
  }
  if (side && e.side_record_offset >= 0) {
    const void* s = PointerAt(record, e.side_record_offset);
    if (s) Touch(s, size_t(side->size));
  }
}

void ReadFile(const std::string& path, PlyOpenMode mode) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fuzz_support::Fail("cannot open the input file");
  std::vector<std::string> names;
  auto h = ReadPlyLibraryHeader(f, mode, &names);
  if (h) {
    if (names.size() != h->elements.size()) fuzz_support::Fail("element names lost");
    for (int i = 0; i < int(h->elements.size()); ++i) {
      int32_t count = 0;
      if (!PlyElementDescription(*h, i, &count)) fuzz_support::Fail("an element vanished");
      if (i % 2 == 1) {
        ply_get_other_properties(*h);
        continue;
      }
      const size_t properties = h->elements[size_t(i)].properties.size();
      std::vector<unsigned char> record(size_t(kSlot) * (properties + 1), 0);
      RequestProperties(*h, i, i % 4 == 2);
      const PlySideRecordDescription* side =
          PlyKeepOtherProperties(*h, names[size_t(i)].c_str(), int32_t(properties) * kSlot);
      // A later element of the same name made current instead: read that one's
      // records no further.
      if (h->current_element != i) break;
      for (int32_t r = 0; r < count; ++r) {
        if (!PlyGetElement(*h, record.data())) break;
        TouchRecord(*h, i, record.data(), side);
      }
    }
  }
  h.reset();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Setup();
  const std::string path = fuzz_support::WriteInput(data, size, "library.ply");
  ReadFile(path, PlyOpenMode::Text);
  ReadFile(path, PlyOpenMode::Binary);
  return 0;
}
