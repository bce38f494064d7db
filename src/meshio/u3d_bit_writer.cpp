#include "meshio/u3d_bit_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "plain values are written little-endian");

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

// Each byte of x with its bits in the opposite order.
inline uint64_t ReverseBitsInBytes(uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
  x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

// The n bytes of `in` with their bits reversed, to `out` (which may be `in`).
void ReverseBits(const uint8_t* in, uint8_t* out, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, in + i, 8);
    x = ReverseBitsInBytes(x);
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) out[i] = kReverse[in[i]];
}

// The shifts that renormalising a range r (1 to 0x10000) needs whatever the
// interval's place: while the range is at most a quarter, the interval lies
// in a half or straddles the middle.
inline int ForcedShifts(uint32_t r) {
  const int k = __builtin_clz(((r - 1) << 1) | 1) - 16;
  return k > 0 ? k : 0;
}

// A run of plain bytes (see WriteU32s): whether the byte with symbol s takes
// the range m * 2^k, m from 129 to 256, to the upper of its two choices
// (m * 2^8, else m * 2^7). Valid after a plain byte, whose shift leaves the
// low end's bits below the narrowed range's top those of the byte's share.
inline bool UpperAfter(uint32_t m, uint32_t s) { return ((m * s) & 127) + m <= 256; }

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
  uint64_t acc;
  int pending;
  uint32_t range;
  U3dBitWriter& w;

  explicit Coder(U3dBitWriter& writer)
      : acc(writer.acc_), pending(writer.pending_), range(writer.range_), w(writer) {}
  ~Coder() {
    w.acc_ = acc;
    w.pending_ = pending;
    w.range_ = range;
  }

  // Narrows the interval to [t0, t1) of its range and renormalises. In the
  // standard's terms the low end is the window's low 15 bits (its top bit
  // only says that underflow bits are held back). After the forced shifts
  // one more is due when the interval still lies in a half or straddles the
  // middle, that is when lo and hi, counted in steps of a quarter of the
  // window then left, are at most one step apart. Every shift, settling or
  // underflow, doubles the range and moves the low end's bits up.
  void Narrow(uint32_t t0, uint32_t t1, int forced) {
    const uint32_t low = uint32_t(acc) & 0x7FFF;
    const uint32_t lo = low + t0, hi = low + t1 - 1;
    const int step = forced < 15 ? 14 - forced : 0;
    const int k = forced + 1 - int(((hi >> step) - (lo >> step)) >> 1);
    acc = (acc + t0) << k;
    pending += k;
    range = (t1 - t0) << k;
  }
  void Encode(uint32_t cumulative, uint32_t frequency, uint32_t total) {
    const uint32_t top = cumulative + frequency;
    const uint32_t t0 = range * cumulative / total;
    const uint32_t t1 = top == total ? range : range * top / total;
    Narrow(t0, t1, ForcedShifts(t1 - t0));
  }
  // The flat context (a plain byte, its bits reversed): total 256, so the
  // narrowed range is 64 to 256 and the division a shift.
  void Flat(uint32_t symbol) {
    const uint32_t p = range * symbol;
    const uint32_t t0 = p >> 8, t1 = (p + range) >> 8;
    Narrow(t0, t1, __builtin_clz(t1 - t0 - 1) - 17);
  }

  // Stores the whole bytes above the window (at most 47 bits are pending).
  void Store() { w.StoreAbove(acc, pending, 16); }
  // Keeps room for a step of up to 16 bits.
  void StoreIfFull() {
    if (pending >= 32) Store();
  }
  void Byte(uint8_t v) {
    Flat(kReverse[v]);
    StoreIfFull();
  }
};

void U3dBitWriter::StoreAbove(uint64_t& acc, int& pending, int window) {
  const uint64_t carry = acc >> (window + pending);
  if (carry) {
    Carry();
    acc ^= carry << (window + pending);
  }
  if (used_ + 8 > bytes_.size()) bytes_.resize(std::max<size_t>(256, 2 * bytes_.size()));
  const uint64_t out = __builtin_bswap64(acc << (64 - window - pending));
  std::memcpy(&bytes_[used_], &out, 8);
  const int whole = pending >> 3;
  used_ += size_t(whole);
  pending -= 8 * whole;
  acc &= (uint64_t(1) << (window + pending)) - 1;
}

