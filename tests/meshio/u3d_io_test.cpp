// U3D export: the arithmetic coder against vectors worked by hand, the
// written files walked and decoded by the separate test decoder, the export
// command through the scripted dialogs, and the decoder on damaged files.
#include "meshio/u3d_io.h"

#include <gtest/gtest.h>
#include <hpdf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "dispatch_test_util.h"
#include "meshio/export_dispatch.h"
#include "meshio/u3d_bit_writer.h"
#include "support/model_fixtures.h"
#include "u3d_decoder.h"
#include "u3d_plain_coder.h"

namespace {

using meshio_test::Box;
using meshio_test::ReadFile;
using platform::Answer;
using testing_support::LoadModel;

std::vector<uint8_t> Flushed(U3dBitWriter& w) {
  w.Flush();
  return w.bytes();
}

// ---------------------------------------------------------------------------
// The coder.

// Worked by hand from the coder's steps (16-bit low and high, settled top
// bits shifted out first, an underflow bit held back until the next settled
// bit and written as its opposite; the flush is a plain U32 0).
TEST(U3dBitWriter, KnownAnswersWorkedByHand) {
  {
    // From rest a plain byte is the byte itself; the flush adds 4 zero bytes.
    U3dBitWriter w;
    w.WriteU8(0x5A);
    w.WriteU16(0x1234);
    EXPECT_EQ(Flushed(w), (std::vector<uint8_t>{0x5A, 0x34, 0x12, 0, 0, 0, 0}));
  }
  {
    // Static context of 3 values, value 1: low 0x5555, high 0xAAA9, an
    // underflow (low 0x2AAA, high 0xD553). The first flush byte settles
    // 0010101 with the held-back 1 after the first bit (01010101), the
    // second 00101010 likewise (010101010), then 16 zero bits: 33 bits.
    U3dBitWriter w;
    w.WriteCompressedU32(kU3dStaticFull + 3, 1);
    EXPECT_EQ(w.BitCount(), 0u) << "nothing is settled before the flush";
    EXPECT_EQ(Flushed(w), (std::vector<uint8_t>{0xAA, 0xAA, 0, 0, 0}));
  }
  {
    // Dynamic context: the first 7 escapes (the escape's share is the whole
    // interval, no bit) and follows plain; the second is symbol 8 with
    // cumulative 2 of 3 (low 0xAAAA): one bit 1, then the flush settles
    // 01010101 and 01010100 and 16 zeros.
    U3dBitWriter w;
    w.WriteCompressedU32(5, 7);
    w.WriteCompressedU32(5, 7);
    EXPECT_EQ(Flushed(w), (std::vector<uint8_t>{7, 0, 0, 0, 0x55, 0x55, 0, 0, 0}));
  }
  {
    // A static range of 1 costs nothing; from 0x3FFF values on it is plain.
    U3dBitWriter w;
    w.WriteCompressedU32(kU3dStaticFull + 1, 0);
    w.WriteCompressedU32(kU3dStaticFull + 0x3FFF, 0x3FFE);
    EXPECT_EQ(Flushed(w), (std::vector<uint8_t>{0xFE, 0x3F, 0, 0, 0, 0, 0, 0}));
  }
}

// One operation of the random stream: what was written, to be read back.
struct StreamOp {
  enum Kind { Plain8, Plain16, Plain32, PlainF32, Compressed8, Compressed32, Text } kind;
  uint32_t context = 0;
  uint32_t value = 0;
  std::string text;
};

TEST(U3dBitWriter, AMillionRandomSymbolsOverEveryContextKindDecodeExactly) {
  std::mt19937 rng(363);
  std::vector<StreamOp> ops;
  const uint32_t static_ranges[] = {1, 2, 3, 7, 255, 256, 1000, 0x3FFE, 0x3FFF, 100000};
  std::geometric_distribution<uint32_t> skewed(0.3);
  std::uniform_int_distribution<uint32_t> any;
  for (int i = 0; i < 1000000; ++i) {
    StreamOp op;
    const uint32_t pick = rng() % 100;
    if (pick < 40) {
      // Dynamic contexts: mostly small skewed values, some large ones that
      // always escape, in several contexts with different habits.
      op.kind = StreamOp::Compressed32;
      op.context = 1 + rng() % 6;
      op.value = rng() % 50 == 0 ? any(rng) : skewed(rng) * op.context;
    } else if (pick < 50) {
      op.kind = StreamOp::Compressed8;
      op.context = 0x3F0 + rng() % 4;
      op.value = uint8_t(skewed(rng) + (rng() % 200 == 0 ? 200 : 0));
    } else if (pick < 75) {
      op.kind = StreamOp::Compressed32;
      const uint32_t range = static_ranges[rng() % 10];
      op.context = kU3dStaticFull + range;
      op.value = rng() % range;
    } else if (pick < 85) {
      op.kind = StreamOp::Plain8;
      op.value = rng() & 0xFF;
    } else if (pick < 90) {
      op.kind = StreamOp::Plain16;
      op.value = rng() & 0xFFFF;
    } else if (pick < 95) {
      op.kind = rng() % 2 ? StreamOp::Plain32 : StreamOp::PlainF32;
      op.value = any(rng);
    } else if (pick < 97) {
      op.kind = StreamOp::Compressed32;
      op.context = kU3dContext8;  // a compressed write through context 0 is plain
      op.value = any(rng);
    } else {
      op.kind = StreamOp::Text;
      op.text = std::string(rng() % 12, char('a' + rng() % 26));
    }
    ops.push_back(op);
  }

  U3dBitWriter w;
  for (const StreamOp& op : ops) {
    switch (op.kind) {
      case StreamOp::Plain8: w.WriteU8(uint8_t(op.value)); break;
      case StreamOp::Plain16: w.WriteU16(uint16_t(op.value)); break;
      case StreamOp::Plain32: w.WriteU32(op.value); break;
      case StreamOp::PlainF32: {
        float f;
        std::memcpy(&f, &op.value, 4);
        w.WriteF32(f);
        break;
      }
      case StreamOp::Compressed8: w.WriteCompressedU8(op.context, uint8_t(op.value)); break;
      case StreamOp::Compressed32: w.WriteCompressedU32(op.context, op.value); break;
      case StreamOp::Text: w.WriteString(op.text); break;
    }
  }
  const std::vector<uint8_t> bytes = Flushed(w);

  u3d_test::SymbolReader r(bytes.data(), bytes.size());
  size_t mismatches = 0, first = ops.size();
  for (size_t i = 0; i < ops.size() && !r.Failed(); ++i) {
    const StreamOp& op = ops[i];
    bool same = true;
    switch (op.kind) {
      case StreamOp::Plain8: same = r.U8() == op.value; break;
      case StreamOp::Plain16: same = r.U16() == op.value; break;
      case StreamOp::Plain32: same = r.U32() == op.value; break;
      case StreamOp::PlainF32: {
        const float f = r.F32();
        uint32_t u;
        std::memcpy(&u, &f, 4);
        same = u == op.value;
        break;
      }
      case StreamOp::Compressed8: same = r.CompressedU8(op.context) == op.value; break;
      case StreamOp::Compressed32: same = r.CompressedU32(op.context) == op.value; break;
      case StreamOp::Text: same = r.String() == op.text; break;
    }
    if (!same && mismatches++ == 0) first = i;
  }
  EXPECT_FALSE(r.Failed()) << r.Error();
  EXPECT_EQ(mismatches, 0u) << "first at operation " << first;
}

uint32_t PlainContextStatic(uint32_t range) { return kU3dStaticFull + range; }

// The program's coder keeps the interval in another form than the standard
// states it and writes runs of plain bytes as long arithmetic: it must still
// give the plain coder's bits exactly, also while bits are held back, across
// carries, and with bytes taken out midway.
enum class StreamKind { Mixed, Faces, Underflow };

struct CoderPair {
  U3dBitWriter fast;
  u3d_test::PlainCoder plain;
  std::vector<uint8_t> taken;  // bytes taken from the fast coder midway
  uint64_t checks = 0, bit_mismatches = 0;

