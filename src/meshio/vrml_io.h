#pragma once
// VRML 1.0, Inventor 2.1 and VRML 2.0 text files through the program's own
// token scanner: each Coordinate3 (VRML 1.0, Inventor) or Shape (VRML 2.0)
// becomes one object record with its points and triangles (faces of exactly
// three indices), in three passes (count, size, read); and the three writers.
#include <cstdint>
#include <string>
#include <string_view>

#include "meshio/file_input.h"

struct MeshObject;

inline constexpr const char* kVrmlNoObjectText =
    "File is not compatible or it does not have any object. Please try again with different file.";
inline constexpr const char* kVrmlComment = "Created by KvqScanner v1.4.0";

// Codes of the passes. Every code but 0 and 1 also writes its line to the
// standard error stream.
enum VrmlCode {
  kVrmlCannotOpen = 0,
  kVrmlOk = 1,
  kVrmlHeaderError = 2,        // "VRML header format error"
  kVrmlDialectError = 3,       // "VRML1 header format error" / "VRML2 header format error"
  kVrmlPointError = 4,         // "VRML file format error: v"
  kVrmlFaceError = 5,          // "VRML file format error: t"
};

// Character source of the scanner over an opened file, with one character of
// push-back.
class VrmlStream {
 public:
  explicit VrmlStream(FileInput& in) : in_(in) {}
  ~VrmlStream() { Sync(); }
  VrmlStream(const VrmlStream&) = delete;
  VrmlStream& operator=(const VrmlStream&) = delete;
  int Get() {
    if (pushed_ >= 0) {
      const int c = pushed_;
      pushed_ = -1;
      return c;
    }
    if (p_ == e_ && !Refill()) return -1;
    return *p_++;
  }
  void Unget(int c) { pushed_ = c; }
  // The unread bytes of the buffer, for the list readers that scan in
  // place: [Cursor(), BufferEnd()), empty while a character is pushed back;
  // valid until the next Get or refill. MoveTo(p) consumes up to p.
  const unsigned char* Cursor() const { return p_; }
  const unsigned char* BufferEnd() const { return pushed_ >= 0 ? p_ : e_; }
  void MoveTo(const unsigned char* p) { p_ = p; }
  // Reads past characters up to and including c; false when the file ends
  // first.
  bool SkipTo(int c);
  // Reads past digits, signs, points, commas and blanks: the
  // inside of a list of numbers, up to what ends it.
  void SkipNumberList();

 private:
  friend int ReadVrmlTokenView(std::string& token, VrmlStream& in, bool comments,
                               std::string_view* view);
  bool Refill();
  void Sync();
  FileInput& in_;
  const unsigned char* p_ = nullptr;
  const unsigned char* e_ = nullptr;
  const unsigned char* start_ = nullptr;
  int pushed_ = -1;
};

// The next token into `token`: a run of up to 100 characters other than
// blanks and commas (commas separate list entries as blanks do). "{", "}",
// "[" and "]" are tokens of their own wherever they stand, so "Shape{"
// gives "Shape" and "{". With `comments` a token starting with "#" skips the
// rest of its line. Returns 1, or -1 at the end of the file.
int ReadVrmlToken(std::string& token, VrmlStream& in, bool comments = true);
int ReadVrmlTokenView(std::string& token, VrmlStream& in, bool comments, std::string_view* view);
// Three tokens parsed as floats (each whole token a number). 1 when all
// three parse, else 0; the first token that is not a number is pushed back
// unless it is "]", so that the caller sees braces.
int ReadVrmlFloats3(float* out, VrmlStream& in, std::string& token);
int ReadVrmlPoint(float* out, VrmlStream& in, std::string& token);
int ReadVrmlIndices3(int32_t* out, VrmlStream& in, std::string& token);
// The VRML 2.0 size and read passes take the common points ("x y z") and
// triangles ("a b c -1") of their lists straight from the stream's buffer,
// and everything else token by token; false has them read every entry token
// by token (the same results, slower: for tests that compare the two).
void SetVrmlListFastPath(bool on);

// VRML 1.0 and Inventor passes, given the dialect's two header words. The
// count pass sets *count; the size pass fills the records' counts; the read
// pass their arrays (sized from the size pass). Triangles with an index
// outside their object's points are dropped (the record's TriangleCount
// becomes the number kept).
int CountVrmlShapes(const std::string& path, const char* word1, const char* word2, int32_t* count);
int SizeVrmlShapes(const std::string& path, const char* word1, const char* word2, MeshObject* list,
                   int32_t n);
int ReadVrmlShapes(const std::string& path, const char* word1, const char* word2, MeshObject* list,
                   int32_t n);
// VRML 2.0 passes: every Shape is one object; its diffuse colour is read.
int CountVrml2Shapes(const std::string& path, int32_t* count);
int SizeVrml2Shapes(const std::string& path, MeshObject* list, int32_t n);
int ReadVrml2Shapes(const std::string& path, MeshObject* list, int32_t n);

// Replaces the model with the file's objects (exactly one flag set). The
// file is read and checked whole before the model is reset: a refused file
// keeps the model. Header and format errors refuse without a box; a file
// without objects (or without points or triangles) gets the "Error" box
// kVrmlNoObjectText.
bool ImportVrml(const std::string& path, int inventor, int vrml1, int vrml2);
// The append road's object reader: MeshObjectList becomes the file's records
// with their arrays; *vertices and *triangles (when given) their sums. False,
// nothing changed, as ImportVrml refuses (no box).
bool ReadVrmlObjects(const std::string& path, int inventor, int vrml1, int vrml2,
                     int32_t* vertices = nullptr, int32_t* triangles = nullptr);

// The writers: 1 written, 0 when the model has no positions or triangles or
// the file cannot be written.
int WriteVrml1(const std::string& path);
int WriteInventor(const std::string& path);
// One Shape per object while MeshObjectList still describes the model (more
// than one record, the model's counts its base counts and the records' sums,
// every triangle within its record's points); else one Shape of the whole
// model.
int WriteVrml2(const std::string& path);

// Registers the readers with the import and append dispatchers and the
// writers with the export dispatcher.
void RegisterVrmlReadersAndWriters();
