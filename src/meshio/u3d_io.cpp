#include "meshio/u3d_io.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/mesh_record.h"
#include "model/model_refresh.h"
#include "model/progress.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/u3d_bit_writer.h"
#include "platform/dialogs.h"

static_assert(sizeof(Vec3f) == 12, "positions and normals are written as they lie in memory");

namespace {

// Block types.
constexpr uint32_t kFileHeaderBlock = 0x00443355;
constexpr uint32_t kModifierChainBlock = 0xFFFFFF14;
constexpr uint32_t kModelNodeBlock = 0xFFFFFF22;
constexpr uint32_t kLightNodeBlock = 0xFFFFFF23;
constexpr uint32_t kViewNodeBlock = 0xFFFFFF24;
constexpr uint32_t kClodMeshDeclarationBlock = 0xFFFFFF31;
constexpr uint32_t kClodBaseMeshBlock = 0xFFFFFF3B;
constexpr uint32_t kAnimationModifierBlock = 0xFFFFFF43;
constexpr uint32_t kShadingModifierBlock = 0xFFFFFF45;
constexpr uint32_t kClodModifierBlock = 0xFFFFFF46;
constexpr uint32_t kLightResourceBlock = 0xFFFFFF51;
constexpr uint32_t kViewResourceBlock = 0xFFFFFF52;
constexpr uint32_t kLitTextureShaderBlock = 0xFFFFFF53;
constexpr uint32_t kMaterialResourceBlock = 0xFFFFFF54;
constexpr uint32_t kMotionResourceBlock = 0xFFFFFF56;

// File header: base profile (no extensions, compression on, no units field),
// text in UTF-8 (the IANA number 106).
constexpr int16_t kMajorVersion = 0;
constexpr int16_t kMinorVersion = 0;
constexpr uint32_t kBaseProfile = 0;
constexpr uint32_t kUtf8 = 106;
constexpr uint32_t kHeaderDataSize = 2 + 2 + 4 + 4 + 8 + 4 + 4;  // the fields and the flush

constexpr uint32_t kNodeChain = 0;
constexpr uint32_t kModelResourceChain = 1;

// The mesh's geometry compiler settings.
constexpr uint32_t kQuality = 1000;
constexpr float kNormalCrease = 0.9f;
constexpr float kNormalUpdate = 0.5f;
constexpr float kNormalTolerance = 0.985f;

// Dynamic contexts (numbers of our own: each block starts with fresh ones).
enum : uint32_t {
  kShadingContext = 1,
  kTimeSignContext,
  kTimeDiffContext,
  kDisplacementSignContext,
  kDisplacementDiffContext,
  kRotationSignContext,
  kRotationDiffContext,
  kScaleSignContext,
  kScaleDiffContext,
};

// A static context for values 0 to range - 1 (written plain from 0x3FFF on).
uint32_t StaticContext(int32_t range) { return kU3dStaticFull + uint32_t(range); }

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

uint32_t Padding(uint64_t size) { return uint32_t((4 - size % 4) % 4); }

// A block: type, data size, metadata size (none), the data padded to 4 bytes.
void AppendBlock(Bytes& out, uint32_t type, const Bytes& data) {
  PutU32(out, type);
  PutU32(out, uint32_t(data.size()));
  PutU32(out, 0);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), Padding(data.size()), 0);
}

template <class Fill>
Bytes BlockData(Fill&& fill) {
  U3dBitWriter w;
  fill(w);
  w.Flush();
  return std::move(w.bytes());
}

struct TypedBlock {
  uint32_t type;
  Bytes data;
};

// Matrices are 16 floats by columns, the translation in elements 12 to 14.
void WriteParentWorld(U3dBitWriter& w, const Vec3f& translation) {
  w.WriteU32(1);
  w.WriteString("");  // the world node
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, translation.x, translation.y,
                       translation.z, 1};
  for (float v : m) w.WriteF32(v);
}