  void CheckBits() {
    ++checks;
    if (fast.BitCount() != plain.Bits()) ++bit_mismatches;
  }
  void Take() {
    taken.insert(taken.end(), fast.data(), fast.data() + fast.size());
    fast.TakeBytes();
  }
  void U32s(const std::vector<uint32_t>& v) {
    fast.WriteU32s(v.data(), v.size());
    for (uint32_t x : v) plain.U32(x);
  }
  void Compressed(uint32_t context, uint32_t v, int bytes) {
    if (bytes == 1) fast.WriteCompressedU8(context, uint8_t(v));
    if (bytes == 2) fast.WriteCompressedU16(context, uint16_t(v));
    if (bytes == 4) fast.WriteCompressedU32(context, v);
    plain.Compressed(context, bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1), bytes);
  }
};

// Plain values of the kinds the files carry: anything, indices, and the
// extremes that make the longest carries and settled runs.
uint32_t AnyValue(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return 0;
    case 1: return 0xFFFFFFFFu;
    case 2: return rng() % 2000000;
    case 3: return rng() % 300;
    case 4: return 0xFFFFFF00u | (rng() & 0xFF);
    default: return uint32_t(rng());
  }
}

void WriteRandomStream(CoderPair& c, StreamKind kind, uint32_t seed, int ops) {
  std::mt19937 rng(seed);
  const uint32_t static_ranges[] = {1, 2, 3, 7, 255, 256, 257, 1000, 0x3FFE, 0x3FFF, 100000};
  std::geometric_distribution<uint32_t> skewed(0.25);
  for (int i = 0; i < ops; ++i) {
    const uint32_t pick = rng() % 100;
    if (kind == StreamKind::Faces) {
      // The face stream: a shading id, then a face's nine indices plain, or
      // through static contexts for small models.
      c.Compressed(1, rng() % 500 ? 0 : 1, 4);
      if (pick < 80) {
        std::vector<uint32_t> corners(9);
        for (uint32_t& x : corners) x = pick < 60 ? rng() % 2000000 : AnyValue(rng);
        c.U32s(corners);
      } else {
        for (int k = 0; k < 9; ++k) {
          const uint32_t range = static_ranges[rng() % 11];
          c.Compressed(PlainContextStatic(range), rng() % range, 4);
        }
      }
    } else if (kind == StreamKind::Underflow && pick < 30) {
      // The middle third of a range of 3 again and again: every symbol holds
      // a bit back, hundreds of them before the next settled bit.
      const uint32_t repeats = 1 + rng() % 600;
      for (uint32_t r = 0; r < repeats; ++r) c.Compressed(PlainContextStatic(3), 1, 4);
    } else if (pick < 15) {
      const uint32_t v = AnyValue(rng);
      switch (rng() % 7) {
        case 0: c.fast.WriteU8(uint8_t(v)), c.plain.U8(uint8_t(v)); break;
        case 1: c.fast.WriteU16(uint16_t(v)), c.plain.U16(uint16_t(v)); break;
        case 2: c.fast.WriteU32(v), c.plain.U32(v); break;
        case 3: c.fast.WriteI16(int16_t(v)), c.plain.U16(uint16_t(v)); break;
        case 4: {
          float f;
          std::memcpy(&f, &v, 4);
          c.fast.WriteF32(f), c.plain.U32(v);
          break;
        }
        case 5: {
          const uint64_t w = uint64_t(AnyValue(rng)) << 32 | v;
          c.fast.WriteU64(w), c.plain.U64(w);
          break;
        }
        default: {
          const uint64_t w = uint64_t(rng()) << 32 | v;
          double d;
          std::memcpy(&d, &w, 8);
          c.fast.WriteF64(d), c.plain.U64(w);
          break;
        }
      }
    } else if (pick < 22) {
      std::string text(rng() % 24, ' ');
      for (char& ch : text) ch = char(rng());
      if (rng() % 2) {
        c.fast.WriteString(text), c.plain.String(text);
      } else {
        c.fast.WriteBytes(text.data(), text.size()), c.plain.Bytes(text.data(), text.size());
      }
    } else if (pick < 45) {
      std::vector<uint32_t> run(1 + rng() % 40);
      const bool same_kind = rng() % 2;
      const uint32_t first = AnyValue(rng);
      for (uint32_t& x : run) x = same_kind ? first + rng() % 3 : AnyValue(rng);
      c.U32s(run);
    } else if (pick < 70) {
      // Dynamic contexts: small skewed values, some that escape, the
      // largest ones that never enter a histogram, and the halving.
      const uint32_t context = rng() % 10 ? 1 + rng() % 8 : 0x3FF;
      const int bytes = 1 << (rng() % 3);
      uint32_t v = skewed(rng) * context;
      if (rng() % 40 == 0) v = AnyValue(rng);
      if (rng() % 200 == 0) v = 0xFFFE + rng() % 2;
      c.Compressed(context, v, bytes);
    } else if (pick < 95) {
      const uint32_t range = static_ranges[rng() % 11];
      c.Compressed(PlainContextStatic(range), rng() % range, 4);
    } else {
      c.Compressed(0, AnyValue(rng), 1 << (rng() % 3));
    }
    if (rng() % 50 == 0) c.CheckBits();
    if (rng() % 300 == 0) c.Take();
  }
}