void U3dBitWriter::Carry() {
  size_t i = used_;
  while (i > reversed_ && bytes_[i - 1] == 0xFF) bytes_[--i] = 0;
  // The carry ends at the 0 that began the held-back bits, which is never
  // among the bytes handed out.
  if (i == reversed_) throw std::logic_error("U3D coder carry into settled bytes");
  ++bytes_[i - 1];
}

// With bits held back the window's top bit is 1, and above it stand the
// held-back bits but the first: ones (the first is the 0 below them).
uint64_t U3dBitWriter::HeldBack() const {
  if (!(acc_ & 0x8000)) return 0;
  const uint64_t above = ~(acc_ >> 16);
  const int ones = above ? __builtin_ctzll(above) : 64;
  if (ones < pending_) return 1 + uint64_t(ones);
  uint64_t held = 1 + uint64_t(pending_);
  for (size_t i = used_; i > reversed_; --i) {
    const uint8_t b = bytes_[i - 1];  // the newest bit lowest
    if (b != 0xFF) return held + uint64_t(__builtin_ctz(uint32_t(uint8_t(~b))));
    held += 8;
  }
  return held;
}

void U3dBitWriter::Store() { Coder(*this).Store(); }

size_t U3dBitWriter::size() {
  Store();
  return size_t((8 * uint64_t(used_) + uint64_t(pending_) - HeldBack()) / 8);
}

const uint8_t* U3dBitWriter::data() {
  const size_t n = size();
  if (n > reversed_) ReverseBits(&bytes_[reversed_], &bytes_[reversed_], n - reversed_);
  reversed_ = std::max(reversed_, n);
  return bytes_.data();
}

std::vector<uint8_t>& U3dBitWriter::bytes() {
  Store();
  ReverseBits(&bytes_[reversed_], &bytes_[reversed_], used_ - reversed_);
  reversed_ = used_;
  bytes_.resize(used_);
  return bytes_;
}

void U3dBitWriter::TakeBytes() {
  const size_t n = size();
  std::memmove(bytes_.data(), bytes_.data() + n, used_ - n);
  used_ -= n;
  reversed_ = 0;
  taken_bits_ += 8 * uint64_t(n);
}

uint64_t U3dBitWriter::BitCount() const {
  return taken_bits_ + 8 * uint64_t(used_) + uint64_t(pending_) - HeldBack();
}

