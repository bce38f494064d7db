#include "meshio/u3d_bit_writer.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace {

// A dynamic context's total frequency is kept below this: on reaching it the
// frequencies are halved.
constexpr uint32_t kElephant = 0x1FFF;
// Symbols above this are never kept in a histogram (their values escape).
constexpr uint32_t kMaxHistogramSymbol = 0xFFFF;
constexpr uint32_t kDynamicContexts = 0x400;

constexpr std::array<uint8_t, 256> MakeReverseTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[size_t(i)] = uint8_t(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kReverse = MakeReverseTable();

// The n low bits of v in reverse order.
inline uint32_t ReverseBits(uint32_t v, int n) {
  const uint32_t r16 = uint32_t(kReverse[v & 0xFF]) << 8 | kReverse[(v >> 8) & 0xFF];
  return r16 >> (16 - n);
}

// Leading zeros of a non-zero 16-bit value.
inline int LeadingZeros16(uint32_t v) { return __builtin_clz(v) - 16; }

}  // namespace

U3dDynamicHistogram::U3dDynamicHistogram() {
  counts_.assign(1, 1);  // the escape
  total_ = 1;
  Grow(32);
}

void U3dDynamicHistogram::Grow(size_t size) {
  size_t n = counts_.size() < 32 ? 32 : counts_.size();
  while (n < size) n *= 2;
  counts_.resize(n, 0);
  Rebuild();
}

