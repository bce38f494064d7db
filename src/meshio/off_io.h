#pragma once
// Geomview OFF and COFF (a colour per vertex) triangle meshes. The reader
// takes triangles only: "3 a b c" polygons are stored (in reverse file order:
// the file's first triangle is the model's last), "2 a b" polygons count
// towards the polygon count but leave their slot (0, 0, 0), polygons of 4 or
// more vertices refuse the file.
#include <cstdint>
#include <string>

#include "model/types.h"

inline constexpr const char* kOffFileErrorText =
    "File data doesn't match or incompatible. Please try to match your file "
    "with the sample obj "
    "file of this software.";

struct OffCounts {
  int32_t VertexCount = 0;
  int32_t PolygonCount = 0;
};

// The reader's result codes.
enum OffReadResult : int {
  kOffCannotOpen = 0,
  kOffDone = 1,
  kOffHeaderError = 2,
  kOffVertexError = 3,
  kOffPolygon2Error = 5,
  kOffPolygon3Error = 6,
  kOffIndexError = 7,
  kOffPolygonError = 8,
};

// The vertex and polygon counts, from the keyword line ("OFF V F" or
// "COFF V F"; blank and comment lines before it are passed over) or else from
// the next line that is not blank or a comment ("V F ..."). (0, 0) when the file cannot be opened, when no form matches
// (with the header message on the standard error stream), or when the counts
// are more than the file's size can hold.
OffCounts ReadOffCounts(const std::string& path);

// 1 when the first word (after blank and comment lines) is "COFF" (any
// case); otherwise 0, with a note on the standard error stream.
int OffHasColors(const std::string& path);

// Fill positions (and colours, r g b from 0 to 255 divided by 255, alpha 1)
// and triangles for the file, whose counts must be `counts` (the arrays hold
// that many). Return an OffReadResult; every error writes its reason to the
// standard error stream as "\n\nFile descriptor %d: %s\n\n". Coordinates or
// colours that are not finite are a vertex-list error. A file whose polygons
// end before the polygon count is read as far as it goes: the polygons it
// holds fill the first *polygons_read slots (still in reverse file order) and
// the caller takes that many; the slots beyond are left as they were.
int ReadColoredOff(const std::string& path, const OffCounts& counts, Vec3f* positions,
                   Triangle* triangles, ColorRGBA* colors, int32_t* polygons_read = nullptr);
int ReadOff(const std::string& path, const OffCounts& counts, Vec3f* positions,
            Triangle* triangles, int32_t* polygons_read = nullptr);

// Replaces the current model by the file's mesh (with the file's colours for
// COFF); a file whose polygons end early gives the triangles it holds. The
// file is read and checked before the model is reset: a bad file (no polygon
// at all among them) shows kOffFileErrorText and leaves the model.
bool ImportOff(const std::string& path);

// Writes the current model as OFF, or as COFF when it has colours and the
// user wants them. False for no positions or triangles, no triangle, or a
// failed write.
bool WriteOff(const std::string& path);
