#pragma once
// COLLADA 1.4.1 documents (".dae") read and written by the program itself.
//
// The readers take a subset: the root's first library_geometries, its
// geometry elements in order, and in each mesh the sources that its vertices
// element names and its triangles elements. ImportCollada joins the triangles
// of every geometry into one model with one palette colour per geometry;
// ReadColladaObjects, the fallback for anything else, loads only the
// positions as a centred point cloud. A document is parsed once per reader;
// the passes below walk the parsed document.
//
// WriteCollada writes one geometry, or, while the model is still as a
// multi-object import joined it, one geometry and one material per object.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

inline constexpr const char* kColladaNoObjectText =
    "Format is not supported or it does not have any object.";
inline constexpr const char* kColladaBadFormatText =
    "Bad COLLADA format. Only triangulate COLLADA format is supported.";
inline constexpr const char* kColladaNoPointsText =
    "File does not have any object. Please try again with different file.";
inline constexpr const char* kColladaAuthor = "KvqScanner";
inline constexpr int32_t kColladaFloatType = 5126;  // values from a float_array
inline constexpr int32_t kColladaIntType = 5124;    // values from an int_array

// One numeric array of a source. Values of an int_array are held as the
// numbers they are (truncated toward zero), like those of a float_array.
struct ColladaArray {
  int32_t ValueType = 0;
  int32_t ByteSize = 0;  // 4 x count
  int32_t Stride = 1;    // the accessor's stride
  std::vector<float> Data;
  // False when the array holds fewer numbers than its count, or a text that
  // is no finite number.
  bool Valid = true;
};

struct ColladaGeometry {
  std::string Id;
  // By input semantic ("POSITION"); a repeated semantic replaces the earlier.
  std::map<std::string, ColladaArray> Inputs;
  // The positions through the accessor's stride (x, y, z per vertex); empty
  // without a POSITION input or with a damaged array.
  std::vector<float> Positions() const;
};

// The triangles elements of one geometry: per element its corner count
// (3 x count) and the vertex index of every corner.
struct ColladaTriangleList {
  int64_t CornerCount = 0;
  std::vector<int32_t> Indices;  // empty for a list whose p does not fit
};
using ColladaTriangleTable = std::vector<std::vector<ColladaTriangleList>>;

// Parses the file; false when it cannot be read or is not XML.
bool LoadColladaDocument(const std::string& path, TiXmlDocument* document);

// The passes. A document without the root, library_geometries or any
// geometry has no geometry.
int CountColladaGeometries(const TiXmlDocument& document);
// One entry per geometry with its triangles elements; false when some
// geometry's mesh has none.
bool CountColladaTriangleLists(const TiXmlDocument& document, ColladaTriangleTable* table);
// Corner counts from the count attributes.
bool ReadColladaTriangleCounts(const TiXmlDocument& document, ColladaTriangleTable* table);
// Each list's VERTEX indices: the corner's numbers are as many as the
// largest input offset plus one, the vertex index the one at the VERTEX
// input's offset. A p whose length is not that many per corner is skipped.
bool ReadColladaTriangleIndices(const TiXmlDocument& document, ColladaTriangleTable* table);
// The arrays of every geometry's vertices inputs; the count of geometries.
// No geometry: kColladaBadFormatText and 0.
int ReadColladaSources(const TiXmlDocument& document, std::vector<ColladaGeometry>* geometries);
ColladaArray ReadColladaArray(const TiXmlElement* source);

// Replaces the model by the joined triangles of every geometry. The file is
// checked whole before the model is reset: no geometry shows
// kColladaNoObjectText; a geometry without triangles, an index outside its
// geometry's vertices or no triangle at all refuses silently. Each refusal
// keeps the model.
bool ReadColladaMesh(const std::string& path);
// ReadColladaMesh; the model is refreshed by the join.
bool ImportCollada(const std::string& path);
// Replaces the model by every geometry's positions as one point cloud,
// centred on its mean, shown as points. No geometry: kColladaBadFormatText
// then kColladaNoObjectText; no position: kColladaNoPointsText. Each keeps
// the model.
bool ReadColladaObjects(const std::string& path);

// False for a model without positions, triangle array or triangles, or a file
// that cannot be written.
bool WriteCollada(const std::string& path);