void U3dDynamicHistogram::Rebuild() {
  const size_t n = counts_.size();
  tree_.assign(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree_[i] += counts_[i - 1];
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
}

uint32_t U3dDynamicHistogram::Cumulative(uint32_t symbol) const {
  size_t i = symbol < counts_.size() ? symbol : counts_.size();
  uint32_t sum = 0;
  for (; i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

void U3dDynamicHistogram::Add(uint32_t symbol) {
  if (symbol > kMaxHistogramSymbol) return;
  if (symbol >= counts_.size()) Grow(size_t(symbol) + 1);
  ++counts_[symbol];
  for (size_t i = size_t(symbol) + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  if (++total_ < kElephant) return;
  // Halved, rounding down: symbols seen once drop out and escape again; the
  // escape itself starts over at 1.
  total_ = 1;
  counts_[0] = 1;
  for (size_t s = 1; s < counts_.size(); ++s) {
    counts_[s] >>= 1;
    total_ += counts_[s];
  }
  Rebuild();
}

U3dBitWriter::U3dBitWriter() : histograms_(kDynamicContexts) {}
U3dBitWriter::~U3dBitWriter() = default;

U3dDynamicHistogram& U3dBitWriter::Histogram(uint32_t context) {
  auto& h = histograms_[context];
  if (!h) h = std::make_unique<U3dDynamicHistogram>();
  return *h;
}

void U3dBitWriter::PutBits(uint64_t bits, int n) {
  acc_ |= bits << pending_;
  pending_ += n;
  while (pending_ >= 8) {
    bytes_.push_back(uint8_t(acc_));
    acc_ >>= 8;
    pending_ -= 8;
  }
}

void U3dBitWriter::PutCoderBits(uint32_t bits, int n) { PutBits(ReverseBits(bits, n), n); }

void U3dBitWriter::PutRepeated(uint32_t bit, uint32_t count) {
  const uint64_t word = bit ? 0xFFFFFFFFu : 0u;
  for (; count >= 32; count -= 32) PutBits(word, 32);
  if (count) PutBits(word & ((uint64_t(1) << count) - 1), int(count));
}

void U3dBitWriter::Encode(uint32_t cumulative, uint32_t frequency, uint32_t total) {
  const uint32_t range = high_ + 1 - low_;
  high_ = low_ - 1 + range * (cumulative + frequency) / total;
  low_ = low_ + range * cumulative / total;

  // While the top bits of low and high agree they are settled: out they go,
  // the first one followed by the bits held back by earlier underflow.
  const uint32_t differ = (low_ ^ high_) & 0xFFFF;
  if (!(differ & 0x8000)) {
    const int k = differ ? LeadingZeros16(differ) : 16;
    const uint32_t settled = high_ >> (16 - k);
    const uint32_t first = settled >> (k - 1);
    PutCoderBits(first, 1);
    if (underflow_) {
      PutRepeated(first ^ 1, underflow_);
      underflow_ = 0;
    }
    if (k > 1) PutCoderBits(settled & ((1u << (k - 1)) - 1), k - 1);
    low_ = (low_ << k) & 0xFFFF;
    high_ = ((high_ << k) | ((1u << k) - 1)) & 0xFFFF;
  }

  // Underflow: low in the second quarter and high in the third. The interval
  // is widened around the middle, and the bit that settles it later is
  // followed by as many opposite bits.
  const uint32_t straddle = low_ & ~high_ & 0x7FFF;
  if (straddle & 0x4000) {
    const uint32_t rest = ~straddle & 0x7FFF;
    const int m = rest ? __builtin_clz(rest) - 17 : 15;
    low_ = (low_ << m) & 0x7FFF;
    high_ = ((high_ << m) & 0x7FFF) | 0x8000 | ((1u << m) - 1);
    underflow_ += uint32_t(m);
  }
}

bool U3dBitWriter::EncodeSymbol(uint32_t context, uint32_t value) {
  if (context == kU3dContext8) {
    Encode(kReverse[value & 0xFF], 1, 256);
    return false;
  }
  if (context >= kU3dStaticFull) {
    const uint32_t range = context - kU3dStaticFull;
    if (value >= range) throw std::out_of_range("U3D static context value out of range");
    Encode(value, 1, range);
    return false;
  }
  U3dDynamicHistogram& h = Histogram(context);
  const uint32_t symbol = value < kMaxHistogramSymbol ? value + 1 : 0;
  const uint32_t frequency = symbol ? h.Frequency(symbol) : 0;
  if (frequency == 0) {
    Encode(0, h.Frequency(0), h.Total());
    h.Add(0);
    return true;
  }
  Encode(h.Cumulative(symbol), frequency, h.Total());
  h.Add(symbol);
  return false;
}

void U3dBitWriter::WriteU8(uint8_t v) {
  // From the rest state a flat-context byte is the byte itself, and the
  // coder is back at rest afterwards.
  if (AtRest())
    PutBits(v, 8);
  else
    Encode(kReverse[v], 1, 256);
}

void U3dBitWriter::WriteU16(uint16_t v) {
  WriteU8(uint8_t(v));
  WriteU8(uint8_t(v >> 8));
}

void U3dBitWriter::WriteU32(uint32_t v) {
  WriteU16(uint16_t(v));
  WriteU16(uint16_t(v >> 16));
}

void U3dBitWriter::WriteU64(uint64_t v) {
  WriteU32(uint32_t(v));
  WriteU32(uint32_t(v >> 32));
}

void U3dBitWriter::WriteF32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  WriteU32(u);
}

void U3dBitWriter::WriteF64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteU64(u);
}

void U3dBitWriter::WriteBytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (AtRest() && pending_ == 0) {
    bytes_.insert(bytes_.end(), p, p + n);
    return;
  }
  for (size_t i = 0; i < n; ++i) WriteU8(p[i]);
}

void U3dBitWriter::WriteString(const std::string& s) {
  if (s.size() > 0xFFFF) throw std::length_error("U3D string longer than 65535 bytes");
  WriteU16(uint16_t(s.size()));
  WriteBytes(s.data(), s.size());
}

void U3dBitWriter::WriteCompressedU8(uint32_t context, uint8_t v) {
  if (context == kU3dContext8 || context >= kU3dMaxRange) {
    WriteU8(v);
  } else if (EncodeSymbol(context, v)) {
    WriteU8(v);
    Histogram(context).Add(uint32_t(v) + 1);
  }
}

void U3dBitWriter::WriteCompressedU16(uint32_t context, uint16_t v) {
  if (context == kU3dContext8 || context >= kU3dMaxRange) {
    WriteU16(v);
  } else if (EncodeSymbol(context, v)) {
    WriteU16(v);
    Histogram(context).Add(uint32_t(v) + 1);
  }
}

void U3dBitWriter::WriteCompressedU32(uint32_t context, uint32_t v) {
  if (context == kU3dContext8 || context >= kU3dMaxRange) {
    WriteU32(v);
  } else if (EncodeSymbol(context, v)) {
    WriteU32(v);
    if (v < kMaxHistogramSymbol) Histogram(context).Add(v + 1);
  }
}

void U3dBitWriter::Flush() {
  WriteU32(0);
  if (pending_) PutBits(0, 8 - pending_);
}
