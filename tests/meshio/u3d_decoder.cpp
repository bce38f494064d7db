/*
 * Decodes the block-structured binary files these tests produce into a Scene and returns an error
 * message, empty when the whole file is understood. FileDecoder walks top-level blocks, checking
 * each 12-byte header, zero padding and the order of header, declaration and continuation blocks,
 * then gives each block's data to a fresh SymbolReader and a per-type reader that appends to the
 * Scene. SymbolReader is an arithmetic decoder over a 16-bit interval with flat ranges and
 * adaptive per-context histograms, keeping only its first failure. Modifier chains hold whole
 * blocks, which Block walks again at depth 1.
 */
#include "u3d_decoder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace u3d_test {

namespace {

// Contexts from kStaticBase up to kLastCompressedContext are static, kStaticBase + n coding a
// value uniformly in [0, n); nonzero contexts below are adaptive, and 0 or those at or above the
// limit mean a plain value.
constexpr uint32_t kStaticBase = 0x400;
constexpr uint32_t kLastCompressedContext = kStaticBase + 0x3FFF;  // exclusive
// A histogram whose total reaches this is halved; symbols above kLargestKeptSymbol are never
// counted.
constexpr uint32_t kHistogramLimit = 0x1FFF;
constexpr uint32_t kLargestKeptSymbol = 0xFFFF;
// The histogram entries a block may have looked at, per bit of its data and
// at least: far above what a written file needs (a few symbols per bit over
// short histograms), far below what stalls a test.
constexpr uint64_t kWorkPerBit = 1024;
// With the per-bit rate, a block of 100 bytes, 800 bits, may scan 800 * 1024 + 2^20 = 1,867,776
// histogram entries.
constexpr uint64_t kLeastWork = uint64_t(1) << 20;

// Reverses the low 8 bits: bit b moves to bit 7 - b, so 0x01 becomes 0x80 and 0x06 becomes 0x60.
uint8_t MirrorByte(uint32_t v) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = uint8_t(r | (((v >> b) & 1) << (7 - b)));
  return r;
}

}  // namespace

// Primes the code register with the first 16 bits, so position_ runs 16 bits ahead of what the
// decoded symbols have used.
SymbolReader::SymbolReader(const uint8_t* data, size_t size)
    : data_(data), bits_(8 * size) {
  for (int i = 0; i < 16; ++i) code_ = (code_ << 1) | NextBit();
}

size_t SymbolReader::UnreadBits() const {
  const size_t taken = position_ - 16;  // the code register holds 16 bits
  // Zero once consumption has reached the end of the data.
  return taken < bits_ ? bits_ - taken : 0;
}

// Only the first reason is kept; failed_ makes every later decode return 0 at once.
void SymbolReader::Fail(const std::string& why) {
  if (!failed_) error_ = why;
  failed_ = true;
}

uint32_t SymbolReader::NextBit() {
  if (position_ >= bits_) {
    // The coder looks 16 bits ahead, which near the end of a block may reach
    // a little past the data (a reader sees zeros there); more is a block
    // cut short.
    if (++position_ > bits_ + 32) Fail("read past the end of a block's data");
    return 0;
  }
  // Bits come from the least significant end of each byte: bit position p is bit p & 7 of byte p
  // >> 3.
  const uint32_t bit = (data_[position_ >> 3] >> (position_ & 7)) & 1;
  ++position_;
  return bit;
}

// Counts a decoded or newly learned symbol, growing counts as needed. When the total reaches
// kHistogramLimit every count is halved by integer division, dropping symbols seen once, but the
// escape symbol 0 is set back to 1 so escapes stay decodable; counts {4, 5, 3} become {1, 2, 1}
// with total 4.
void SymbolReader::Histogram::Add(uint32_t symbol) {
  if (symbol > kLargestKeptSymbol) return;
  if (symbol >= counts.size()) counts.resize(symbol + 1, 0);
  ++counts[symbol];
  ++total;
  if (total < kHistogramLimit) return;
  counts[0] = 1;
  total = 1;
  for (size_t s = 1; s < counts.size(); ++s) {
    counts[s] /= 2;
    total += counts[s];
  }
}