// Flushes both and compares all the bytes; "" when equal.
std::string FlushAndCompare(CoderPair& pair) {
  pair.fast.Flush();
  std::vector<uint8_t> fast = pair.taken;
  const std::vector<uint8_t>& rest = pair.fast.bytes();
  fast.insert(fast.end(), rest.begin(), rest.end());
  const std::vector<uint8_t>& plain = pair.plain.Flush();
  if (pair.bit_mismatches)
    return std::to_string(pair.bit_mismatches) + " of " + std::to_string(pair.checks) +
           " bit counts differ";
  if (fast.size() != plain.size())
    return std::to_string(fast.size()) + " bytes, not " + std::to_string(plain.size());
  const auto diff = std::mismatch(fast.begin(), fast.end(), plain.begin());
  if (diff.first == fast.end()) return "";
  return "first difference at byte " + std::to_string(diff.first - fast.begin()) + " of " +
         std::to_string(fast.size());
}

TEST(U3dBitWriter, EqualsThePlainCoderBitForBit) {
  const struct {
    const char* name;
    StreamKind kind;
    int ops;
  } cases[] = {
      {"every kind of value", StreamKind::Mixed, 60000},
      {"faces", StreamKind::Faces, 30000},
      {"long held-back runs and their carries", StreamKind::Underflow, 6000},
  };
  for (const auto& c : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      CoderPair pair;
      WriteRandomStream(pair, c.kind, seed, c.ops);
      EXPECT_EQ(FlushAndCompare(pair), "") << c.name << ", seed " << seed;
    }
  }
  // Many short streams: the flush from every kind of state, bits held back
  // at the end included.
  int failed = 0;
  std::string first;
  for (uint32_t seed = 100; seed < 4100; ++seed) {
    CoderPair pair;
    WriteRandomStream(pair, seed % 2 ? StreamKind::Mixed : StreamKind::Underflow, seed,
                      1 + int(seed % 7));
    const std::string error = FlushAndCompare(pair);
    if (!error.empty() && failed++ == 0) first = "seed " + std::to_string(seed) + ": " + error;
  }
  EXPECT_EQ(failed, 0) << first;
}

