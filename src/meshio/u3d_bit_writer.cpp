#include "meshio/u3d_bit_writer.h"

#include <algorithm>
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

// The coder's state is worked on in a local copy (registers) and stored
// once per value: the hot loop then never reloads what it has just stored.
struct U3dBitWriter::Coder {
  uint32_t low, high, underflow;
  uint64_t acc;
  int pending;
  U3dBitWriter& w;

  explicit Coder(U3dBitWriter& writer)
      : low(writer.low_), high(writer.high_), underflow(writer.underflow_), acc(writer.acc_),
        pending(writer.pending_), w(writer) {}
  ~Coder() {
    w.low_ = low;
    w.high_ = high;
    w.underflow_ = underflow;
    w.acc_ = acc;
    w.pending_ = pending;
  }
  // One test on the three values (compilers otherwise merge the compares
  // into a wide load of values just stored apart, which stalls).
  bool AtRest() const { return (low | (high ^ 0xFFFF) | underflow) == 0; }

  // Appends the n (at most 32) low bits of `bits`, the first in time the
  // highest. The accumulator keeps the coder's order; each byte is mirrored
  // on its way out, since the stream packs the first bit lowest.
  void PutCoder(uint32_t bits, int n) {
    acc = (acc << n) | bits;
    pending += n;
    if (pending >= 32) {
      const uint32_t word = uint32_t(acc >> (pending - 32));
      w.Append4(uint32_t(kReverse[word >> 24]) | uint32_t(kReverse[(word >> 16) & 0xFF]) << 8 |
                uint32_t(kReverse[(word >> 8) & 0xFF]) << 16 | uint32_t(kReverse[word & 0xFF]) << 24);
      pending -= 32;
      acc &= (uint64_t(1) << pending) - 1;
    }
  }
  void PutRepeated(uint32_t bit, uint32_t count) {
    const uint32_t word = bit ? 0xFFFFFFFFu : 0u;
    for (; count >= 32; count -= 32) PutCoder(word, 32);
    if (count) PutCoder(word >> (32 - count), int(count));
  }

  void Encode(uint32_t cumulative, uint32_t frequency, uint32_t total) {
    const uint32_t range = high + 1 - low;
    high = low - 1 + range * (cumulative + frequency) / total;
    low = low + range * cumulative / total;
    Settle();
  }
  // The flat context's total is 256: the same narrowing with shifts.
  void EncodeFlat(uint32_t symbol) {
    const uint32_t range = high + 1 - low;
    high = low - 1 + ((range * (symbol + 1)) >> 8);
    low = low + ((range * symbol) >> 8);
    Settle();
  }
  // A plain byte: from the rest state it is the byte itself, and the coder
  // is back at rest afterwards.
  void Byte(uint8_t v) {
    if (AtRest())
      PutCoder(kReverse[v], 8);
    else
      EncodeFlat(kReverse[v]);
  }

  void Settle() {
    // While the top bits of low and high agree they are settled: out they
    // go, the first one followed by the bits held back by earlier underflow
    // (as many as were held, each the opposite of that first bit).
    const uint32_t differ = (low ^ high) & 0xFFFF;
    const int k = __builtin_clz((differ << 16) | 0x8000);  // 0 to 16 settled bits
    if (k) {
      const uint32_t settled = high >> (16 - k);
      if (underflow + uint32_t(k) <= 32) {
        const uint64_t first = settled >> (k - 1);
        const uint64_t held = (first ^ 1) * ((uint64_t(1) << underflow) - 1);
        PutCoder(uint32_t((first << (underflow + k - 1)) | (held << (k - 1)) |
                          (settled & ((1u << (k - 1)) - 1))),
                 int(underflow) + k);
      } else {
        const uint32_t first = settled >> (k - 1);
        PutCoder(first, 1);
        PutRepeated(first ^ 1, underflow);
        if (k > 1) PutCoder(settled & ((1u << (k - 1)) - 1), k - 1);
      }
      underflow = 0;
      low = (low << k) & 0xFFFF;
      high = ((high << k) | ((1u << k) - 1)) & 0xFFFF;
    }
    // Underflow: low in the second quarter and high in the third (low's top
    // bit is 0 and high's 1 by now). The interval is widened around the
    // middle once for each such bit pair below the top.
    const uint32_t straddle = low & ~high & 0x7FFF;
    if (!(straddle & 0x4000)) return;
    const uint32_t rest = ~straddle & 0x7FFF;
    const int m = rest ? __builtin_clz(rest) - 17 : 15;
    low = (low << m) & 0x7FFF;
    high = ((high << m) & 0x7FFF) | 0x8000 | ((1u << m) - 1);
    underflow += uint32_t(m);
  }
};

