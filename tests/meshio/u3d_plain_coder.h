#pragma once
// The U3D arithmetic coder written the plain way, for the tests: 16-bit low
// and high, one settled bit at a time, underflow bits counted and written as
// the opposite of the next settled bit, each bit packed lowest first. Slow
// and obvious, it is the yardstick the program's writer is held to bit for
// bit (the writer keeps the same interval in another form).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace u3d_test {

class PlainCoder {
 public:
  static constexpr uint32_t kStaticFull = 0x400;
  static constexpr uint32_t kMaxRange = kStaticFull + 0x3FFF;

  void U8(uint8_t v) { Encode(Reverse(v), 1, 256); }
  void U16(uint16_t v) { Plain(v, 2); }
  void U32(uint32_t v) { Plain(v, 4); }
  void U64(uint64_t v) { Plain(v, 8); }
  void Bytes(const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) U8(static_cast<const uint8_t*>(data)[i]);
  }
  void String(const std::string& s) {
    U16(uint16_t(s.size()));
    Bytes(s.data(), s.size());
  }

  // A value of `bytes` bytes through a context: 0 plain, 1 to 0x3FF dynamic
  // (symbol 0 the escape, then the value plain), 0x400 + n static over 0 to
  // n - 1 (plain from 0x400 + 0x3FFF on).
  void Compressed(uint32_t context, uint32_t v, int bytes) {
    if (context == 0 || context >= kMaxRange) return Plain(v, bytes);
    if (context >= kStaticFull) return Encode(v, 1, context - kStaticFull);
    Histogram& h = histograms_[context];
    const uint64_t symbol = uint64_t(v) + 1;
    if (symbol < 0xFFFF + 1 && symbol < h.counts.size() && h.counts[symbol] > 0) {
      uint32_t below = 0;
      for (uint64_t s = 0; s < symbol; ++s) below += h.counts[s];
      Encode(below, h.counts[symbol], h.total);
      h.Add(symbol);
      return;
    }
    Encode(0, h.counts[0], h.total);
    h.Add(0);
    Plain(v, bytes);
    h.Add(symbol);
  }

  // A plain U32 0, then zero bits up to the byte.
  const std::vector<uint8_t>& Flush() {
    U32(0);
    bits_ = (bits_ + 7) / 8 * 8;
    return out_;
  }
  uint64_t Bits() const { return bits_; }

 private:
  struct Histogram {
    std::vector<uint32_t> counts{1};
    uint32_t total = 1;
    void Add(uint64_t symbol) {
      if (symbol > 0xFFFF) return;
      if (symbol >= counts.size()) counts.resize(symbol + 1, 0);
      ++counts[symbol];
      if (++total < 0x1FFF) return;
      total = 1;
      counts[0] = 1;
      for (size_t s = 1; s < counts.size(); ++s) total += counts[s] /= 2;
    }
  };

  static uint32_t Reverse(uint8_t v) {
    uint32_t r = 0;
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    return r;
  }
  void Plain(uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) U8(uint8_t(v >> (8 * k)));
  }
  void Bit(uint32_t b) {
    if (bits_ % 8 == 0) out_.push_back(0);
    out_.back() |= uint8_t(b << (bits_ % 8));
    ++bits_;
  }
  void Encode(uint32_t cumulative, uint32_t frequency, uint32_t total) {
    const uint32_t range = high_ + 1 - low_;
    high_ = low_ - 1 + range * (cumulative + frequency) / total;
    low_ = low_ + range * cumulative / total;
    for (;;) {
      if ((low_ & 0x8000) == (high_ & 0x8000)) {
        const uint32_t b = low_ >> 15;
        Bit(b);
        for (; underflow_ > 0; --underflow_) Bit(b ^ 1);
        low_ = (low_ << 1) & 0xFFFF;
        high_ = ((high_ << 1) | 1) & 0xFFFF;
      } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
        ++underflow_;
        low_ = (low_ & 0x3FFF) << 1;
        high_ = (((high_ | 0x4000) << 1) | 1) & 0xFFFF;
      } else {
        return;
      }
    }
  }

  uint32_t low_ = 0, high_ = 0xFFFF, underflow_ = 0;
  std::vector<uint8_t> out_;
  uint64_t bits_ = 0;
  std::vector<Histogram> histograms_ = std::vector<Histogram>(0x400);
};

}  // namespace u3d_test