// ---------------------------------------------------------------------------
// Written files.

struct Walked {
  std::vector<uint32_t> types;
  uint64_t declaration_end = 0;
  bool padding_zero = true;
  bool aligned = true;
};

// The block framing read straight from the bytes (no decoding).
Walked WalkBlocks(const std::string& file) {
  Walked w;
  size_t at = 0;
  while (at + 12 <= file.size()) {
    uint32_t type, data, meta;
    std::memcpy(&type, &file[at], 4);
    std::memcpy(&data, &file[at + 4], 4);
    std::memcpy(&meta, &file[at + 8], 4);
    w.types.push_back(type);
    const size_t padded = (size_t(data) + 3) / 4 * 4;
    for (size_t k = data; k < padded; ++k)
      if (file[at + 12 + k] != 0) w.padding_zero = false;
    at += 12 + padded + (size_t(meta) + 3) / 4 * 4;
    if (at % 4) w.aligned = false;
    if (type != 0xFFFFFF3B) w.declaration_end = at;
  }
  EXPECT_EQ(at, file.size());
  return w;
}

class U3dExport : public meshio_test::DispatchTest {
 protected:
  // Writes the current model through the command's writer, answering the
  // shading question; decodes the file.
  u3d_test::Scene WriteAndDecode(bool flat, std::string* file = nullptr) {
    dialogs->Clear();
    dialogs->answers = {flat ? Answer::Yes : Answer::No};
    const std::string path = dir.Path("scene.u3d");
    EXPECT_TRUE(WriteU3d(path));
    u3d_test::Scene scene;
    const std::string error = u3d_test::DecodeU3dFile(path, &scene);
    EXPECT_EQ(error, "");
    if (file) *file = ReadFile(path);
    return scene;
  }
  void AddColors(const ColorRGBA& first) {
    MeshRecord.Colors = ModelAllocateUninitialized<ColorRGBA>(MeshRecord.VertexCount);
    for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
      MeshRecord.Colors[i] = ColorRGBA(float(i % 7) / 7, 0.25f, float(i % 3) / 3, 0.5f);
    MeshRecord.Colors[0] = first;
  }
};

