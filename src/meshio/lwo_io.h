#pragma once
// LightWave objects (LWO2, an IFF container, big-endian): points and
// polygons read into the model, polygons fanned into triangles; the model
// written as one layer. The file's y and z axes are the model's z and y.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/types.h"

class FileOutput;

inline constexpr const char* kLwoOpenErrorText = "Could not open the file.";
inline constexpr const char* kLwoWriteErrorText = "Could not write the file.";
inline constexpr const char* kLwoTooLargeText = "File data is too large or incompatible file.";
inline constexpr const char* kLwoComment = "Created by KvqScanner v1.4.0";

// A cursor over the bytes of a chunk: every read checks the bytes left and
// is false (nothing read) past them.
struct LwoCursor {
  const unsigned char* p;
  const unsigned char* end;
  size_t Left() const { return size_t(end - p); }
};
bool ReadBigEndian(LwoCursor& c, uint16_t* v);
bool ReadBigEndian32(LwoCursor& c, uint32_t* v);
// (x, z, y) of the three floats read: the model's axes.
bool ReadLwoVec12(LwoCursor& c, Vec3f* v);
bool ReadLwoId4(LwoCursor& c, char id[5]);
// The text to its zero, the pad byte of an odd length consumed.
bool ReadLwoS0(LwoCursor& c, std::string* text);
// A point index of 2 bytes, or 4 when the first is 0xFF (its low 24 bits);
// *remaining goes down by the bytes read.
bool ReadLwoVx(LwoCursor& c, uint32_t* index, int64_t* remaining);

void WriteLwoId4(FileOutput& f, const char* id);
void WriteLwoU2(FileOutput& f, uint16_t v);
void WriteLwoU4(FileOutput& f, uint32_t v);
void WriteLwoF4(FileOutput& f, float v);
// Writes x, z, y.
void WriteLwoVec12(FileOutput& f, float x, float y, float z);
// 2 bytes below 0xFF00, else 0xFF and three bytes.
void WriteLwoVx(FileOutput& f, uint32_t index);

// Replaces the model with the file's points and triangles. Every refusal
// shows one "Error" box (kLwoOpenErrorText, or "File data doesn't match or
// incompatible." for a damaged or empty file) and keeps the model. Each
// fanned triangle is reversed, so that the writer's files read back as
// written and faces keep the orientation other LightWave readers give them.
bool ReadLwo(const std::string& path);
// Writes the model as one layer; false without a box when there is nothing
// to write, with a box when it is too large or cannot be written.
bool WriteLwo(const std::string& path);

void RegisterLwoReaderAndWriter();