// Maps the code's place in [low_, high_] to a cumulative count in [0, total): with low_ 0, high_
// 0xFFFF, code_ 0x8000 and total 256, (0x8001 * 256 - 1) / 65536 gives 128.
uint32_t SymbolReader::Target(uint32_t total) {
  const uint32_t range = high_ - low_ + 1;
  return ((code_ - low_ + 1) * total - 1) / range;
}

void SymbolReader::Narrow(uint32_t cumulative, uint32_t count, uint32_t total) {
  const uint32_t range = high_ - low_ + 1;
  // The new interval is the share [cumulative, cumulative + count) of total within the old range,
  // both bounds inclusive.
  high_ = low_ + range * (cumulative + count) / total - 1;
  low_ = low_ + range * cumulative / total;
  // Renormalizes: while the top bits of low_ and high_ agree, that bit is settled and shifted out,
  // high_ taking in a 1 and code_ the next input bit; it stops once they differ and the interval
  // is not inside the middle half.
  for (;;) {
    if ((low_ ^ high_) & 0x8000) {
      // Not settled: maybe an underflow (low in the second quarter, high in
      // the third), where the interval is widened around the middle.
      if (!(low_ & 0x4000) || (high_ & 0x4000)) break;
      low_ &= 0x3FFF;
      high_ |= 0x4000;
      // code_ is flipped at the same bit so it keeps its place inside the widened interval.
      code_ ^= 0x4000;
    }
    low_ = (low_ << 1) & 0xFFFF;
    high_ = ((high_ << 1) | 1) & 0xFFFF;
    code_ = ((code_ << 1) | NextBit()) & 0xFFFF;
  }
}

// Decodes one of total equally likely values, as for plain bytes and static contexts; a result of
// total or more means the code left the interval.
uint32_t SymbolReader::DecodeFlat(uint32_t total) {
  if (failed_) return 0;
  const uint32_t symbol = Target(total);
  if (symbol >= total) {
    Fail("arithmetic code outside its interval");
    return 0;
  }
  Narrow(symbol, 1, total);
  return symbol;
}

// Finds the symbol whose cumulative range holds the target by a linear scan, then narrows and
// counts it, so the histogram adapts after each symbol. Every scanned entry draws on the block's
// work budget, which bounds the time a block of a given size can take.
uint32_t SymbolReader::DecodeHistogram(Histogram& h) {
  if (failed_) return 0;
  const uint32_t target = Target(h.total);
  uint32_t cumulative = 0;
  for (uint32_t s = 0; s < h.counts.size(); ++s) {
    if (++work_ > kWorkPerBit * bits_ + kLeastWork) {
      Fail("more symbols than a block of this size holds");
      return 0;
    }
    if (target < cumulative + h.counts[s]) {
      Narrow(cumulative, h.counts[s], h.total);
      h.Add(s);
      return s;
    }
    cumulative += h.counts[s];
  }
  Fail("arithmetic code outside its interval");
  return 0;
}

// Each plain byte is a flat 256-way symbol whose bits come back mirrored.
uint8_t SymbolReader::U8() { return MirrorByte(DecodeFlat(256)); }

// Wider integers are assembled from their halves, low half first.
uint16_t SymbolReader::U16() {
  const uint16_t low = U8();
  return uint16_t(low | (uint16_t(U8()) << 8));
}

uint32_t SymbolReader::U32() {
  const uint32_t low = U16();
  return low | (uint32_t(U16()) << 16);
}

uint64_t SymbolReader::U64() {
  const uint64_t low = U32();
  return low | (uint64_t(U32()) << 32);
}