TEST_F(U3dExport, HeaderSizesBlockFramingOrderAndNames) {
  LoadModel(testing_support::UnitCube());
  std::string file;
  const u3d_test::Scene scene = WriteAndDecode(true, &file);

  const Walked walked = WalkBlocks(file);
  EXPECT_TRUE(walked.padding_zero);
  EXPECT_TRUE(walked.aligned);
  EXPECT_EQ(file.substr(0, 4), std::string("U3D\0", 4));
  EXPECT_EQ(scene.major_version, 0);
  EXPECT_EQ(scene.profile, 0u) << "base profile: no units field";
  EXPECT_EQ(scene.character_encoding, 106u);
  EXPECT_EQ(scene.file_size, file.size());
  EXPECT_EQ(scene.declaration_size, walked.declaration_end);
  uint32_t header_data;
  std::memcpy(&header_data, &file[4], 4);
  EXPECT_EQ(header_data, 28u) << "24 bytes of fields and the coder's 4-byte flush";

  const std::vector<uint32_t> top = {0x00443355, 0xFFFFFF14, 0xFFFFFF52, 0xFFFFFF14, 0xFFFFFF51,
                                     0xFFFFFF14, 0xFFFFFF14, 0xFFFFFF54, 0xFFFFFF53, 0xFFFFFF56,
                                     0xFFFFFF3B};
  EXPECT_EQ(walked.types, top);
  std::vector<std::string> names;
  for (const auto& b : scene.blocks) names.push_back(std::string(b.depth, '>') + b.name);
  const std::vector<std::string> expected = {"",
                                             "Camera1",
                                             ">Camera1",
                                             "CameraResource1",
                                             "PointLight1",
                                             ">PointLight1",
                                             "LightResource1",
                                             "KvqScanner_Mesh_1",
                                             ">KvqScanner_Mesh_1",
                                             ">KvqScanner_Mesh_1",
                                             ">KvqScanner_Mesh_1",
                                             ">KvqScanner_Mesh_1",
                                             "ModelResource1",
                                             ">ModelResource1",
                                             "Material1",
                                             "ShaderLitTexture1",
                                             "BoxMotion1",
                                             "ModelResource1"};
  EXPECT_EQ(names, expected);
  ASSERT_EQ(scene.chains.size(), 4u);
  EXPECT_EQ(scene.chains[2].block_types,
            (std::vector<uint32_t>{0xFFFFFF22, 0xFFFFFF45, 0xFFFFFF43, 0xFFFFFF46}));
  EXPECT_EQ(scene.chains[3].type, 1u) << "the model resource's chain";
  // The names are plain bytes in the file, as `strings` shows them.
  for (const char* name : {"KvqScanner_Mesh_1", "ModelResource1", "ShaderLitTexture1", "Material1",
                           "PointLight1", "LightResource1", "Camera1", "CameraResource1",
                           "BoxMotion1", "BoxTrack1"})
    EXPECT_NE(file.find(name), std::string::npos) << name;
}