// A modifier chain: the node or resource first, then its modifiers, each a
// whole block of its own.
Bytes ModifierChain(const std::string& name, uint32_t chain_type,
                    const std::vector<TypedBlock>& blocks) {
  return BlockData([&](U3dBitWriter& w) {
    w.WriteString(name);
    w.WriteU32(chain_type);
    w.WriteU32(0);  // no bounding sphere or box
    // The modifier count starts on a 4-byte boundary.
    for (uint32_t k = Padding(w.size()); k > 0; --k) w.WriteU8(0);
    w.WriteU32(uint32_t(blocks.size()));
    for (const TypedBlock& b : blocks) {
      Bytes framed;
      AppendBlock(framed, b.type, b.data);
      w.WriteBytes(framed.data(), framed.size());
    }
  });
}

Bytes ViewNode() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dCameraName);
    WriteParentWorld(w, Vec3f(0, 0, 0));
    w.WriteString(kU3dCameraResourceName);
    w.WriteU32(0);          // three-point perspective, viewport in pixels
    w.WriteF32(1.0f);       // near clip
    w.WriteF32(100000.0f);  // far clip
    w.WriteF32(34.515877f);  // field of view in degrees
    w.WriteF32(500.0f);     // viewport width, height, position
    w.WriteF32(500.0f);
    w.WriteF32(0.0f);
    w.WriteF32(0.0f);
    w.WriteU32(0);  // backdrops
    w.WriteU32(0);  // overlays
  });
}

Bytes ViewResource() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dCameraResourceName);
    w.WriteU32(1);      // one render pass
    w.WriteString("");  // from the world node
    w.WriteU32(0);      // no fog
    w.WriteU32(0);      // fog mode linear
    for (int k = 0; k < 4; ++k) w.WriteF32(0.0f);
    w.WriteF32(0.0f);     // fog near
    w.WriteF32(1000.0f);  // fog far
  });
}

Bytes LightNode() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dLightName);
    WriteParentWorld(w, Vec3f(0, 0, 100));
    w.WriteString(kU3dLightResourceName);
  });
}

Bytes LightResource() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dLightResourceName);
    w.WriteU32(1);  // enabled
    w.WriteU8(2);   // a point light
    for (int k = 0; k < 4; ++k) w.WriteF32(1.0f);  // colour
    w.WriteF32(1.0f);  // attenuation: constant, linear, quadratic
    w.WriteF32(0.0f);
    w.WriteF32(0.0f);
    w.WriteF32(180.0f);  // spot angle (unused by a point light)
    w.WriteF32(1.0f);    // intensity
  });
}

Bytes ModelNode() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dModelNodeName);
    WriteParentWorld(w, Vec3f(0, 0, 0));
    w.WriteString(kU3dModelResourceName);
    w.WriteU32(3);  // front and back visible: a scan is often seen from behind
  });
}

Bytes ShadingModifier() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dModelNodeName);
    w.WriteU32(1);  // place in the chain
    w.WriteU32(1);  // shades meshes
    w.WriteU32(1);  // one shader list (the mesh's one shading)
    w.WriteU32(1);
    w.WriteString(kU3dShaderName);
  });
}

Bytes AnimationModifier() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dModelNodeName);
    w.WriteU32(2);    // place in the chain
    w.WriteU32(0x9);  // playing, auto blend
    w.WriteF32(1.0f);  // time scale
    w.WriteU32(1);
    w.WriteString(kU3dMotionName);
    w.WriteU32(1);     // looping
    w.WriteF32(0.0f);  // time offset
    w.WriteF32(1.0f);  // time scale
    w.WriteF32(0.5f);  // blend time
  });
}

Bytes ClodModifier() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dModelNodeName);
    w.WriteU32(3);     // place in the chain
    w.WriteU32(0);     // level of detail set by hand, not automatic
    w.WriteF32(1.0f);  // bias
    w.WriteF32(1.0f);  // level: the full mesh
  });
}

Bytes LitTextureShader(bool vertex_colors) {
  return BlockData([vertex_colors](U3dBitWriter& w) {
    w.WriteString(kU3dShaderName);
    w.WriteU32(vertex_colors ? 0x5 : 0x1);  // lit, with the vertex colours
    w.WriteF32(0.0f);                       // alpha test reference
    w.WriteU32(0x617);                      // alpha test: always
    w.WriteU32(0x606);                      // colour blend: alpha blend
    w.WriteU32(1);                          // render pass 0
    w.WriteU32(0);                          // no texture channels
    w.WriteU32(0);                          // no alpha texture channels
    w.WriteString(kU3dMaterialName);
  });
}

