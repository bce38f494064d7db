#pragma once
// VRML97 and X3D scenes as one small node tree, for the import of their
// indexed face sets. The VRML97 parser reads comments, DEF/USE, nodes and
// their fields generically (PROTO, EXTERNPROTO, ROUTE and Script are skipped
// by bracket matching); X3D comes through TinyXML, one element a node, its
// attributes its fields. Only what the import needs is interpreted: Shape,
// Appearance, Material (diffuseColor, 0.8 grey by default), IndexedFaceSet
// (coordIndex) and Coordinate (point). Transforms are not applied.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SceneNode {
  std::string type;
  // The node a USE names; its children and fields are that node's.
  SceneNode* ref = nullptr;
  std::vector<SceneNode*> children;  // in the order they are written
  // Field values as written (numbers separated by blanks or commas, "#"
  // comments possible in VRML), kept unparsed until asked for.
  std::vector<std::pair<std::string, std::string_view>> fields;

  const SceneNode* Resolved() const { return ref ? ref : this; }
  const std::string_view* Field(const char* name) const;
};

class SceneGraph {
 public:
  SceneGraph();
  ~SceneGraph();
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  // ".x3d" (by the name's ending) as X3D, anything else as VRML97 ("#VRML
  // V2.0" first). False for a file that cannot be read or parsed: unbalanced
  // brackets, a USE before its DEF, a missing header.
  bool Load(const std::string& path);
  bool LoadVrml97Text(std::string text);
  // Every node once, in traversal order (a node before its children); USE
  // references are not repeated.
  const std::vector<SceneNode*>& Nodes() const { return order_; }
  void Clear();

  // Internal: node storage and the X3D document, for the parsers.
  SceneNode* NewNode();
  std::vector<SceneNode*> order_;

 private:
  std::vector<std::unique_ptr<SceneNode>> nodes_;
  std::string text_;
  struct XmlDocument;
  std::unique_ptr<XmlDocument> xml_;
};

// The first child (USE resolved) of that type, or null.
const SceneNode* FindChild(const SceneNode* node, const char* type);
// The first child that is a geometry node, or null.
const SceneNode* FindGeometryChild(const SceneNode* shape);
// The numbers of a field: finite floats, or integers. False when a value is
// not such a number.
bool ParseFieldFloats(std::string_view text, std::vector<float>* out);
bool ParseFieldInts(std::string_view text, std::vector<int32_t>* out);

// The polygons of the face set's coordIndex: entries that are -1, and the
// last entry when it is not; 0 when the geometry has no Coordinate child.
int CountFaceSetPolygons(const SceneNode* geometry, const SceneNode* face_set);
// Shapes with a geometry child and an IndexedFaceSet child with coordIndex.
int CountSceneGraphShapes(const SceneGraph& graph);
struct MeshObject;
// One record per Shape of the walk into list[0..n): the points of the
// geometry's Coordinate, the polygons of coordIndex fanned into triangles
// (those reaching outside the points dropped), the Material's diffuse colour.
// False when any Shape is not such a face set (no geometry or face set, no
// polygon, fewer than 2 points) or when there are more Shapes than n.
bool ReadSceneGraphShapes(const SceneGraph& graph, MeshObject* list, int32_t n);

// Replaces the model with the joined records. The file is read and checked
// before the model is reset: a refused file keeps the model. False without a
// box for a file that cannot be loaded or holds a non-face-set shape; the
// "Error" box kVrmlNoObjectText when it has no points or triangles.
bool ImportSceneGraphMesh(const std::string& path);
// The append road's object reader: MeshObjectList becomes the records with
// their arrays, the outputs their sums; false, nothing changed, otherwise.
bool AppendSceneGraphMesh(const std::string& path, int32_t* vertices, int32_t* triangles);

void RegisterSceneGraphReaders();