// Floats reuse the decoded U32 bit pattern unchanged.
float SymbolReader::F32() {
  const uint32_t u = U32();
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

double SymbolReader::F64() {
  const uint64_t u = U64();
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

std::string SymbolReader::String() {
  const uint16_t n = U16();
  // A length of more bytes than the block holds is refused before any character is read.
  if (8 * size_t(n) > bits_) {
    Fail("string longer than its block");
    return {};
  }
  std::string s;
  for (uint16_t i = 0; i < n && !failed_; ++i) s.push_back(char(U8()));
  return s;
}

// Adaptive value: symbol 0 is an escape and any other symbol s stands for s - 1. After an escape
// the plain value v, a byte or a U32, is added as symbol v + 1, so once 7 has come plain a later 7
// can arrive as symbol 8. Values of kLargestKeptSymbol and up are never learned and always escape.
uint32_t SymbolReader::DynamicValue(uint32_t context, int plain_bytes) {
  Histogram& h = histograms_[context];
  const uint32_t symbol = DecodeHistogram(h);
  if (symbol != 0) return symbol - 1;
  // The escape: the value follows plain and joins the histogram.
  const uint32_t value = plain_bytes == 1 ? U8() : U32();
  if (value < kLargestKeptSymbol) h.Add(value + 1);
  return value;
}

// Picks the coding by context: 0 or at least kLastCompressedContext is a plain U32, kStaticBase +
// n a flat value in [0, n), and anything else a histogram with a U32 escape; kStaticBase itself
// has no values and fails.
uint32_t SymbolReader::CompressedU32(uint32_t context) {
  if (context == 0 || context >= kLastCompressedContext) return U32();
  if (context >= kStaticBase) {
    const uint32_t range = context - kStaticBase;
    if (range == 0) {
      Fail("static context of no values");
      return 0;
    }
    return DecodeFlat(range);
  }
  return DynamicValue(context, 4);
}

// Like CompressedU32 but with a byte escape; static contexts are refused for bytes.
uint8_t SymbolReader::CompressedU8(uint32_t context) {
  if (context == 0 || context >= kLastCompressedContext) return U8();
  if (context >= kStaticBase) {
    Fail("static context for a byte");
    return 0;
  }
  return uint8_t(DynamicValue(context, 1));
}

namespace {

constexpr uint32_t kHeaderType = 0x00443355;
constexpr uint32_t kChainType = 0xFFFFFF14;

// Our own dynamic context numbers (any distinct numbers do).
enum : uint32_t {
  cShading = 1,
  cTimeSign,
  cTimeDiff,
  cDispSign,
  cDispDiff,
  cRotSign,
  cRotDiff,
  cScalSign,
  cScalDiff
};

// Reads four bytes as a little-endian unsigned value.
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The five block types treated as continuation blocks: at top level no declaration block may
// follow them.
bool IsContinuation(uint32_t type) {
  return type == 0xFFFFFF3B || type == 0xFFFFFF3C || type == 0xFFFFFF3E || type == 0xFFFFFF3F ||
         type == 0xFFFFFF5C;
}

class FileDecoder {
 public:
  // Holds a reference to the scene, which must outlive the decoder.
  explicit FileDecoder(Scene* scene) : s_(*scene) {}

  // Walks top-level blocks until the buffer ends or one fails, then checks the header's fields:
  // file_size must equal the buffer length and declaration_size the end of the last declaration
  // block before the first continuation block.
  std::string Decode(const uint8_t* data, size_t size) {
    size_t offset = 0;
    bool first = true;
    while (offset < size && error_.empty()) {
      size_t next;
      if (!Block(data, size, offset, 0, first, &next)) break;
      first = false;
      offset = next;
    }
    if (!error_.empty()) return error_;
    if (first) return "no header block";
    if (s_.file_size != size) return "file size field differs from the file's length";
    if (s_.declaration_size != s_.declarations_end)
      return "declaration size field differs from the declaration blocks";
    return {};
  }

 private:
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  // Reads the block at `offset` of the buffer; `next` is the offset after its
  // data, metadata and their padding.
  bool Block(const uint8_t* data, size_t size, size_t offset, int depth, bool first,
             size_t* next) {
    // Each block starts with type, data size and metadata size, four bytes each, little-endian.
    if (size - offset < 12) return Fail("block header cut short");
    BlockEntry e;
    e.offset = base_ + offset;
    e.type = LoadU32(data + offset);
    e.data_size = LoadU32(data + offset + 4);
    e.metadata_size = LoadU32(data + offset + 8);
    e.depth = depth;
    // Data and metadata are each padded to a multiple of 4: a data size of 13 with no metadata
    // puts the block's end 12 + 16 bytes after its start. Only the data padding is checked for
    // zeros; metadata is skipped unread.
    const uint64_t padded_data = (uint64_t(e.data_size) + 3) / 4 * 4;
    const uint64_t padded_meta = (uint64_t(e.metadata_size) + 3) / 4 * 4;
    const uint64_t end = offset + 12 + padded_data + padded_meta;
    if (end > size) return Fail("block beyond the end of its container");
    for (uint64_t k = e.data_size; k < padded_data; ++k)
      if (data[offset + 12 + k] != 0) return Fail("non-zero block padding");
    if (first && e.type != kHeaderType) return Fail("the file does not start with its header");
    if (!first && e.type == kHeaderType) return Fail("a second file header");
    // declarations_end follows the end of each top-level block read before the first continuation
    // block, the header included.
    if (depth == 0 && !IsContinuation(e.type) && !seen_continuation_)
      s_.declarations_end = end;
    if (depth == 0 && IsContinuation(e.type)) seen_continuation_ = true;
    if (depth == 0 && !IsContinuation(e.type) && seen_continuation_ && e.type != kHeaderType)
      return Fail("a declaration after the continuation blocks");
    // The entry goes in before the data is read so a chain's inner blocks follow it, and it is
    // reached by index afterwards because those pushes can move the vector's storage.
    const size_t index = s_.blocks.size();
    s_.blocks.push_back(e);
    // Each block gets a fresh reader, so histograms never carry over between blocks.
    SymbolReader r(data + offset + 12, e.data_size);
    std::string name;
    if (!Data(e.type, r, e.data_size, depth, &name)) return false;
    if (r.Failed()) return Fail(r.Error());
    // The flush is a plain U32 (32 bits at most from rest) and the padding to
    // a byte; more left over is data this block type does not have.
    if (r.UnreadBits() > 48) return Fail("unread data at the end of a block");
    s_.blocks[index].name = name;
    *next = size_t(end);
    return true;
  }

  // Dispatches on the block type; each reader appends one entry to the matching Scene list and
  // reports the block's name through name, and any type not listed fails the whole decode.
  bool Data(uint32_t type, SymbolReader& r, uint32_t raw_size, int depth, std::string* name) {
    switch (type) {
      case kHeaderType:
        s_.major_version = int16_t(r.U16());
        s_.minor_version = int16_t(r.U16());
        s_.profile = r.U32();
        s_.declaration_size = r.U32();
        s_.file_size = r.U64();
        if (s_.profile & 0x8) return Fail("units are not expected in the base profile");
        s_.character_encoding = r.U32();
        return true;
      case kChainType:
        if (depth > 0) return Fail("a modifier chain inside a modifier chain");
        return ChainData(r, raw_size, name);
      // Node blocks share name, parent list and resource name; view nodes add clip planes, field
      // of view and viewport.
      case 0xFFFFFF22: {
        ModelNode n;
        n.name = *name = r.String();
        n.parents = Parents(r);
        n.resource = r.String();
        n.visibility = r.U32();
        s_.model_nodes.push_back(n);
        return true;
      }
      case 0xFFFFFF23: {
        LightNode n;
        n.name = *name = r.String();
        n.parents = Parents(r);
        n.resource = r.String();
        s_.light_nodes.push_back(n);
        return true;
      }
      case 0xFFFFFF24: {
        ViewNode n;
        n.name = *name = r.String();
        n.parents = Parents(r);
        n.resource = r.String();
        n.attributes = r.U32();
        if (n.attributes != 0) return Fail("only the three-point perspective view is decoded");
        n.near_clip = r.F32();
        n.far_clip = r.F32();
        n.field_of_view = r.F32();
        for (float& v : n.viewport) v = r.F32();
        n.backdrops = r.U32();
        n.overlays = r.U32();
        if (n.backdrops || n.overlays) return Fail("backdrops and overlays are not decoded");
        s_.view_nodes.push_back(n);
        return true;
      }
      case 0xFFFFFF45: {
        ShadingModifier m;
        m.name = *name = r.String();
        m.chain_index = r.U32();
        m.attributes = r.U32();
        const uint32_t lists = r.U32();
        for (uint32_t i = 0; i < lists && !r.Failed(); ++i) {
          const uint32_t count = r.U32();
          std::vector<std::string> list;
          for (uint32_t k = 0; k < count && !r.Failed(); ++k) list.push_back(r.String());
          m.shader_lists.push_back(list);
        }
        s_.shading_modifiers.push_back(m);
        return true;
      }
      case 0xFFFFFF43: {
        AnimationModifier m;
        m.name = *name = r.String();
        m.chain_index = r.U32();
        m.attributes = r.U32();
        m.time_scale = r.F32();
        const uint32_t count = r.U32();
        for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
          AnimationModifier::Motion motion;
          motion.name = r.String();
          motion.attributes = r.U32();
          motion.time_offset = r.F32();
          motion.time_scale = r.F32();
          m.motions.push_back(motion);
        }
        m.blend_time = r.F32();
        s_.animation_modifiers.push_back(m);
        return true;
      }
      case 0xFFFFFF46: {
        ClodModifier m;
        m.name = *name = r.String();
        m.chain_index = r.U32();
        m.attributes = r.U32();
        m.bias = r.F32();
        m.level = r.F32();
        s_.clod_modifiers.push_back(m);
        return true;
      }
      case 0xFFFFFF31:
        return MeshDeclarationData(r, name);
      case 0xFFFFFF3B:
        return BaseMeshData(r, raw_size, name);
      case 0xFFFFFF51: {
        LightResource l;
        l.name = *name = r.String();
        l.attributes = r.U32();
        l.type = r.U8();
        for (float& v : l.color) v = r.F32();
        for (float& v : l.attenuation) v = r.F32();
        l.spot_angle = r.F32();
        l.intensity = r.F32();
        s_.light_resources.push_back(l);
        return true;
      }
      case 0xFFFFFF52: {
        ViewResource v;
        v.name = *name = r.String();
        const uint32_t passes = r.U32();
        for (uint32_t i = 0; i < passes && !r.Failed(); ++i) {
          ViewResource::Pass p;
          p.root = r.String();
          p.attributes = r.U32();
          p.fog_mode = r.U32();
          for (float& c : p.fog_color) c = r.F32();
          p.fog_near = r.F32();
          p.fog_far = r.F32();
          v.passes.push_back(p);
        }
        s_.view_resources.push_back(v);
        return true;
      }
      case 0xFFFFFF53: {
        Shader sh;
        sh.name = *name = r.String();
        sh.attributes = r.U32();
        sh.alpha_reference = r.F32();
        sh.alpha_function = r.U32();
        sh.blend_function = r.U32();
        sh.pass_flags = r.U32();
        sh.channels = r.U32();
        sh.alpha_channels = r.U32();
        sh.material = r.String();
        if (sh.channels) return Fail("texture layers are not decoded");
        s_.shaders.push_back(sh);
        return true;
      }
      case 0xFFFFFF54: {
        Material m;
        m.name = *name = r.String();
        m.attributes = r.U32();
        // Four colours of three floats each, read in ambient, diffuse, specular, emissive order.
        for (float* c : {m.ambient, m.diffuse, m.specular, m.emissive})
          for (int k = 0; k < 3; ++k) c[k] = r.F32();
        m.reflectivity = r.F32();
        m.opacity = r.F32();
        s_.materials.push_back(m);
        return true;
      }
      case 0xFFFFFF56:
        return MotionData(r, name);
      default:
        return Fail("block type not decoded: " + std::to_string(type));
    }
  }

  // Each parent is a name followed by as many floats as Parent's transform holds.
  std::vector<Parent> Parents(SymbolReader& r) {
    std::vector<Parent> parents;
    const uint32_t count = r.U32();
    for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
      Parent p;
      p.name = r.String();
      for (float& v : p.transform) v = r.F32();
      parents.push_back(p);
    }
    return parents;
  }

  // Reads a modifier chain: the prefix, zero padding to a multiple of 4 bytes, the modifier count,
  // then the rest of the data decoded byte by byte into inner and walked as blocks. For a
  // three-character name without optional floats, used is 2 + 3 + 8 = 13, three padding bytes make
  // 16, and the count brings it to 20.
  bool ChainData(SymbolReader& r, uint32_t raw_size, std::string* name) {
    Chain c;
    c.name = *name = r.String();
    c.type = r.U32();
    c.attributes = r.U32();
    // Attribute bits 1 and 2 add 4 and 6 floats that are read and dropped.
    if (c.attributes & 0x1)
      for (int k = 0; k < 4; ++k) r.F32();
    if (c.attributes & 0x2)
      for (int k = 0; k < 6; ++k) r.F32();
    size_t used = 2 + c.name.size() + 8 + ((c.attributes & 1) ? 16 : 0) +
                  ((c.attributes & 2) ? 24 : 0);
    for (; used % 4; ++used)
      if (r.U8() != 0) return Fail("non-zero modifier chain padding");
    const uint32_t count = r.U32();
    used += 4;
    // The modifiers are whole blocks inside the chain's data.
    std::vector<uint8_t> inner;
    if (raw_size < used) return Fail("modifier chain cut short");
    inner.reserve(raw_size - used);
    for (size_t k = used; k < raw_size && !r.Failed(); ++k) inner.push_back(r.U8());
    if (r.Failed()) return Fail(r.Error());
    const uint64_t saved_base = base_;
    // Inner offsets are relative to inner; base_ holds where the chain's modifiers start in the
    // file so their entries record file offsets.
    base_ = s_.blocks.back().offset + 12 + used;
    size_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
      size_t next;
      const size_t before = s_.blocks.size();
      // Depth 1 makes a nested chain fail and keeps inner blocks out of the top-level ordering
      // rules.
      if (!Block(inner.data(), inner.size(), offset, 1, false, &next)) return false;
      c.block_types.push_back(s_.blocks[before].type);
      offset = next;
    }
    base_ = saved_base;
    // What follows the blocks is the coder's flush.
    if (inner.size() - offset > 8) return Fail("unexpected bytes after a chain's modifiers");
    s_.chains.push_back(c);
    return true;
  }

  // Reads a mesh declaration, refusing more than 64 shadings, more than 8 texture layers in a
  // shading, and any bones.
  bool MeshDeclarationData(SymbolReader& r, std::string* name) {
    MeshDeclaration d;
    d.name = *name = r.String();
    d.chain_index = r.U32();
    d.attributes = r.U32();
    d.faces = r.U32();
    d.positions = r.U32();
    d.normals = r.U32();
    d.diffuse_colors = r.U32();
    d.specular_colors = r.U32();
    d.texture_coords = r.U32();
    const uint32_t shadings = r.U32();
    if (shadings > 64) return Fail("implausible shading count");
    for (uint32_t i = 0; i < shadings && !r.Failed(); ++i) {
      MeshDeclaration::Shading sh;
      sh.attributes = r.U32();
      const uint32_t layers = r.U32();
      if (layers > 8) return Fail("implausible texture layer count");
      for (uint32_t k = 0; k < layers; ++k) sh.layer_dimensions.push_back(r.U32());
      sh.original_id = r.U32();
      d.shadings.push_back(sh);
    }
    d.minimum_resolution = r.U32();
    d.final_maximum_resolution = r.U32();
    for (uint32_t& q : d.quality) q = r.U32();
    for (float& q : d.inverse_quant) q = r.F32();
    d.crease = r.F32();
    d.update = r.F32();
    d.tolerance = r.F32();
    d.bones = r.U32();
    if (d.bones) return Fail("bones are not decoded");
    s_.mesh_declarations.push_back(d);
    return true;
  }

  // Reads a base mesh against the last declaration with the same name, which must have no texture
  // coordinates or specular colours and at least one shading. Its counts may not exceed the
  // declaration's, and positions, normals and colours come as plain floats before the faces.
  bool BaseMeshData(SymbolReader& r, uint32_t raw_size, std::string* name) {
    BaseMesh m;
    m.name = *name = r.String();
    const MeshDeclaration* d = nullptr;
    for (const MeshDeclaration& x : s_.mesh_declarations)
      if (x.name == m.name) d = &x;
    if (!d) return Fail("base mesh of an undeclared mesh");
    if (d->texture_coords || d->specular_colors || d->shadings.empty())
      return Fail("only meshes without texture coordinates and specular colours are decoded");
    m.chain_index = r.U32();
    const uint32_t faces = r.U32(), positions = r.U32(), normals = r.U32(),
                   diffuse = r.U32(), specular = r.U32(), texture = r.U32();
    if (r.Failed()) return Fail(r.Error());
    if (faces > d->faces || positions > d->positions || normals > d->normals ||
        diffuse > d->diffuse_colors || specular || texture)
      return Fail("base mesh counts beyond the declared mesh");
    // Plain values cost a byte of data each at the least; a face at least a
    // bit unless all its indices are certain.
    const uint64_t plain = 12 * (uint64_t(positions) + normals) + 16 * uint64_t(diffuse);
    // At 12 bytes for each position and normal and 16 for each colour, 8 positions need 96 bytes
    // of data; faces may number up to 8 per data byte plus 65536.
    if (plain > raw_size || faces > 8 * uint64_t(raw_size) + 65536)
      return Fail("base mesh counts beyond the block's data");
    // Normals are indexed only when declaration attribute bit 0 is clear.
    const bool with_normals = !(d->attributes & 1);
    auto read3 = [&](std::vector<std::array<float, 3>>& out, uint32_t n) {
      out.resize(n);
      for (uint32_t i = 0; i < n && !r.Failed(); ++i)
        for (float& v : out[i]) v = r.F32();
    };
    read3(m.positions, positions);
    read3(m.normals, normals);
    m.diffuse_colors.resize(diffuse);
    for (uint32_t i = 0; i < diffuse && !r.Failed(); ++i)
      for (float& v : m.diffuse_colors[i]) v = r.F32();
    m.faces.resize(faces);
    for (uint32_t f = 0; f < faces && !r.Failed(); ++f) {
      BaseMesh::Face& face = m.faces[f];
      // The shading index comes from one adaptive context shared by all faces of the block.
      face.shading = r.CompressedU32(cShading);
      if (face.shading >= d->shadings.size()) return Fail("face shading beyond the shadings");
      const bool colours = d->shadings[face.shading].attributes & 1;
      for (int k = 0; k < 3; ++k) {
        // Indices are flat over the count: with 8 positions each index is a value in [0, 8). A
        // count of 0 makes the context kStaticBase, which fails, and a count of 0x3FFF or more
        // makes the index a plain U32.
        face.position[k] = r.CompressedU32(kStaticBase + positions);
        if (face.position[k] >= positions) return Fail("position index beyond the positions");
        if (with_normals) {
          face.normal[k] = r.CompressedU32(kStaticBase + normals);
          if (face.normal[k] >= normals) return Fail("normal index beyond the normals");
        }
        // Per-corner colour indices exist only when the face's shading has attribute bit 0 set.
        if (colours) {
          face.diffuse[k] = r.CompressedU32(kStaticBase + diffuse);
          if (face.diffuse[k] >= diffuse) return Fail("colour index beyond the colours");
        }
      }
    }
    if (r.Failed()) return Fail(r.Error());
    s_.base_meshes.push_back(std::move(m));
    return true;
  }

  // A difference: sign bits, then three magnitudes.
  void Difference(SymbolReader& r, uint32_t sign_context, uint32_t diff_context, float step,
                  float out[3]) {
    // Bit k of the sign byte negates axis k: signs 0b101 with magnitudes 2, 3, 4 and step 0.5 give
    // (-1, 1.5, -2).
    const uint8_t signs = r.CompressedU8(sign_context);
    for (int k = 0; k < 3; ++k) {
      const float v = float(r.CompressedU32(diff_context)) * step;
      out[k] = (signs >> k) & 1 ? -v : v;
    }
  }

  // Reads a motion: per track, key frames as differences from the previous frame, each rotation a
  // unit quaternion built from a decoded vector part and multiplied onto the previous rotation.
  bool MotionData(SymbolReader& r, std::string* name) {
    Motion m;
    m.name = *name = r.String();
    const uint32_t tracks = r.U32();
    m.time_inverse_quant = r.F32();
    m.rotation_inverse_quant = r.F32();
    for (uint32_t t = 0; t < tracks && !r.Failed(); ++t) {
      Motion::Track track;
      track.name = r.String();
      const uint32_t frames = r.U32();
      track.displacement_inverse_quant = r.F32();
      track.scale_inverse_quant = r.F32();
      if (frames > 1000000) return Fail("implausible key frame count");
      // Each key frame is predicted from the one before; the first from
      // time 0, no displacement, no rotation and unit scale.
      Motion::KeyFrame prev;
      prev.rotation[0] = 1;
      prev.scale[0] = prev.scale[1] = prev.scale[2] = 1;
      for (uint32_t i = 0; i < frames && !r.Failed(); ++i) {
        Motion::KeyFrame k;
        const uint8_t time_sign = r.CompressedU8(cTimeSign);
        const float dt = float(r.CompressedU32(cTimeDiff)) * m.time_inverse_quant;
        k.time = prev.time + (time_sign & 1 ? -dt : dt);
        float d[3];
        Difference(r, cDispSign, cDispDiff, track.displacement_inverse_quant, d);
        for (int c = 0; c < 3; ++c) k.displacement[c] = prev.displacement[c] + d[c];
        float q[3];
        Difference(r, cRotSign, cRotDiff, m.rotation_inverse_quant, q);
        // The scalar part makes the quaternion unit length; the clamp to 0 keeps rounding from
        // taking the root of a negative number.
        const float w = std::sqrt(std::fmax(0.0f, 1 - q[0] * q[0] - q[1] * q[1] - q[2] * q[2]));
        const float* a = prev.rotation;
        const float b[4] = {w, q[0], q[1], q[2]};
        // Hamilton product prev * delta in w, x, y, z order; from the identity start the first
        // frame's rotation equals the delta itself.
        k.rotation[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
        k.rotation[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
        k.rotation[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
        k.rotation[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
        Difference(r, cScalSign, cScalDiff, track.scale_inverse_quant, d);
        for (int c = 0; c < 3; ++c) k.scale[c] = prev.scale[c] + d[c];
        track.key_frames.push_back(k);
        prev = k;
      }
      m.tracks.push_back(track);
    }
    s_.motions.push_back(m);
    return true;
  }

  // s_ is the scene being filled, error_ the first failure (empty while decoding goes on), and
  // seen_continuation_ turns true at the first top-level continuation block.
  Scene& s_;
  std::string error_;
  uint64_t base_ = 0;  // file offset of the buffer being walked
  bool seen_continuation_ = false;
};

}  // namespace

// The scene is reset first, so after a failure it holds only what this call decoded before the
// error.
std::string DecodeU3d(const uint8_t* data, size_t size, Scene* scene) {
  *scene = Scene();
  FileDecoder decoder(scene);
  return decoder.Decode(data, size);
}

// Reads the whole file as bytes and decodes it; an unopenable path gives a message naming it.
std::string DecodeU3dFile(const std::string& path, Scene* scene) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return DecodeU3d(bytes.data(), bytes.size(), scene);
}

}  // namespace u3d_test