Bytes MaterialResource() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dMaterialName);
    w.WriteU32(0x3F);  // every component below is used
    const float colours[4][3] = {{0, 0, 0}, {0.7f, 0.7f, 0.7f}, {0.3f, 0.3f, 0.3f}, {0, 0, 0}};
    for (const auto& c : colours)  // ambient, diffuse, specular, emissive
      for (float v : c) w.WriteF32(v);
    w.WriteF32(0.1f);  // reflectivity
    w.WriteF32(1.0f);  // opacity
  });
}

// Motion key frames are written as quantised differences from the previous
// key frame as the reader rebuilds it (the first from the rest pose).
struct KeyFrame {
  float time = 0;
  Vec3f displacement{0, 0, 0};
  float rotation[4] = {1, 0, 0, 0};  // quaternion w, x, y, z
  Vec3f scale{1, 1, 1};
};

constexpr float kTimeInverseQuant = 0.001f;
constexpr float kRotationInverseQuant = 0.0001f;
constexpr float kDisplacementInverseQuant = 0.001f;
constexpr float kScaleInverseQuant = 0.001f;

uint32_t Quantize(float d, float inverse_quant) {
  return uint32_t(std::fabs(d) / inverse_quant + 0.5f);
}

float Dequantize(bool negative, uint32_t q, float inverse_quant) {
  const float v = float(q) * inverse_quant;
  return negative ? -v : v;
}

// Writes sign bits and magnitudes of three differences; returns the rebuilt
// differences.
Vec3f WriteVectorDifference(U3dBitWriter& w, const float d[3], float inverse_quant,
                            uint32_t sign_context, uint32_t diff_context) {
  uint8_t signs = 0;
  uint32_t q[3];
  for (int k = 0; k < 3; ++k) {
    q[k] = Quantize(d[k], inverse_quant);
    if (d[k] < 0 && q[k] != 0) signs |= uint8_t(1 << k);
  }
  w.WriteCompressedU8(sign_context, signs);
  for (int k = 0; k < 3; ++k) w.WriteCompressedU32(diff_context, q[k]);
  return {Dequantize(signs & 1, q[0], inverse_quant), Dequantize(signs & 2, q[1], inverse_quant),
          Dequantize(signs & 4, q[2], inverse_quant)};
}

