#pragma once
// A Universal 3D (ECMA-363) decoder for the tests, kept apart from the
// program's writer: its own bit reader, arithmetic decoder and context
// model. It walks every block of a file and decodes every field of the block
// types the writer uses; anything else, and anything inconsistent (sizes
// beyond the file, reads past a block's data, indices beyond their counts),
// ends the decoding with an error text.
#include <array>
#include <map>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace u3d_test {

// The arithmetic decoder over one block's data, bits taken least
// significant first from each byte. Reads beyond the data are refused.
class SymbolReader {
 public:
  SymbolReader(const uint8_t* data, size_t size);

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  float F32();
  double F64();
  std::string String();
  // Through a context: 0 plain, 1 to 0x3FF dynamic, 0x400 + n static over
  // 0 to n - 1 (plain from 0x400 + 0x3FFF on).
  uint32_t CompressedU32(uint32_t context);
  uint8_t CompressedU8(uint32_t context);

  // Bits of the data not yet taken by a decoded value; after the last value
  // of a block only the coder's flush is left.
  size_t UnreadBits() const;
  bool Failed() const { return failed_; }
  void Fail(const std::string& why);
  const std::string& Error() const { return error_; }

 private:
  struct Histogram {
    std::vector<uint32_t> counts{1};  // counts[0]: the escape
    uint32_t total = 1;
    void Add(uint32_t symbol);
  };
  uint32_t NextBit();
  // Finds the symbol whose share holds the code; `share` gives a symbol's
  // cumulative count and count.
  uint32_t DecodeFlat(uint32_t total);
  uint32_t DecodeHistogram(Histogram& h);
  void Narrow(uint32_t cumulative, uint32_t count, uint32_t total);
  uint32_t Target(uint32_t total);
  uint32_t DynamicValue(uint32_t context, int plain_bytes);

  const uint8_t* data_;
  size_t bits_;
  size_t position_ = 0;
  uint32_t low_ = 0, high_ = 0xFFFF, code_ = 0;
  std::map<uint32_t, Histogram> histograms_;
  // Histogram entries looked at so far: a skewed histogram decodes symbols
  // for almost no bits, so the counts a block declares could ask for any
  // amount of work from a few bytes.
  uint64_t work_ = 0;
  bool failed_ = false;
  std::string error_;
};

using Matrix = std::array<float, 16>;

struct Parent {
  std::string name;
  Matrix transform{};
};

struct BlockEntry {
  uint64_t offset = 0;  // of the block's type field in the file
  uint32_t type = 0;
  uint32_t data_size = 0;
  uint32_t metadata_size = 0;
  int depth = 0;  // 1 inside a modifier chain
  std::string name;
};

struct ViewNode {
  std::string name, resource;
  std::vector<Parent> parents;
  uint32_t attributes = 0;
  float near_clip = 0, far_clip = 0, field_of_view = 0;
  float viewport[4] = {};
  uint32_t backdrops = 0, overlays = 0;
};
struct LightNode {
  std::string name, resource;
  std::vector<Parent> parents;
};
struct ModelNode {
  std::string name, resource;
  std::vector<Parent> parents;
  uint32_t visibility = 0;
};
struct ShadingModifier {
  std::string name;
  uint32_t chain_index = 0, attributes = 0;
  std::vector<std::vector<std::string>> shader_lists;
};
struct AnimationModifier {
  struct Motion {
    std::string name;
    uint32_t attributes = 0;
    float time_offset = 0, time_scale = 0;
  };
  std::string name;
  uint32_t chain_index = 0, attributes = 0;
  float time_scale = 0, blend_time = 0;
  std::vector<Motion> motions;
};
struct ClodModifier {
  std::string name;
  uint32_t chain_index = 0, attributes = 0;
  float bias = 0, level = 0;
};
struct MeshDeclaration {
  std::string name;
  uint32_t chain_index = 0, attributes = 0;
  uint32_t faces = 0, positions = 0, normals = 0, diffuse_colors = 0, specular_colors = 0,
           texture_coords = 0;
  struct Shading {
    uint32_t attributes = 0;
    std::vector<uint32_t> layer_dimensions;
    uint32_t original_id = 0;
  };
  std::vector<Shading> shadings;
  uint32_t minimum_resolution = 0, final_maximum_resolution = 0;
  uint32_t quality[3] = {};
  float inverse_quant[5] = {};
  float crease = 0, update = 0, tolerance = 0;
  uint32_t bones = 0;
};
struct BaseMesh {
  struct Face {
    uint32_t shading = 0;
    uint32_t position[3] = {}, normal[3] = {}, diffuse[3] = {};
  };
  std::string name;
  uint32_t chain_index = 0;
  std::vector<std::array<float, 3>> positions, normals;
  std::vector<std::array<float, 4>> diffuse_colors;
  std::vector<Face> faces;
};
struct LightResource {
  std::string name;
  uint32_t attributes = 0;
  uint8_t type = 0;
  float color[4] = {}, attenuation[3] = {};
  float spot_angle = 0, intensity = 0;
};
struct ViewResource {
  struct Pass {
    std::string root;
    uint32_t attributes = 0, fog_mode = 0;
    float fog_color[4] = {};
    float fog_near = 0, fog_far = 0;
  };
  std::string name;
  std::vector<Pass> passes;
};
struct Shader {
  std::string name, material;
  uint32_t attributes = 0, alpha_function = 0, blend_function = 0, pass_flags = 0,
           channels = 0, alpha_channels = 0;
  float alpha_reference = 0;
};
struct Material {
  std::string name;
  uint32_t attributes = 0;
  float ambient[3] = {}, diffuse[3] = {}, specular[3] = {}, emissive[3] = {};
  float reflectivity = 0, opacity = 0;
};
struct Motion {
  struct KeyFrame {
    float time = 0;
    float displacement[3] = {};
    float rotation[4] = {};  // w, x, y, z
    float scale[3] = {};
  };
  struct Track {
    std::string name;
    float displacement_inverse_quant = 0, scale_inverse_quant = 0;
    std::vector<KeyFrame> key_frames;
  };
  std::string name;
  float time_inverse_quant = 0, rotation_inverse_quant = 0;
  std::vector<Track> tracks;
};
struct Chain {
  std::string name;
  uint32_t type = 0, attributes = 0;
  std::vector<uint32_t> block_types;
};

struct Scene {
  int16_t major_version = 0, minor_version = 0;
  uint32_t profile = 0, declaration_size = 0, character_encoding = 0;
  uint64_t file_size = 0;
  // Where the declarations end (the first continuation block, or the end).
  uint64_t declarations_end = 0;
  std::vector<BlockEntry> blocks;
  std::vector<Chain> chains;
  std::vector<ViewNode> view_nodes;
  std::vector<LightNode> light_nodes;
  std::vector<ModelNode> model_nodes;
  std::vector<ShadingModifier> shading_modifiers;
  std::vector<AnimationModifier> animation_modifiers;
  std::vector<ClodModifier> clod_modifiers;
  std::vector<MeshDeclaration> mesh_declarations;
  std::vector<BaseMesh> base_meshes;
  std::vector<LightResource> light_resources;
  std::vector<ViewResource> view_resources;
  std::vector<Shader> shaders;
  std::vector<Material> materials;
  std::vector<Motion> motions;
};

// Empty on success, else what is wrong.
std::string DecodeU3d(const uint8_t* data, size_t size, Scene* scene);
std::string DecodeU3dFile(const std::string& path, Scene* scene);

}  // namespace u3d_test
