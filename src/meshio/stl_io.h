#pragma once
// STL files, binary and ASCII: the type probe, the count and read passes of
// each encoding, the triangle soup and its indexed forms, the import into the
// current model and the writer.
#include <cstdint>
#include <string>

#include "model/triangle_soup.h"
#include "model/types.h"

// The result of a count pass: three vertices per facet, and the facets.
struct StlCounts {
  int32_t VertexCount = 0;
  int32_t FacetCount = 0;
};

inline constexpr const char* kStlFileErrorText = "File header doesn't match or incompatible file.";

// The type probe: binary when the file's size is exactly 84 + 50 x its facet
// count, or when any of the (up to) 128 bytes after the count is above 127;
// otherwise ASCII. A file that cannot be opened shows "Error encountered while
// importing *.stl file." and gives kCannotOpen.
enum class StlEncoding { kCannotOpen, kAscii, kBinary };
StlEncoding ProbeStl(const std::string& path);
// The probe as a truth value: a file that cannot be opened counts as ASCII.
bool IsBinaryStl(const std::string& path);

// The count passes. Both start the progress display. (0, 0) when the file
// cannot be opened, holds no facet, or (binary) promises more facets than its
// size holds; the ASCII pass also when a facet's corner lacks its numbers.
StlCounts CountBinaryStl(const std::string& path);
StlCounts CountAsciiStl(const std::string& path);

// The read passes: facet normals and soup, for at most expected / 3 facets.
// ReadBinaryStl returns 1 (0 when the file cannot be opened); records missing
// from a short file become all-zero facets. ReadAsciiStl returns the number of
// vertices read (0 when the file cannot be opened or a corner lacks its
// numbers) and ends the progress display at the end of the file.
int ReadBinaryStl(Vec3f* facet_normals, float* soup, const std::string& path,
                  int32_t expected_vertices);
int ReadAsciiStl(Vec3f* facet_normals, float* soup, const std::string& path,
                 int32_t expected_vertices);

// Replaces the current model by the file's mesh. The whole file is read and
// checked before the model is reset: a bad file shows its message and leaves
// the previous model; a file that cannot be opened shows the probe's box
// alone.
bool ImportStl(const std::string& path);

// Writes the triangles as binary (the user answers Yes) or ASCII STL. False
// without positions, triangles or face normals, for no triangles, or when the
// file cannot be written completely.
bool WriteStl(const std::string& path, int32_t triangle_count, const Vec3f* positions,
              const Triangle* triangles, const Vec3f* face_normals);

// "Your computer RAM memory is not enough to process this operation." titled
// "Error", a one-second pause and the orderly shut-down.
[[noreturn]] void ExitOutOfMemory();
