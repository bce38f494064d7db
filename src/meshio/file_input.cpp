#include "meshio/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "meshio/ply_io/decimal_text.h"

namespace {
constexpr size_t kChunkBytes = 1 << 20;
// A token longer than this is taken as it is, cut at this length.
constexpr size_t kMaxTokenBytes = 1 << 16;
// A line longer than this is handed over in pieces of this length.
constexpr size_t kMaxLineBytes = kChunkBytes;
}  // namespace

FileInput::~FileInput() { Close(); }

bool FileInput::ReadAll(const std::string& path, std::string* text) {
  text->clear();
  FileInput in;
  if (!in.Open(path)) return false;
  std::string& t = *text;
  t.resize(size_t(std::max<int64_t>(in.size_, 0)));
  size_t got = 0;
  char more[1 << 16];  // past the size the file had (it grew, or has none)
  for (;;) {
    const bool past = got == t.size();
    const ssize_t n =
        past ? ::read(in.fd_, more, sizeof more) : ::read(in.fd_, &t[got], t.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      t.clear();
      return false;
    }
    if (n == 0) break;
    if (past) t.append(more, size_t(n));
    got += size_t(n);
  }
  t.resize(got);
  return true;
}

bool FileInput::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
  // A small file gets a buffer of its own size (it grows when a read asks
  // for more): a megabyte made and zeroed for a few bytes would cost more
  // than reading them.
  const size_t wanted =
      size_ > 0 ? size_t(std::min<int64_t>(size_ + 1, int64_t(kChunkBytes))) : kChunkBytes;
  if (buffer_.size() < std::max<size_t>(wanted, 4096)) buffer_.resize(std::max<size_t>(wanted, 4096));
  pos_ = end_ = 0;
  base_ = 0;
  eof_ = false;
  return true;
}

void FileInput::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileInput::Fill(size_t wanted) {
  if (fd_ < 0 || eof_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    base_ += int64_t(pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (wanted > buffer_.size()) buffer_.resize(std::max(wanted, buffer_.size() * 2));
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  for (;;) {
    ssize_t r = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      eof_ = true;
      return false;
    }
    end_ += size_t(r);
    return true;
  }
}

bool FileInput::Ensure(size_t n) {
  while (end_ - pos_ < n)
    if (!Fill(n)) return false;
  return true;
}

size_t FileInput::Read(void* out, size_t n) {
  size_t done = 0;
  unsigned char* dst = static_cast<unsigned char*>(out);
  while (done < n) {
    // A large rest goes from the file straight to the caller, not through
    // the buffer (one copy of a mesh's bulk instead of two).
    if (pos_ == end_ && n - done >= buffer_.size() && fd_ >= 0 && !eof_) {
      base_ += int64_t(end_);
      pos_ = end_ = 0;
      const ssize_t r = ::read(fd_, dst + done, n - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        eof_ = true;
        break;
      }
      base_ += r;
      done += size_t(r);
      continue;
    }
    if (pos_ == end_ && !Fill(1)) break;
    size_t k = std::min(n - done, end_ - pos_);
    std::memcpy(dst + done, buffer_.data() + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

bool FileInput::Skip(int64_t n) {
  while (n > 0) {
    if (pos_ == end_ && !Fill(1)) return false;
    size_t k = size_t(std::min<int64_t>(n, int64_t(end_ - pos_)));
    pos_ += k;
    n -= int64_t(k);
  }
  return true;
}

bool FileInput::ReadLine(const char** b, const char** e) {
  size_t scanned = 0;
  for (;;) {
    const size_t available = end_ - pos_;
    const unsigned char* start = buffer_.data() + pos_;
    const void* q = std::memchr(start + scanned, '\n', available - scanned);
    if (q) {
      const char* lb = reinterpret_cast<const char*>(start);
      const char* le = static_cast<const char*>(q);
      pos_ += size_t(le - lb) + 1;
      if (le > lb && le[-1] == '\r') --le;
      *b = lb;
      *e = le;
      return true;
    }
    scanned = available;
    if (available >= kMaxLineBytes) {
      // No text line is this long: hand it over in pieces (a binary file
      // scanned as text must not be held in memory whole).
      *b = reinterpret_cast<const char*>(start);
      *e = *b + available;
      pos_ = end_;
      return true;
    }
    if (!Fill(available + 1)) {
      const size_t rest = end_ - pos_;
      if (rest == 0) return false;
      const char* lb = reinterpret_cast<const char*>(buffer_.data() + pos_);
      const char* le = lb + rest;
      pos_ = end_;
      if (le > lb && le[-1] == '\r') --le;
      *b = lb;
      *e = le;
      return true;
    }
  }
}

bool FileInput::SkipLine(size_t limit) {
  if (pos_ == end_ && !Fill(1)) return false;
  size_t skipped = 0;
  while (skipped < limit) {
    if (pos_ == end_ && !Fill(1)) return true;
    const size_t k = std::min(end_ - pos_, limit - skipped);
    const void* q = std::memchr(buffer_.data() + pos_, '\n', k);
    if (q) {
      pos_ = size_t(static_cast<const unsigned char*>(q) - buffer_.data()) + 1;
      return true;
    }
    pos_ += k;
    skipped += k;
  }
  return true;
}

bool FileInput::PeekToken(const char** b, const char** e) {
  for (;;) {
    while (pos_ < end_ && IsSpace(buffer_[pos_])) ++pos_;
    if (pos_ < end_) break;
    if (!Fill(1)) return false;
  }
  size_t len = 0;
  for (;;) {
    while (pos_ + len < end_ && !IsSpace(buffer_[pos_ + len])) ++len;
    if (pos_ + len < end_ || len >= kMaxTokenBytes) break;
    if (!Fill(end_ - pos_ + 1)) break;
  }
  *b = reinterpret_cast<const char*>(buffer_.data() + pos_);
  *e = *b + len;
  return true;
}

bool FileInput::SkipToken() {
  const char *b, *e;
  if (!PeekToken(&b, &e)) return false;
  pos_ += size_t(e - b);
  return true;
}

bool FileInput::ReadFloat(float* value) {
  const char *b, *e;
  if (!PeekToken(&b, &e)) return false;
  const char* end = decimal_text::ParseDecimalPrefix(b, e, value);
  if (end == b) return false;
  pos_ += size_t(end - b);
  return true;
}
