#pragma once
// The bit writer of Universal 3D (ECMA-363) blocks. Everything in a block's
// data goes through one adaptive arithmetic coder, the plain values too: an
// "uncompressed" byte is a symbol of a flat 256-symbol context, which from the
// coder's rest state comes out as the byte itself. A reader decodes the data
// as one stream, so the coder must be followed exactly, rounding included:
// a merely similar coder reads as garbage.
//
// The standard states the coder with a 16-bit low and high, settled top bits
// shifted out one at a time and underflow bits held back until the next
// settled bit. This writer keeps the same interval in the equivalent form
// with a carry: the low end is a long number whose top bits are the stream
// (held-back bits are a 0 followed by ones, which a carry turns into a 1
// followed by zeros), so that renormalising is one shift, the held-back bits
// need no bookkeeping, and the stream bytes come out whole. The output is the
// same bit for bit (the tests compare it with the coder written the plain
// way).
//
// Contexts:
// - kU3dContext8 (0): plain values (the flat byte context);
// - 1 to 0x3FF: dynamic contexts, each an adaptive histogram of its own with
//   an escape symbol for values it has not seen yet;
// - kU3dStaticFull + n (n below 0x3FFF): a static context, values 0 to n - 1
//   equally likely; from kU3dMaxRange on the value is written plain.
// Bits are packed into the bytes least significant bit first (the first
// bit of the stream is the lowest bit of the first byte).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint32_t kU3dContext8 = 0;
inline constexpr uint32_t kU3dStaticFull = 0x400;
inline constexpr uint32_t kU3dMaxRange = kU3dStaticFull + 0x3FFF;

// A dynamic context's histogram: symbol 0 is the escape, symbol v + 1 stands
// for the value v. Frequencies are kept in a Fenwick tree so that long
// alphabets stay cheap.
class U3dDynamicHistogram {
 public:
  U3dDynamicHistogram();
  uint32_t Total() const { return total_; }
  uint32_t Frequency(uint32_t symbol) const {
    return symbol < counts_.size() ? counts_[symbol] : 0;
  }
  // Sum of the frequencies of the symbols below `symbol`.
  uint32_t Cumulative(uint32_t symbol) const;
  void Add(uint32_t symbol);

 private:
  void Grow(size_t size);
  void Rebuild();
  std::vector<uint32_t> counts_;
  std::vector<uint32_t> tree_;  // Fenwick tree over counts_, 1-based
  uint32_t total_ = 0;
};

class U3dBitWriter {
 public:
  U3dBitWriter();
  ~U3dBitWriter();
  U3dBitWriter(const U3dBitWriter&) = delete;
  U3dBitWriter& operator=(const U3dBitWriter&) = delete;

  // Plain values, little-endian, byte by byte through the flat context.
  void WriteU8(uint8_t v);
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteU64(uint64_t v);
  // Plain U32s one after the other.
  void WriteU32s(const uint32_t* v, size_t n);
  void WriteI16(int16_t v) { WriteU16(uint16_t(v)); }
  void WriteI32(int32_t v) { WriteU32(uint32_t(v)); }
  void WriteF32(float v);
  void WriteF64(double v);
  void WriteBytes(const void* data, size_t n);
  // A U16 byte count and the UTF-8 bytes (at most 65535 of them).
  void WriteString(const std::string& s);

  // Values through a context. A dynamic context that has not seen the value
  // writes the escape symbol, then the value plain.
  void WriteCompressedU8(uint32_t context, uint8_t v);
  void WriteCompressedU16(uint32_t context, uint16_t v);
  void WriteCompressedU32(uint32_t context, uint32_t v);

  // Ends the block's data: a plain U32 0 pushes the coder's state out, then
  // zero bits up to the next byte. The coder is at rest again afterwards.
  void Flush();

  // Complete bytes written so far that have not been taken (bits held back
  // by underflow are not written yet).
  const uint8_t* data();
  size_t size();
  // After Flush: the block's bytes as a vector.
  std::vector<uint8_t>& bytes();
  // All bits written, taken bytes included.
  uint64_t BitCount() const;
  // Forgets the complete bytes (the caller has stored them).
  void TakeBytes();

 private:
  struct Coder;
  // Writes the value through the context; true when it escaped.
  bool EncodeSymbol(uint32_t context, uint32_t value);
  U3dDynamicHistogram& Histogram(uint32_t context);
  // Adds a carry to the stored bytes (rare).
  void Carry();
  // Underflow bits held back: the standard's coder has not written them yet.
  uint64_t HeldBack() const;
  // Stores the whole bytes of the accumulator.
  void Store();
  // Stores the whole bytes of `pending` bits above the low `window` bits of
  // `acc` (at most 63 bits in all, a carry above them included).
  void StoreAbove(uint64_t& acc, int& pending, int window);

  // The low end, not yet stored: the coder's 16-bit window in the low bits,
  // above it pending_ bits of the stream (the oldest highest); a carry out
  // of them lands at bit 16 + pending_.
  uint64_t acc_ = 0;
  int pending_ = 0;
  uint32_t range_ = 0x10000;  // high + 1 - low
  // Stored bytes: the first reversed_ handed out in stream order, the others
  // in the coder's (the first bit highest), reversed when handed out; the
  // last ones may still take a carry.
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
  size_t reversed_ = 0;
  uint64_t taken_bits_ = 0;
  std::vector<std::unique_ptr<U3dDynamicHistogram>> histograms_;
};
