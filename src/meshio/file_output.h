#pragma once
// Buffered output of the writers, text or binary. Numbers are formatted
// without the C library's locale (a decimal point, whatever the user's
// locale), as printf formats them in the "C" locale, except that a float
// keeps every digit it needs to read back as itself. Every write and the
// close are checked: Finish() is false when any of them failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FileOutput {
 public:
  FileOutput() = default;
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Creates (truncates) the file; false when it cannot be created.
  bool Create(const std::string& path);

  FileOutput& Text(const char* s);
  FileOutput& Text(const std::string& s) { return Bytes(s.data(), s.size()); }
  FileOutput& Bytes(const void* data, size_t n);
  FileOutput& Char(char c);
  // "%d".
  FileOutput& Int(int64_t v);
  // As "%f" (six decimals), with more decimals when the float needs them to
  // read back as itself (FloatFixedText).
  FileOutput& Fixed(float v);
  // Little-endian binary values.
  FileOutput& Int32LE(int32_t v);
  FileOutput& Uint16LE(uint16_t v);
  FileOutput& Float32LE(float v);
  // "%13e": six decimals (more when the float needs them to read back as
  // itself, FloatScientificText), a two-digit (or longer) exponent,
  // right-aligned in 13 characters.
  FileOutput& Scientific13(float v);

  // Bytes written so far, buffered ones included.
  int64_t Position() const { return written_ + int64_t(used_); }
  // Overwrites bytes written earlier (a size known only once the rest is
  // written); writing goes on at the end.
  FileOutput& Patch(int64_t offset, const void* data, size_t n);

  // Writes what is buffered and closes the file; false when a write or the
  // close failed (the file is then incomplete).
  bool Finish();
  // Closes without caring (a writer that gives up).
  void Abandon();

 private:
  void Flush();
  char* Room(size_t n);

  FILE* file_ = nullptr;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int64_t written_ = 0;
  bool failed_ = false;
};
