#pragma once
// Reading PLY files: ASCII and binary in either byte order. The header is
// parsed into elements and properties; the records of one element after the
// other are then read into records laid out by the caller, each requested
// property converted to the caller's type at the caller's offset. Properties
// nobody asked for are read past, or kept in a side record.
//
// Nothing here assumes the size of a pointer or the host byte order: values
// are assembled byte by byte and pointers are copied into caller records with
// memcpy.
//
// Malformed input never ends the process: the functions that read records
// return false after writing the reason to the error stream, and the handle
// stays failed (PlyReaderHandle::failed).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Type codes of the property values. Both spellings of a name are accepted;
// an unknown name gives 0.
enum PlyTypeCode : int32_t {
  kPlyInvalid = 0,
  kPlyInt8 = 1,
  kPlyInt16 = 2,
  kPlyInt32 = 3,
  kPlyUint8 = 4,
  kPlyUint16 = 5,
  kPlyUint32 = 6,
  kPlyFloat32 = 7,
  kPlyFloat64 = 8,
};

// Property kinds.
inline constexpr int32_t kPlyScalar = 0;
inline constexpr int32_t kPlyList = 1;
inline constexpr int32_t kPlyString = 2;

// File formats.
inline constexpr int32_t kPlyAscii = 1;
inline constexpr int32_t kPlyBinaryBigEndian = 2;
inline constexpr int32_t kPlyBinaryLittleEndian = 3;

// How the caller opened the file. In text mode a carriage return right before
// a line feed belongs to the line end (as a text-mode stream delivers it); in
// binary mode it is an ordinary character.
enum class PlyOpenMode { Text, Binary };

// Size in bytes of a type code (0 for an invalid code).
int PlyTypeSize(int32_t type);
// The code of a type name ("float32" or "float", ...); 0 when unknown.
int32_t PlyTypeFromName(const std::string& name);

// A declared property and, in the same shape, a caller's request for one.
struct PlyPropertyInfo {
  std::string name;
  int32_t file_type = kPlyInvalid;
  int32_t stored_type = kPlyInvalid;
  int32_t offset = 0;  // of the value in the caller's record
  int32_t kind = kPlyScalar;
  int32_t count_file_type = kPlyInvalid;  // lists
  int32_t count_stored_type = kPlyInvalid;
  int32_t count_offset = 0;
};

struct PlyElementInfo {
  std::string name;
  int32_t record_count = 0;
  std::vector<PlyPropertyInfo> properties;  // header order
  std::vector<char> store;                  // 1 once the property is requested
  int32_t side_record_offset = -1;          // -1: no side records
  int32_t side_record_size = 0;
};

// What PlyKeepOtherProperties sends to side records.
struct PlySideRecordDescription {
  std::string element_name;
  int32_t size = 0;
  std::vector<PlyPropertyInfo> properties;  // stored types = file types, offsets in the side record
};

// The records of an element that ply_get_other_properties kept. Lists and
// strings inside them point into storage that the handle owns.
struct PlyKeptElement {
  std::string name;
  int32_t record_count = 0;
  PlySideRecordDescription description;
  std::vector<unsigned char> records;  // record_count x description.size bytes
};

struct PlyReaderState;  // buffers and per-element plans, internal

struct PlyReaderHandle {
  PlyReaderHandle();
  ~PlyReaderHandle();
  PlyReaderHandle(const PlyReaderHandle&) = delete;
  PlyReaderHandle& operator=(const PlyReaderHandle&) = delete;

  FILE* file = nullptr;  // not owned: the caller closes it
  int32_t format = kPlyAscii;
  float version = 0.0f;
  std::vector<PlyElementInfo> elements;  // header order
  std::vector<std::string> comments;
  std::vector<std::string> object_info;
  int32_t current_element = -1;
  std::vector<std::unique_ptr<PlyKeptElement>> kept_elements;
  // Set by the first malformed or truncated record; every later read fails.
  bool failed = false;

  std::unique_ptr<PlyReaderState> state;
};

// Reads the header from the file as the caller opened it (at its start). Returns
// none when the file is refused: the first word is not "ply", the format line
// is wrong, a line that declares an element or property lacks words or holds an
// impossible count, or the elements need more bytes than the file holds after
// its header. A handle is returned when the file ends before "end_header".
// element_names (optional) receives the element names in header order.
std::unique_ptr<PlyReaderHandle> ReadPlyLibraryHeader(FILE* file, PlyOpenMode mode,
                                                      std::vector<std::string>* element_names);

// Makes element `index` current and returns its name (nullptr for an index out
// of range, after a warning on the error stream) and its record count.
const char* PlyElementDescription(PlyReaderHandle& handle, int index, int32_t* record_count);

// Looks the request's name up among the current element's properties. Found:
// the request's stored type, offset, count stored type and count offset are
// taken over, the property is marked for storing and true is returned.
bool PlyGetProperty(PlyReaderHandle& handle, const PlyPropertyInfo& request);

// Makes the element current and sends every property that is not requested to
// a side record whose pointer each record read stores at `offset` in the
// caller's record. nullptr for an unknown element. When every property is
// requested no side records are made.
const PlySideRecordDescription* PlyKeepOtherProperties(PlyReaderHandle& handle,
                                                       const char* element, int32_t offset);

// Reads the next record of the current element into the caller's record.
// Lists store a pointer to count items of the stored type (null for count 0),
// strings a pointer to a terminated copy; these, and the side record, live in
// buffers of the handle until the next call. False (and the handle failed) on a
// truncated or malformed record.
bool PlyGetElement(PlyReaderHandle& handle, void* record);

// Reads all records of the current element and keeps their unrequested
// properties in the handle's list of kept elements; returns that entry, or
// nullptr after a read failure.
const PlyKeptElement* ply_get_other_properties(PlyReaderHandle& handle);

// Reads past all records of the current element, keeping nothing.
bool PlySkipElement(PlyReaderHandle& handle);