void U3dBitWriter::Append4(uint32_t word) {
  if (used_ + 4 > bytes_.size()) bytes_.resize(std::max<size_t>(256, 2 * bytes_.size()));
  std::memcpy(&bytes_[used_], &word, 4);
  used_ += 4;
}

void U3dBitWriter::MoveWholeBytes() {
  for (; pending_ >= 8; pending_ -= 8) {
    if (used_ == bytes_.size()) bytes_.resize(std::max<size_t>(256, 2 * bytes_.size()));
    bytes_[used_++] = kReverse[(acc_ >> (pending_ - 8)) & 0xFF];
  }
  acc_ &= (uint64_t(1) << pending_) - 1;
}

const uint8_t* U3dBitWriter::data() {
  MoveWholeBytes();
  return bytes_.data();
}

size_t U3dBitWriter::size() {
  MoveWholeBytes();
  return used_;
}

std::vector<uint8_t>& U3dBitWriter::bytes() {
  MoveWholeBytes();
  bytes_.resize(used_);
  return bytes_;
}

void U3dBitWriter::TakeBytes() {
  MoveWholeBytes();
  taken_bits_ += 8 * used_;
  used_ = 0;
}

uint64_t U3dBitWriter::BitCount() const {
  return taken_bits_ + 8 * uint64_t(used_) + uint64_t(pending_);
}

bool U3dBitWriter::EncodeSymbol(uint32_t context, uint32_t value) {
  Coder c(*this);
  if (context == kU3dContext8) {
    c.EncodeFlat(kReverse[value & 0xFF]);
    return false;
  }
  if (context >= kU3dStaticFull) {
    const uint32_t range = context - kU3dStaticFull;
    if (value >= range) throw std::out_of_range("U3D static context value out of range");
    c.Encode(value, 1, range);
    return false;
  }
  U3dDynamicHistogram& h = Histogram(context);
  const uint32_t symbol = value < kMaxHistogramSymbol ? value + 1 : 0;
  const uint32_t frequency = symbol ? h.Frequency(symbol) : 0;
  if (frequency == 0) {
    c.Encode(0, h.Frequency(0), h.Total());
    h.Add(0);
    return true;
  }
  c.Encode(h.Cumulative(symbol), frequency, h.Total());
  h.Add(symbol);
  return false;
}

void U3dBitWriter::WriteU8(uint8_t v) { Coder(*this).Byte(v); }

void U3dBitWriter::WriteU16(uint16_t v) {
  Coder c(*this);
  c.Byte(uint8_t(v));
  c.Byte(uint8_t(v >> 8));
}

void U3dBitWriter::WriteU32(uint32_t v) {
  Coder c(*this);
  for (int k = 0; k < 4; ++k) c.Byte(uint8_t(v >> (8 * k)));
}

void U3dBitWriter::WriteU32s(const uint32_t* v, size_t n) {
  Coder c(*this);
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) c.Byte(uint8_t(v[i] >> (8 * k)));
}

void U3dBitWriter::WriteU64(uint64_t v) {
  Coder c(*this);
  for (int k = 0; k < 8; ++k) c.Byte(uint8_t(v >> (8 * k)));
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
  MoveWholeBytes();
  if (low_ == 0 && high_ == 0xFFFF && underflow_ == 0 && pending_ == 0) {
    bytes_.resize(used_);
    bytes_.insert(bytes_.end(), p, p + n);
    used_ += n;
    return;
  }
  Coder c(*this);
  for (size_t i = 0; i < n; ++i) c.Byte(p[i]);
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
  if (pending_ % 8) {  // zero bits up to the byte
    acc_ <<= 8 - pending_ % 8;
    pending_ += 8 - pending_ % 8;
  }
  MoveWholeBytes();
}