TEST_F(U3dExport, TheSceneAroundTheModel) {
  LoadModel(testing_support::UnitCube());
  const u3d_test::Scene s = WriteAndDecode(false);

  ASSERT_EQ(s.model_nodes.size(), 1u);
  EXPECT_EQ(s.model_nodes[0].resource, "ModelResource1");
  ASSERT_EQ(s.model_nodes[0].parents.size(), 1u);
  EXPECT_EQ(s.model_nodes[0].parents[0].name, "") << "under the world node";
  const u3d_test::Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(s.model_nodes[0].parents[0].transform, identity);

  ASSERT_EQ(s.light_nodes.size(), 1u);
  EXPECT_EQ(s.light_nodes[0].resource, "LightResource1");
  u3d_test::Matrix light = identity;
  light[14] = 100;
  EXPECT_EQ(s.light_nodes[0].parents.at(0).transform, light) << "the light at (0, 0, 100)";
  ASSERT_EQ(s.light_resources.size(), 1u);
  const auto& l = s.light_resources[0];
  EXPECT_EQ(l.type, 2) << "a point light";
  EXPECT_EQ(l.attributes & 1, 1u) << "enabled";
  EXPECT_EQ(std::vector<float>(l.color, l.color + 3), std::vector<float>({1, 1, 1}));
  EXPECT_EQ(std::vector<float>(l.attenuation, l.attenuation + 3), std::vector<float>({1, 0, 0}));
  EXPECT_EQ(l.intensity, 1.0f);

  ASSERT_EQ(s.view_nodes.size(), 1u);
  const auto& v = s.view_nodes[0];
  EXPECT_EQ(v.name, "Camera1");
  EXPECT_EQ(v.resource, "CameraResource1");
  EXPECT_EQ(v.parents.at(0).transform, identity);
  EXPECT_EQ(v.viewport[0], 500.0f);
  EXPECT_EQ(v.viewport[1], 500.0f);
  EXPECT_EQ(v.field_of_view, 34.515877f);
  EXPECT_LT(v.near_clip, v.far_clip);
  ASSERT_EQ(s.view_resources.size(), 1u);
  ASSERT_EQ(s.view_resources[0].passes.size(), 1u);
  EXPECT_EQ(s.view_resources[0].passes[0].root, "");

  ASSERT_EQ(s.materials.size(), 1u);
  const auto& m = s.materials[0];
  EXPECT_EQ(m.name, "Material1");
  EXPECT_EQ(std::vector<float>(m.ambient, m.ambient + 3), std::vector<float>({0, 0, 0}));
  EXPECT_EQ(std::vector<float>(m.diffuse, m.diffuse + 3), std::vector<float>({0.7f, 0.7f, 0.7f}));
  EXPECT_EQ(std::vector<float>(m.specular, m.specular + 3), std::vector<float>({0.3f, 0.3f, 0.3f}));
  EXPECT_EQ(std::vector<float>(m.emissive, m.emissive + 3), std::vector<float>({0, 0, 0}));
  EXPECT_EQ(m.opacity, 1.0f);
  EXPECT_EQ(m.reflectivity, 0.1f);
  ASSERT_EQ(s.shaders.size(), 1u);
  EXPECT_EQ(s.shaders[0].material, "Material1");
  EXPECT_EQ(s.shaders[0].attributes & 1, 1u) << "lit";
  ASSERT_EQ(s.shading_modifiers.size(), 1u);
  EXPECT_EQ(s.shading_modifiers[0].shader_lists,
            (std::vector<std::vector<std::string>>{{"ShaderLitTexture1"}}));

  ASSERT_EQ(s.motions.size(), 1u);
  ASSERT_EQ(s.motions[0].tracks.size(), 1u);
  const auto& track = s.motions[0].tracks[0];
  EXPECT_EQ(track.name, "BoxTrack1");
  ASSERT_EQ(track.key_frames.size(), 2u);
  EXPECT_EQ(track.key_frames[0].time, 0.0f);
  EXPECT_NEAR(track.key_frames[1].time, 5.0f, 1e-3);
  for (const auto& k : track.key_frames) {
    EXPECT_EQ(std::vector<float>(k.displacement, k.displacement + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>(k.rotation, k.rotation + 4), std::vector<float>({1, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(k.scale, k.scale + 3), std::vector<float>({1, 1, 1}));
  }
  ASSERT_EQ(s.animation_modifiers.size(), 1u);
  ASSERT_EQ(s.animation_modifiers[0].motions.size(), 1u);
  EXPECT_EQ(s.animation_modifiers[0].motions[0].name, "BoxMotion1");
  EXPECT_EQ(s.animation_modifiers[0].motions[0].attributes & 1, 1u) << "looping";
  ASSERT_EQ(s.clod_modifiers.size(), 1u);
  EXPECT_EQ(s.clod_modifiers[0].level, 1.0f);

  ASSERT_EQ(s.mesh_declarations.size(), 1u);
  const auto& d = s.mesh_declarations[0];
  EXPECT_EQ(d.quality[0], 1000u);
  EXPECT_EQ(d.quality[1], 1000u);
  EXPECT_EQ(d.quality[2], 1000u);
  EXPECT_EQ(d.crease, 0.9f);
  EXPECT_EQ(d.update, 0.5f);
  EXPECT_EQ(d.tolerance, 0.985f);
  EXPECT_EQ(d.minimum_resolution, d.positions) << "all geometry in the base mesh";
  EXPECT_EQ(d.final_maximum_resolution, d.positions);
}

// The mesh decoded from the file against the model: small meshes take the
// compressed index path, from 0x3FFF positions on indices are plain.
TEST_F(U3dExport, DecodedMeshEqualsTheModel) {
  const struct {
    const char* what;
    testing_support::MeshData mesh;
    bool flat, colors;
  } cases[] = {
      {"cube, flat", testing_support::UnitCube(), true, false},
      {"icosphere, smooth, colours", testing_support::Icosphere(2), false, true},
      {"grid above 0x3FFF positions, flat, colours", testing_support::Grid(130, 130, 0.37f), true,
       true},
      {"grid above 0x3FFF positions, smooth", testing_support::Grid(130, 130, 0.37f), false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadModel(c.mesh);
    if (c.colors) AddColors(ColorRGBA(1, 0, 0, 0.25f));
    const u3d_test::Scene s = WriteAndDecode(c.flat);
    ASSERT_EQ(s.base_meshes.size(), 1u);
    const u3d_test::BaseMesh& b = s.base_meshes[0];
    const int32_t n = MeshRecord.VertexCount, m = MeshRecord.TriangleCount;
    ASSERT_EQ(b.positions.size(), size_t(n));
    ASSERT_EQ(b.faces.size(), size_t(m));
    EXPECT_EQ(std::memcmp(b.positions.data(), MeshRecord.Positions, 12 * size_t(n)), 0)
        << "positions bit for bit";
    const Vec3f* normals = c.flat ? MeshRecord.FaceNormals : MeshRecord.VertexNormals;
    ASSERT_EQ(b.normals.size(), size_t(c.flat ? m : n));
    EXPECT_EQ(std::memcmp(b.normals.data(), normals, 12 * b.normals.size()), 0);
    int bad_faces = 0;
    for (int32_t f = 0; f < m; ++f)
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = uint32_t(MeshRecord.Triangles[f][k]);
        const auto& face = b.faces[size_t(f)];
        if (face.position[k] != v || face.normal[k] != (c.flat ? uint32_t(f) : v) ||
            face.shading != 0 || (c.colors && face.diffuse[k] != v))
          ++bad_faces;
      }
    EXPECT_EQ(bad_faces, 0);
    ASSERT_EQ(b.diffuse_colors.size(), c.colors ? size_t(n) : 0u);
    if (c.colors) {
      EXPECT_EQ(b.diffuse_colors[0], (std::array<float, 4>{1, 0, 0, 1})) << "red stays red";
      int bad_colors = 0;
      for (int32_t i = 0; i < n; ++i) {
        const ColorRGBA& col = MeshRecord.Colors[i];
        if (b.diffuse_colors[size_t(i)] != std::array<float, 4>{col.r, col.g, col.b, 1.0f})
          ++bad_colors;
      }
      EXPECT_EQ(bad_colors, 0);
      EXPECT_EQ(s.mesh_declarations.at(0).shadings.at(0).attributes, 1u)
          << "diffuse colours per vertex";
      EXPECT_EQ(s.shaders.at(0).attributes & 4, 4u) << "the shader uses the vertex colours";
    }
  }
}

// ---------------------------------------------------------------------------
// The command.

TEST_F(U3dExport, TheShadingQuestionAndTheDoneBox) {
  // The second name is UTF-8 beyond ASCII: the path is used as given.
  const struct {
    bool colors;
    const char* name;
    const char* text;
  } cases[] = {{false, "model", "Flat = Yes   -   Smooth = No"},
               {true, "mod\u00e8le \u00fc",
                "Flat = Yes   -   Smooth = No\n\nNote: Mesh with colors will not give you a nice "
                "look because of demo stage, mesh without colors will be nice. (Do try both)"}};
  for (const auto& c : cases) {
    LoadModel(testing_support::UnitCube());
    if (c.colors) AddColors(ColorRGBA(1, 0, 0, 1));
    dialogs->Clear();
    dialogs->file_answers = {{dir.Path(c.name)}};
    dialogs->filter_answers = {27};
    dialogs->answers = {Answer::Yes};
    ExportCallback();
    ASSERT_EQ(dialogs->boxes.size(), 3u);
    EXPECT_EQ(dialogs->boxes[1].kind, testing_support::RecordedBox::Question);
    EXPECT_EQ(dialogs->boxes[1].icon, platform::BoxIcon::Question);
    EXPECT_EQ(dialogs->boxes[1].title, "Shading Style?");
    EXPECT_EQ(dialogs->boxes[1].text, c.text);
    const std::string written = dir.Path(std::string(c.name) + ".u3d");
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{Box("Done", "File has been exported at " + written)});
    u3d_test::Scene scene;
    EXPECT_EQ(u3d_test::DecodeU3dFile(written, &scene), "");
  }
}

// Entry 28 with the file name `name`; the boxes after the save dialog.
std::vector<std::string> ExportU3dAs(testing_support::ScopedScriptedDialogs& dialogs,
                                     const std::string& name) {
  dialogs->Clear();
  dialogs->file_answers = {{name}};
  dialogs->filter_answers = {27};
  dialogs->answers = {Answer::No};
  ExportCallback();
  return dialogs->MessageLog();
}

bool FolderIsEmpty(const std::string& folder) {
  return system(("test -z \"$(ls -A '" + folder + "')\"").c_str()) == 0;
}

TEST_F(U3dExport, APointCloudIsRefusedWithoutAQuestion) {
  LoadModel(testing_support::UnitCube());
  MeshRecord.TriangleCount = 0;
  const auto log = ExportU3dAs(dialogs, dir.Path("cloud"));
  EXPECT_EQ(log, std::vector<std::string>{Box("Error", "File is not saved.")});
  EXPECT_EQ(dialogs->unanswered + int(dialogs->answers.size()), 1) << "no question was asked";
  EXPECT_TRUE(FolderIsEmpty(dir.dir()));
  MeshRecord.TriangleCount = 12;
}

TEST_F(U3dExport, AnUnwritableFolderLeavesNoFile) {
  LoadModel(testing_support::UnitCube());
  // A regular file where the folder should be: not writable even for root.
  const std::string not_a_folder = Write("x", "plain-file");
  const auto log = ExportU3dAs(dialogs, not_a_folder + "/model");
  EXPECT_EQ(log, std::vector<std::string>{Box("Error", "File is not saved.")});
  EXPECT_EQ(ReadFile(not_a_folder), "x");
}

TEST_F(U3dExport, AFailedWriteLeavesNoFileAndKeepsTheOldOne) {
  LoadModel(testing_support::Grid(60, 60));
  const std::string target = Write("old contents", "model.u3d");
  // The file-size limit makes the writes fail part way (EFBIG once the
  // signal is ignored).
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto log = ExportU3dAs(dialogs, dir.Path("model"));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(log, std::vector<std::string>{Box("Error", "File is not saved.")});
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_TRUE(system(("test $(ls -A '" + dir.dir() + "' | wc -l) -eq 1").c_str()) == 0)
      << "no temporary file is left";
}

// ---------------------------------------------------------------------------
// Damaged files: the decoder stops with an error and never reads outside the
// buffer (the sanitizer run checks that).

TEST_F(U3dExport, TheDecoderStopsOnTruncatedAndDamagedFiles) {
  LoadModel(testing_support::Icosphere(1));
  AddColors(ColorRGBA(0, 1, 0, 1));
  std::string file;
  WriteAndDecode(false, &file);
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  u3d_test::Scene scene;
  // Every cut within the header and the first blocks, then a spread of them.
  for (size_t n = 0; n < bytes.size(); n += n < 400 ? 1 : 11) {
    // An exact-size copy, so that a read past its end is caught.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    ASSERT_NE(u3d_test::DecodeU3d(cut.data(), cut.size(), &scene), "") << "cut at " << n;
  }
  std::mt19937 rng(25);
  int refused = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    std::vector<uint8_t> damaged = bytes;
    const size_t bit = rng() % (8 * damaged.size());
    damaged[bit / 8] = uint8_t(damaged[bit / 8] ^ (1u << (bit % 8)));
    if (!u3d_test::DecodeU3d(damaged.data(), damaged.size(), &scene).empty()) ++refused;
  }
  // Flips in floats decode to other floats; flips in the framing are refused.
  EXPECT_GT(refused, 50);
  for (size_t field : {size_t(0), size_t(4), size_t(24), size_t(40)}) {
    std::vector<uint8_t> damaged = bytes;
    damaged[field] ^= 0x40;
    EXPECT_NE(u3d_test::DecodeU3d(damaged.data(), damaged.size(), &scene), "") << field;
  }
}

// libharu embeds the file as a PDF's 3D stream (it checks only the
// signature): the file is one a PDF writer takes.
TEST_F(U3dExport, LibharuEmbedsTheFileInAPdf) {
  LoadModel(testing_support::UnitCube());
  WriteAndDecode(true);
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  ASSERT_NE(pdf, nullptr);
  HPDF_Page page = HPDF_AddPage(pdf);
  HPDF_U3D u3d = HPDF_LoadU3DFromFile(pdf, dir.Path("scene.u3d").c_str());
  ASSERT_NE(u3d, nullptr);
  HPDF_Rect rect = {0, 0, 400, 400};
  EXPECT_NE(HPDF_Page_Create3DAnnot(page, rect, u3d), nullptr);
  const std::string pdf_path = dir.Path("scene.pdf");
  EXPECT_EQ(HPDF_SaveToFile(pdf, pdf_path.c_str()), HPDF_OK);
  HPDF_Free(pdf);
  const std::string written = ReadFile(pdf_path);
  EXPECT_NE(written.find("/U3D"), std::string::npos);
}

}  // namespace
