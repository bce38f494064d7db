/*
 * Collects output in a 64 KiB buffer and hands it to the FILE in blocks. Room gives contiguous
 * space so a number is formatted in place, and used_ grows only by the characters produced. A
 * failed write sets failed_ instead of stopping, so writers keep calling and check once through
 * Finish. written_ counts bytes passed to fwrite; Position and Patch rely on it.
 */
#include "meshio/file_output.h"

#include <charconv>
#include <cstring>

#include "platform/float_text.h"

namespace {
constexpr size_t kBufferBytes = 1 << 16;
}

FileOutput::~FileOutput() { Abandon(); }

bool FileOutput::Create(const std::string& path) {
  // Any file still open from before is closed unchecked.
  Abandon();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  buffer_.resize(kBufferBytes);
  used_ = 0;
  written_ = 0;
  failed_ = false;
  return true;
}

void FileOutput::Flush() {
  if (!file_ || used_ == 0) return;
  if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) failed_ = true;
  // After a short write, written_ still grows by the full count, keeping Position in step with
  // what the writer asked to write.
  written_ += int64_t(used_);
  used_ = 0;
}

// Example: with 65530 bytes used, Room(24) flushes them and returns the buffer's start. The buffer
// grows only for a request larger than itself. The caller must add what it wrote to used_.
char* FileOutput::Room(size_t n) {
  if (used_ + n > buffer_.size()) {
    Flush();
    if (n > buffer_.size()) buffer_.resize(n);
  }
  return buffer_.data() + used_;
}

FileOutput& FileOutput::Bytes(const void* data, size_t n) {
  // A block over half the buffer (32 KiB) bypasses it; pending bytes are flushed first so the file
  // keeps its order.
  if (n > buffer_.size() / 2) {
    Flush();
    if (file_ && std::fwrite(data, 1, n, file_) != n) failed_ = true;
    written_ += int64_t(n);
    return *this;
  }
  std::memcpy(Room(n), data, n);
  used_ += n;
  return *this;
}

FileOutput& FileOutput::Patch(int64_t offset, const void* data, size_t n) {
  Flush();
  // The range must lie within bytes already handed to fwrite. Seeking back to the end afterwards
  // makes later writes append.
  if (!file_ || offset < 0 || offset + int64_t(n) > written_ ||
      fseeko(file_, off_t(offset), SEEK_SET) != 0 || std::fwrite(data, 1, n, file_) != n ||
      fseeko(file_, 0, SEEK_END) != 0)
    failed_ = true;
  return *this;
}

FileOutput& FileOutput::Text(const char* s) { return Bytes(s, std::strlen(s)); }

FileOutput& FileOutput::Char(char c) {
  *Room(1) = c;
  ++used_;
  return *this;
}

FileOutput& FileOutput::Int(int64_t v) {
  // 24 characters hold any int64: at most 19 digits and a sign.
  char* p = Room(24);
  used_ += size_t(std::to_chars(p, p + 24, v).ptr - p);
  return *this;
}

FileOutput& FileOutput::Int32LE(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 24)};
  return Bytes(b, 4);
}

FileOutput& FileOutput::Uint16LE(uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  return Bytes(b, 2);
}

FileOutput& FileOutput::Float32LE(float v) {
  uint32_t u;
  // Writes the float's bit pattern, not a converted integer.
  std::memcpy(&u, &v, 4);
  return Int32LE(static_cast<int32_t>(u));
}

FileOutput& FileOutput::Fixed(float v) {
  char* p = Room(kFloatTextSize);
  used_ += size_t(FloatFixedText(p, v) - p);
  return *this;
}

FileOutput& FileOutput::Scientific13(float v) {
  char text[kFloatTextSize];
  const size_t n = size_t(FloatScientificText(text, v) - text);
  // Padding goes first so the number ends at column 13; a text of 13 or more characters gets none.
  for (size_t k = n; k < 13; ++k) Char(' ');
  return Bytes(text, n);
}

bool FileOutput::Finish() {
  if (!file_) return false;
  Flush();
  // Flush, the stream's error flag and the close are checked one by one, and a failure in any of
  // them makes Finish false.
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

void FileOutput::Abandon() {
  // Bytes still in buffer_ are dropped, not written.
  if (file_) std::fclose(file_);
  file_ = nullptr;
}