void QuaternionMultiply(const float a[4], const float b[4], float out[4]) {
  out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

void WriteKeyFrames(U3dBitWriter& w, const std::vector<KeyFrame>& frames) {
  KeyFrame previous;
  for (const KeyFrame& f : frames) {
    KeyFrame rebuilt;
    const float dt = f.time - previous.time;
    const uint32_t qt = Quantize(dt, kTimeInverseQuant);
    const bool negative = dt < 0 && qt != 0;
    w.WriteCompressedU8(kTimeSignContext, negative ? 1 : 0);
    w.WriteCompressedU32(kTimeDiffContext, qt);
    rebuilt.time = previous.time + Dequantize(negative, qt, kTimeInverseQuant);

    const float dd[3] = {f.displacement.x - previous.displacement.x,
                         f.displacement.y - previous.displacement.y,
                         f.displacement.z - previous.displacement.z};
    rebuilt.displacement =
        previous.displacement + WriteVectorDifference(w, dd, kDisplacementInverseQuant,
                                                      kDisplacementSignContext,
                                                      kDisplacementDiffContext);

    // The rotation from the previous one, as a unit quaternion with w >= 0:
    // its x, y and z are written, w follows from them.
    const float inverse[4] = {previous.rotation[0], -previous.rotation[1], -previous.rotation[2],
                              -previous.rotation[3]};
    float dq[4];
    QuaternionMultiply(inverse, f.rotation, dq);
    if (dq[0] < 0)
      for (float& v : dq) v = -v;
    const Vec3f dv = WriteVectorDifference(w, dq + 1, kRotationInverseQuant,
                                           kRotationSignContext, kRotationDiffContext);
    const float rw = std::sqrt(std::max(0.0f, 1.0f - Dot(dv, dv)));
    const float rebuilt_dq[4] = {rw, dv.x, dv.y, dv.z};
    QuaternionMultiply(previous.rotation, rebuilt_dq, rebuilt.rotation);

    const float ds[3] = {f.scale.x - previous.scale.x, f.scale.y - previous.scale.y,
                         f.scale.z - previous.scale.z};
    rebuilt.scale = previous.scale + WriteVectorDifference(w, ds, kScaleInverseQuant,
                                                           kScaleSignContext, kScaleDiffContext);
    previous = rebuilt;
  }
}

Bytes MotionResource() {
  return BlockData([](U3dBitWriter& w) {
    w.WriteString(kU3dMotionName);
    w.WriteU32(1);  // tracks
    w.WriteF32(kTimeInverseQuant);
    w.WriteF32(kRotationInverseQuant);
    w.WriteString(kU3dTrackName);
    w.WriteU32(2);  // key frames
    w.WriteF32(kDisplacementInverseQuant);
    w.WriteF32(kScaleInverseQuant);
    KeyFrame still_end;
    still_end.time = 5.0f;
    WriteKeyFrames(w, {KeyFrame(), still_end});
  });
}

Bytes ClodMeshDeclaration(const U3dAuthorMesh& mesh) {
  // Quantisation steps of the progressive data: none is written (all of the
  // mesh is in the base mesh), so they only describe the precision.
  float largest = 0;
  for (int32_t i = 0; i < mesh.position_count; ++i) {
    const Vec3f& p = mesh.positions[i];
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  if (!(largest > 0) || !std::isfinite(largest)) largest = 1;
  return BlockData([&](U3dBitWriter& w) {
    w.WriteString(kU3dModelResourceName);
    w.WriteU32(0);  // place in the chain
    // The largest mesh.
    w.WriteU32(0);  // normals present
    w.WriteU32(uint32_t(mesh.face_count));
    w.WriteU32(uint32_t(mesh.position_count));
    w.WriteU32(uint32_t(mesh.normal_count));
    w.WriteU32(mesh.colors ? uint32_t(mesh.position_count) : 0);
    w.WriteU32(0);  // specular colours
    w.WriteU32(0);  // texture coordinates
    w.WriteU32(1);  // one shading
    w.WriteU32(mesh.colors ? 1 : 0);  // diffuse colours per vertex
    w.WriteU32(0);                    // texture layers
    w.WriteU32(0);                    // original shading
    // Resolutions: the base mesh already holds every position.
    w.WriteU32(uint32_t(mesh.position_count));
    w.WriteU32(uint32_t(mesh.position_count));
    w.WriteU32(kQuality);  // positions, normals, texture coordinates
    w.WriteU32(kQuality);
    w.WriteU32(kQuality);
    w.WriteF32(largest / float(1 << 20));  // positions
    w.WriteF32(1.0f / float(1 << 14));     // normals
    w.WriteF32(1.0f / float(1 << 14));     // texture coordinates
    w.WriteF32(1.0f / 256.0f);             // diffuse colours
    w.WriteF32(1.0f / 256.0f);             // specular colours
    w.WriteF32(kNormalCrease);
    w.WriteF32(kNormalUpdate);
    w.WriteF32(kNormalTolerance);
    w.WriteU32(0);  // no bones
  });
}

// Streams the base mesh continuation block to the file: its data size is
// known only at the end and is patched in then. False when it does not fit
// the block's 32-bit size.
bool WriteBaseMesh(FileOutput& out, const U3dAuthorMesh& mesh) {
  // Written in pieces small enough to stay in the cache on their way out.
  constexpr size_t kChunkBytes = size_t(1) << 15;
  constexpr int32_t kFacesPerChunk = 1024;  // at most 37 bytes each
  const int64_t size_field = out.Position() + 4;
  Bytes head;
  PutU32(head, kClodBaseMeshBlock);
  PutU32(head, 0);
  PutU32(head, 0);
  out.Bytes(head.data(), head.size());
  const int64_t data_start = out.Position();

  U3dBitWriter w;
  auto drain = [&] {
    out.Bytes(w.data(), w.size());
    w.TakeBytes();
  };
  const int32_t n = mesh.position_count, m = mesh.face_count;
  const int32_t colors = mesh.colors ? n : 0;
  w.WriteString(kU3dModelResourceName);
  w.WriteU32(0);  // place in the chain
  w.WriteU32(uint32_t(m));
  w.WriteU32(uint32_t(n));
  w.WriteU32(uint32_t(mesh.normal_count));
  w.WriteU32(uint32_t(colors));
  w.WriteU32(0);  // specular colours
  w.WriteU32(0);  // texture coordinates
  drain();
  // The coder is at rest until the faces: these are the plain bytes.
  auto chunked = [&](const void* p, size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (size_t i = 0; i < bytes; i += kChunkBytes) out.Bytes(c + i, std::min(kChunkBytes, bytes - i));
  };
  chunked(mesh.positions, sizeof(Vec3f) * size_t(n));
  chunked(mesh.normals, sizeof(Vec3f) * size_t(mesh.normal_count));
  if (mesh.colors) {
    constexpr int32_t kBatch = 4096;
    float rgba[4 * kBatch];
    for (int32_t i = 0; i < n; i += kBatch) {
      const int32_t count = std::min(kBatch, n - i);
      for (int32_t k = 0; k < count; ++k) {
        const ColorRGBA& c = mesh.colors[i + k];
        rgba[4 * k] = c.r;
        rgba[4 * k + 1] = c.g;
        rgba[4 * k + 2] = c.b;
        rgba[4 * k + 3] = 1.0f;
      }
      out.Bytes(rgba, sizeof(float) * 4 * size_t(count));
    }
  }

  const uint32_t position_context = StaticContext(n);
  const uint32_t normal_context = StaticContext(mesh.normal_count);
  const uint32_t color_context = StaticContext(colors);
  ProgressTicker ticker{float(m)};
  // Beyond the static contexts' reach the indices are plain: a face's nine
  // (or six) go as one run.
  const bool plain = position_context >= kU3dMaxRange && normal_context >= kU3dMaxRange &&
                     (!colors || color_context >= kU3dMaxRange);
  for (int32_t f = 0; f < m; ++f) {
    const Triangle& t = mesh.faces[f];
    w.WriteCompressedU32(kShadingContext, 0);
    if (plain) {
      uint32_t corners[9];
      int used = 0;
      for (int k = 0; k < 3; ++k) {
        corners[used++] = uint32_t(t[k]);
        corners[used++] = mesh.flat ? uint32_t(f) : uint32_t(t[k]);
        if (colors) corners[used++] = uint32_t(t[k]);
      }
      w.WriteU32s(corners, size_t(used));
    } else {
      for (int k = 0; k < 3; ++k) {
        const uint32_t index = uint32_t(t[k]);
        w.WriteCompressedU32(position_context, index);
        w.WriteCompressedU32(normal_context, mesh.flat ? uint32_t(f) : index);
        if (colors) w.WriteCompressedU32(color_context, index);
      }
    }
    if (f % kFacesPerChunk == kFacesPerChunk - 1) drain();
    ticker.Tick(f);
  }
  w.Flush();
  drain();
  const uint64_t size = uint64_t(out.Position() - data_start);
  static const uint8_t kZeros[4] = {0, 0, 0, 0};
  out.Bytes(kZeros, Padding(size));
  Bytes field;
  PutU32(field, uint32_t(size));
  out.Patch(size_field, field.data(), field.size());
  return size <= UINT32_MAX;
}

// Removes the temporary file unless it has been handed over.
struct TemporaryFile {
  std::string path;
  bool kept = false;
  ~TemporaryFile() {
    if (!kept) std::remove(path.c_str());
  }
};

}  // namespace

bool FillU3dMesh(U3dAuthorMesh& mesh) {
  const int32_t n = MeshRecord.VertexCount, m = MeshRecord.TriangleCount;
  if (!MeshRecord.Positions || !MeshRecord.Triangles || n <= 0 || m <= 0) return false;
  for (int32_t t = 0; t < m; ++t)
    for (int k = 0; k < 3; ++k)
      if (MeshRecord.Triangles[t][k] < 0 || MeshRecord.Triangles[t][k] >= n) return false;
  mesh = U3dAuthorMesh();
  mesh.face_count = m;
  mesh.position_count = n;
  mesh.positions = MeshRecord.Positions;
  mesh.faces = MeshRecord.Triangles;
  mesh.colors = MeshRecord.Colors;
  mesh.flat = platform::AskYesNo(kU3dShadingTitle,
                                 mesh.colors ? kU3dShadingColorsText : kU3dShadingText);
  if (mesh.flat) {
    mesh.normal_count = m;
    mesh.normals = MeshRecord.FaceNormals;
    if (!mesh.normals) {
      mesh.own_normals.resize(size_t(m));
      ComputeFaceNormals(mesh.own_normals.data(), m, mesh.positions, mesh.faces);
    }
  } else {
    mesh.normal_count = n;
    mesh.normals = MeshRecord.VertexNormals;
    if (!mesh.normals) {
      std::vector<Vec3f> face_normals(static_cast<size_t>(m));
      ComputeFaceNormals(face_normals.data(), m, mesh.positions, mesh.faces);
      mesh.own_normals.resize(size_t(n));
      ComputeVertexNormals(face_normals.data(), mesh.faces, n, m, mesh.own_normals.data());
    }
  }
  if (!mesh.normals) mesh.normals = mesh.own_normals.data();
  return true;
}

bool WriteU3dScene(const std::string& path, const U3dAuthorMesh& mesh) {
  if (!mesh.positions || !mesh.faces || !mesh.normals || mesh.position_count <= 0 ||
      mesh.face_count <= 0 || mesh.normal_count != (mesh.flat ? mesh.face_count : mesh.position_count))
    return false;

  Bytes declarations;
  AppendBlock(declarations, kModifierChainBlock,
              ModifierChain(kU3dCameraName, kNodeChain, {{kViewNodeBlock, ViewNode()}}));
  AppendBlock(declarations, kViewResourceBlock, ViewResource());
  AppendBlock(declarations, kModifierChainBlock,
              ModifierChain(kU3dLightName, kNodeChain, {{kLightNodeBlock, LightNode()}}));
  AppendBlock(declarations, kLightResourceBlock, LightResource());
  AppendBlock(declarations, kModifierChainBlock,
              ModifierChain(kU3dModelNodeName, kNodeChain,
                            {{kModelNodeBlock, ModelNode()},
                             {kShadingModifierBlock, ShadingModifier()},
                             {kAnimationModifierBlock, AnimationModifier()},
                             {kClodModifierBlock, ClodModifier()}}));
  AppendBlock(declarations, kModifierChainBlock,
              ModifierChain(kU3dModelResourceName, kModelResourceChain,
                            {{kClodMeshDeclarationBlock, ClodMeshDeclaration(mesh)}}));
  AppendBlock(declarations, kMaterialResourceBlock, MaterialResource());
  AppendBlock(declarations, kLitTextureShaderBlock, LitTextureShader(mesh.colors != nullptr));
  AppendBlock(declarations, kMotionResourceBlock, MotionResource());

  const uint32_t declaration_size = 12 + kHeaderDataSize + uint32_t(declarations.size());
  auto header = [&](uint64_t file_size) {
    Bytes block;
    AppendBlock(block, kFileHeaderBlock, BlockData([&](U3dBitWriter& w) {
                  w.WriteI16(kMajorVersion);
                  w.WriteI16(kMinorVersion);
                  w.WriteU32(kBaseProfile);
                  w.WriteU32(declaration_size);
                  w.WriteU64(file_size);
                  w.WriteU32(kUtf8);
                }));
    return block;
  };

  TemporaryFile temporary{path + ".tmp-" + std::to_string(::getpid())};
  FileOutput out;
  if (!out.Create(temporary.path)) return false;
  ProgressBegin();
  const Bytes provisional = header(0);
  out.Bytes(provisional.data(), provisional.size());
  out.Bytes(declarations.data(), declarations.size());
  const bool sizes_fit = WriteBaseMesh(out, mesh);
  const Bytes final_header = header(uint64_t(out.Position()));
  out.Patch(0, final_header.data(), final_header.size());
  const bool written = out.Finish();
  ProgressEnd();
  if (!written || !sizes_fit || std::rename(temporary.path.c_str(), path.c_str()) != 0) return false;
  temporary.kept = true;
  return true;
}

bool WriteU3d(const std::string& path) {
  U3dAuthorMesh mesh;
  return FillU3dMesh(mesh) && WriteU3dScene(path, mesh);
}
