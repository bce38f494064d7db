#pragma once
// Buffered reading of a whole file through one reusable buffer: raw bytes for
// the binary readers, lines (LF or CRLF) and blank-separated tokens for the
// text readers. Nothing is allocated per line or token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FileInput {
 public:
  FileInput() = default;
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  // False when the file cannot be opened for reading (or is a folder).
  bool Open(const std::string& path);
  // The whole file in one string, read in one pass into room sized by the
  // file; false when it cannot be opened or read.
  static bool ReadAll(const std::string& path, std::string* text);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // Size of the file in bytes when it was opened.
  int64_t Size() const { return size_; }
  // Bytes consumed from the start of the file.
  int64_t Position() const { return base_ + int64_t(pos_); }

  // At least n bytes at Data(); false when the file ends first.
  bool Ensure(size_t n);
  const unsigned char* Data() const { return buffer_.data() + pos_; }
  size_t Available() const { return end_ - pos_; }
  void Advance(size_t n) { pos_ += n; }
  // Copies up to n bytes; returns how many there were.
  size_t Read(void* out, size_t n);
  // Reads past up to n bytes; false when the file ends first.
  bool Skip(int64_t n);

  // The next line without its line end: a line feed, and a carriage return
  // right before it. The last line may lack its line feed; a line of more
  // than 1 MB comes in pieces. The text stays valid until the next call.
  // False at the end of the file.
  bool ReadLine(const char** begin, const char** end);
  // The rest of the current line, or up to `limit` characters of it, read
  // past; false at the end of the file.
  bool SkipLine(size_t limit = SIZE_MAX);

  // Tokens: runs of characters other than blanks, tabs, line feeds, carriage
  // returns, vertical tabs and form feeds (as scanf's %s reads them). Skips
  // white space first and makes the whole next token available; false at the
  // end of the file.
  bool PeekToken(const char** begin, const char** end);
  // Reads past the next token; false at the end of the file.
  bool SkipToken();
  // A float at the next token, with scanf's %f rules: the longest number at
  // its start is read and the rest of the token stays unread. False (nothing
  // read) when the token does not start with a number or at the end of file.
  bool ReadFloat(float* value);

  static bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

 private:
  bool Fill(size_t wanted);

  int fd_ = -1;
  int64_t size_ = 0;
  std::vector<unsigned char> buffer_;
  size_t pos_ = 0, end_ = 0;
  int64_t base_ = 0;
  bool eof_ = false;
};