bool U3dBitWriter::EncodeSymbol(uint32_t context, uint32_t value) {
  Coder c(*this);
  if (context == kU3dContext8) {
    c.Byte(uint8_t(value));
    return false;
  }
  if (context >= kU3dStaticFull) {
    const uint32_t range = context - kU3dStaticFull;
    if (value >= range) throw std::out_of_range("U3D static context value out of range");
    c.Encode(value, 1, range);
    c.StoreIfFull();
    return false;
  }
  U3dDynamicHistogram& h = Histogram(context);
  const uint32_t symbol = value < kMaxHistogramSymbol ? value + 1 : 0;
  const uint32_t frequency = symbol ? h.Frequency(symbol) : 0;
  if (frequency == 0) {
    c.Encode(0, h.Frequency(0), h.Total());
    c.StoreIfFull();
    h.Add(0);
    return true;
  }
  c.Encode(h.Cumulative(symbol), frequency, h.Total());
  c.StoreIfFull();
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

// Plain bytes in a row. A plain byte narrows the range to range / 256; when
// the range is a multiple of 256 that is exact, and the renormalised range
// is m * 2^7 or m * 2^8 (m from 129 to 256, the same m after every exact
// byte, the shift only choosing which). For an even m every byte is exact,
// so the run is plain long arithmetic: the low end becomes
// low * 256^n + range * S, S the run's symbols as one base-256 number, and
// the shifts in between cancel; only the last byte's settles the final
// range. An odd m stays exact while the range is the upper choice; the byte
// after a lower one rounds (the general step), which leaves m even.
void U3dBitWriter::WriteU32s(const uint32_t* v, size_t n) {
  if (n == 0) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(v);  // little-endian
  const size_t total = 4 * n;
  if (used_ + total + 16 > bytes_.size()) bytes_.resize(std::max(used_ + total + 16, 2 * bytes_.size()));
  Coder c(*this);
  // The first byte may follow any symbol: the general step.
  c.Byte(p[0]);
  size_t k = 1;
  while (k < total) {
    const uint32_t range = c.range;
    if (range & 255) {  // rounds
      c.Byte(p[k++]);
      continue;
    }
    const uint32_t m = range > 0x8000 ? range >> 8 : range >> 7;
    if (m & 1) {  // exact while the range stays the upper choice
      const uint32_t s = kReverse[p[k++]];
      const int up = UpperAfter(m, s);
      c.acc = (c.acc + m * s) << (7 + up);
      c.pending += 7 + up;
      c.range = m << (7 + up);
      c.StoreIfFull();
      continue;
    }
    // Even m: the rest is long arithmetic, in z = low * 2^(1 - upper), which
    // takes 256 * m * s per byte whichever choice the range is.
    c.Store();
    const int upper = range > 0x8000;
    uint64_t z = c.acc << (1 - upper);
    int above = c.pending - upper;  // bits of z above its 17 low ones
    const uint64_t step = uint64_t(m) << 8;
    for (; k < total && ((k & 3) || above < 0); ++k) {
      z = (z << 8) + step * kReverse[p[k]];
      above += 8;
    }
    if (above >= 8) StoreAbove(z, above, 17);
    // Whole values: 32 bits in, the 32 oldest above the 17 low ones out (at
    // most 17 + 7 + 32 bits and a carry).
    uint8_t symbols[64];
    while (k + 4 <= total) {
      const size_t chunk = std::min(sizeof symbols, (total - k) & ~size_t(3));
      ReverseBits(p + k, symbols, chunk);
      uint8_t* out = bytes_.data();
      size_t used = used_;
      const int shift = 17 + above;
      for (size_t j = 0; j < chunk; j += 4) {
        uint32_t x;
        std::memcpy(&x, symbols + j, 4);
        z = (z << 32) + step * __builtin_bswap32(x);
        if (z >> (shift + 32)) {  // a carry into the stored bytes
          used_ = used;
          Carry();
          z &= (uint64_t(1) << (shift + 32)) - 1;
        }
        const uint32_t word = __builtin_bswap32(uint32_t(z >> shift));
        std::memcpy(out + used, &word, 4);
        used += 4;
        z &= (uint64_t(1) << shift) - 1;
      }
      used_ = used;
      k += chunk;
    }
    for (; k < total; ++k) {
      z = (z << 8) + step * kReverse[p[k]];
      above += 8;
    }
    const int up = UpperAfter(m, kReverse[p[total - 1]]);
    c.acc = z >> (1 - up);
    c.pending = above + up;
    c.range = m << (7 + up);
    c.StoreIfFull();
    return;
  }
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
  Coder c(*this);
  c.Store();
  if (c.acc == 0 && c.pending == 0 && c.range == 0x10000) {
    // At rest on a byte boundary each byte is its symbol.
    if (used_ + n + 8 > bytes_.size()) bytes_.resize(std::max(used_ + n + 8, 2 * bytes_.size()));
    ReverseBits(p, &bytes_[used_], n);
    used_ += n;
    return;
  }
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
  Store();
  // The standard's coder writes what it has settled, the window is left out.
  // Each zero byte shifts the low end by at least 7 bits and adds nothing:
  // after three the low end is 0 and the fourth settles, so no bit is held
  // back. The bits above the window end the data, zero bits fill the byte.
  if (pending_) bytes_[used_++] = uint8_t((acc_ >> 16) << (8 - pending_));
  acc_ = 0;
  pending_ = 0;
  range_ = 0x10000;
}
