/*
 * Parses VRML97 text or X3D XML into a flat graph of nodes whose fields stay unparsed text, then
 * turns each Shape with an IndexedFaceSet into a pending mesh object for import or append. Load
 * reads the whole file. X3D goes through tinyxml over a copy in which long numeric attributes are
 * cut out; anything else goes through a hand-written VRML97 tokenizer. Both readers put each
 * defined node in order_ before its children and give a USE node a ref to the DEF node. Field
 * values are string_views into text_, into the original text for cut values, or into the XML
 * document's attribute strings. They are valid only until the graph is cleared or reloaded.
 * Reading counts the shapes, creates that many pending objects, fills them, and checks the totals.
 */
#include "meshio/scene_graph.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "meshio/append_dispatch.h"
#include "meshio/file_input.h"
#include "meshio/import_dispatch.h"
#include "meshio/mesh_objects.h"
#include "meshio/state.h"
#include "meshio/vrml_io.h"
#include "model/geometry.h"
#include "model/model_lifecycle.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

// The parsed document and the cut values live together in xml_, because node fields view into
// both.
struct SceneGraph::XmlDocument {
  TiXmlDocument doc;
  // Long numeric attribute values, kept out of the parsed document and read
  // in place from the file's text (see SkeletonOfX3d).
  std::vector<std::string_view> cut_values;
};

// Searches the fields of Resolved() in order, so the first field with this name wins. The returned
// pointer stays valid until the graph is cleared.
const std::string_view* SceneNode::Field(const char* name) const {
  for (const auto& f : Resolved()->fields)
    if (f.first == name) return &f.second;
  return nullptr;
}

SceneGraph::SceneGraph() = default;
SceneGraph::~SceneGraph() = default;

// Every view held by nodes points into text_ or xml_, so nodes and both texts are dropped
// together.
void SceneGraph::Clear() {
  order_.clear();
  nodes_.clear();
  text_.clear();
  xml_.reset();
}

// nodes_ owns each node through unique_ptr, so the returned pointer survives vector growth. Adding
// the node to order_ is left to the caller.
SceneNode* SceneGraph::NewNode() {
  nodes_.push_back(std::make_unique<SceneNode>());
  return nodes_.back().get();
}

namespace {

// --- VRML97 ---

class Vrml97Parser {
 public:
  // The parser only views the text; LoadVrml97Text passes text_, which outlives it.
  Vrml97Parser(SceneGraph& graph, std::string_view text) : g_(graph), s_(text) {}

  // The first line after the header is skipped. An empty token marks the end of the text but also
  // an unterminated string, which is why error_ decides the result.
  bool ParseScene() {
    if (s_.substr(0, 10) != "#VRML V2.0") return false;
    pos_ = s_.find('\n');
    if (pos_ == std::string_view::npos) pos_ = s_.size();
    for (;;) {
      std::string_view t = Next();
      if (t.empty()) return !error_;
      if (!Statement(t, nullptr)) return false;
    }
  }

 private:
  // Commas count as blanks, as in VRML; the range '\t'..'\r' covers tab, line feed, vertical tab,
  // form feed and carriage return.
  static bool IsBlank(char c) { return c == ' ' || c == ',' || (c >= '\t' && c <= '\r'); }
  static bool IsSpecial(char c) { return c == '{' || c == '}' || c == '[' || c == ']'; }

  void SkipBlanks() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (IsBlank(c)) {
        ++pos_;
      } else if (c == '#') {
        const size_t e = s_.find('\n', pos_);
        pos_ = e == std::string_view::npos ? s_.size() : e + 1;
      } else {
        break;
      }
    }
  }

  // The next token: a bracket, a quoted string (quotes included) or a run of
  // other characters; empty at the end.
  std::string_view Next() {
    SkipBlanks();
    if (pos_ >= s_.size()) return {};
    const size_t b = pos_;
    const char c = s_[pos_];
    if (IsSpecial(c)) {
      ++pos_;
    } else if (c == '"') {
      ++pos_;
      while (pos_ < s_.size() && s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
      if (pos_ >= s_.size()) {
        error_ = true;  // an unterminated string
        pos_ = s_.size();
        return {};
      }
      ++pos_;
    } else {
      while (pos_ < s_.size() && !IsBlank(s_[pos_]) && !IsSpecial(s_[pos_]) && s_[pos_] != '#' &&
             s_[pos_] != '"')
        ++pos_;
    }
    return s_.substr(b, pos_ - b);
  }
  // pos_ is restored, but error_ set by Next on an unterminated string stays set.
  std::string_view Peek() {
    const size_t keep = pos_;
    const std::string_view t = Next();
    pos_ = keep;
    return t;
  }

  // Judged by the first character only, so "-1", ".5", "1abc" and a quoted string all count as
  // scalars.
  static bool IsScalar(std::string_view t) {
    if (t.empty()) return false;
    const char c = t[0];
    return c == '"' || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || t == "TRUE" ||
           t == "FALSE";
  }

  // Past a bracketed group whose opening bracket was just read.
  bool SkipGroup(char open) {
    const char close = open == '{' ? '}' : ']';
    int depth = 1;
    for (;;) {
      const std::string_view t = Next();
      if (t.empty()) return false;
      if (t.size() == 1 && t[0] == open) ++depth;
      if (t.size() == 1 && t[0] == close && --depth == 0) return true;
    }
  }

  // A statement of the scene or of a node's list: a node, DEF/USE, or one
  // of the skipped declarations. `parent` receives the node.
  bool Statement(std::string_view t, SceneNode* parent) {
    // ROUTE a.b TO c.d: three more tokens.
    if (t == "ROUTE") {
      for (int k = 0; k < 3; ++k)
        if (Next().empty()) return false;
      return true;
    }
    if (t == "PROTO") {
      // PROTO name [interface] { body } is skipped whole, so DEFs inside the body are never
      // recorded.
      if (Next().empty() || Next() != "[" || !SkipGroup('[') || Next() != "{") return false;
      return SkipGroup('{');
    }
    if (t == "EXTERNPROTO") {
      // EXTERNPROTO name [interface] followed by one url string or a bracketed list of them.
      if (Next().empty() || Next() != "[" || !SkipGroup('[')) return false;
      const std::string_view url = Next();
      if (url == "[") return SkipGroup('[');
      return !url.empty();
    }
    return NodeValue(t, parent);
  }

  // A node written where a node may stand: DEF name Type {..}, USE name,
  // NULL, or Type {..}.
  bool NodeValue(std::string_view t, SceneNode* parent) {
    if (t == "NULL") return true;
    // The USE node takes the type of its definition and gets a ref to it. It is not added to
    // order_, so the defined node appears there only once.
    if (t == "USE") {
      const std::string name(Next());
      const auto it = defs_.find(name);
      if (it == defs_.end()) return false;  // a USE before its DEF
      SceneNode* n = g_.NewNode();
      n->ref = it->second;
      n->type = it->second->type;
      if (parent) parent->children.push_back(n);
      return true;
    }
    std::string def;
    // A later DEF of the same name replaces the map entry, so later USEs refer to the newest node.
    if (t == "DEF") {
      def = std::string(Next());
      t = Next();
    }
    if (t.empty() || IsSpecial(t[0]) || IsScalar(t)) return false;
    if (Next() != "{") return false;
    SceneNode* n = g_.NewNode();
    n->type = std::string(t);
    // order_ is in pre-order: a node is pushed before its body is parsed.
    g_.order_.push_back(n);
    if (!def.empty()) defs_[def] = n;
    if (parent) parent->children.push_back(n);
    // A Script body is skipped as a group, so its fields and any nodes inside it are not recorded.
    if (n->type == "Script") return SkipGroup('{');
    return NodeBody(n);
  }

  // Reads name-value pairs until "}". A ROUTE or PROTO inside a body is handled as at the top
  // level.
  bool NodeBody(SceneNode* n) {
    for (;;) {
      std::string_view t = Next();
      if (t.empty()) return false;
      if (t == "}") return true;
      if (t == "ROUTE" || t == "PROTO" || t == "EXTERNPROTO") {
        if (!Statement(t, nullptr)) return false;
        continue;
      }
      if (IsSpecial(t[0]) || IsScalar(t)) return false;
      if (!FieldValue(std::string(t), n)) return false;
    }
  }

  // Values are stored as views of the raw text; they are only converted later, by ParseFieldFloats
  // or ParseFieldInts.
  bool FieldValue(const std::string& name, SceneNode* n) {
    const std::string_view t = Peek();
    if (t.empty()) return false;
    if (t == "[") {
      Next();
      const size_t begin = pos_;
      SkipBlanks();
      // A list of numbers: straight to its end.
      if (pos_ < s_.size() && IsScalar(s_.substr(pos_, 1)) && s_[pos_] != '"') {
        while (pos_ < s_.size() && s_[pos_] != ']') {
          if (s_[pos_] == '#') {
            // A '#' inside the list makes SkipBlanks drop the comment up to the line end.
            SkipBlanks();
            continue;
          }
          if (IsSpecial(s_[pos_])) return false;
          ++pos_;
        }
        if (pos_ >= s_.size()) return false;
        n->fields.emplace_back(name, s_.substr(begin, pos_ - begin));
        ++pos_;
        return true;
      }
      // Otherwise the list holds strings or nodes: scalars are dropped and nodes become children.
      // "[ ]" also ends here.
      for (;;) {
        const std::string_view v = Next();
        if (v.empty()) return false;
        if (v == "]") return true;
        if (IsScalar(v)) continue;
        if (!NodeValue(v, n)) return false;
      }
    }
    if (t == "DEF" || t == "USE" || t == "NULL") return NodeValue(Next(), n);
    if (IsScalar(t)) {
      Next();
      // The token's start is recovered from pos_, and end follows the last scalar. "translation 1
      // 2 3" stores "1 2 3", and the next field name stops the run.
      const size_t begin = pos_ - t.size();
      size_t end = pos_;
      while (IsScalar(Peek())) {
        Next();
        end = pos_;
      }
      n->fields.emplace_back(name, s_.substr(begin, end - begin));
      return true;
    }
    if (IsSpecial(t[0])) return false;
    // A word: a node when "{" follows it; otherwise a field without a value
    // (an enumeration or an interface declaration), taken as written.
    const size_t keep = pos_;
    Next();
    const bool node = Peek() == "{";
    pos_ = keep;
    if (node) return NodeValue(Next(), n);
    Next();
    return true;
  }

  SceneGraph& g_;
  std::string_view s_;
  size_t pos_ = 0;
  bool error_ = false;
  // Maps each DEF name to the latest node defined with it.
  std::unordered_map<std::string, SceneNode*> defs_;
};

// --- X3D ---

bool SkippedX3dElement(const char* name) {
  // Elements with these names are skipped together with their whole subtree, since no recursion
  // happens for them.
  static const char* const kSkipped[] = {"ProtoDeclare", "ExternProtoDeclare", "Script", "ROUTE",
                                         "ProtoInstance", "IS"};
  for (const char* s : kSkipped)
    if (std::strcmp(name, s) == 0) return true;
  return false;
}

// A numeric attribute value this long is cut out of the document handed to
// the XML parser, which copies values a character at a time: a large face set
// then parses several times faster. The mark is a character no cut value has.
constexpr size_t kCutValueLength = 4096;
// SkeletonOfX3d cuts nothing from a text containing this mark and leaves cuts empty. A parsed
// value that starts with the mark then fails the index check and is returned as written.
constexpr char kCutMark = '\x01';

// Digits, signs, decimal point, exponent, plus the commas and blanks that separate values.
bool IsNumericFieldChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' ||
         c == ' ' || c == ',' || (c >= '\t' && c <= '\r');
}

// The file's text with every long, purely numeric attribute value inside a
// tag replaced by the mark and the value's index in `cuts`, and line ends
// made "\n" as the XML parser's own file loading does. Comments, CDATA,
// processing instructions and declarations are copied as they stand. A text
// holding the mark itself is copied whole with nothing cut.
std::string SkeletonOfX3d(std::string_view text, std::vector<std::string_view>& cuts) {
  cuts.clear();
  std::string out;
  if (text.find(kCutMark) != std::string_view::npos) {
    out.assign(text);
  } else {
    // Capped at 1 MiB, since most of a large file may be cut out.
    out.reserve(std::min<size_t>(text.size(), 1 << 20));
    // Copies through the end of the terminator, or to the end of the text when it is missing.
    auto copy_until = [&](size_t& i, std::string_view end) {
      const size_t e = text.find(end, i);
      const size_t stop = e == std::string_view::npos ? text.size() : e + end.size();
      out.append(text.substr(i, stop - i));
      i = stop;
    };
    size_t i = 0;
    while (i < text.size()) {
      const size_t lt = text.find('<', i);
      if (lt == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      out.append(text.substr(i, lt - i));
      i = lt;
      const std::string_view rest = text.substr(i);
      if (rest.substr(0, 4) == "<!--") {
        copy_until(i, "-->");
      } else if (rest.substr(0, 9) == "<![CDATA[") {
        copy_until(i, "]]>");
      } else if (rest.substr(0, 2) == "<?") {
        copy_until(i, "?>");
      } else if (rest.substr(0, 2) == "<!") {
        copy_until(i, ">");
      } else {
        // A tag: its quoted values up to the closing '>'.
        while (i < text.size() && text[i] != '>') {
          const char c = text[i];
          if (c != '"' && c != '\'') {
            out.push_back(c);
            ++i;
            continue;
          }
          const size_t close = text.find(c, i + 1);
          if (close == std::string_view::npos) {
            out.append(text.substr(i));
            i = text.size();
            break;
          }
          const std::string_view value = text.substr(i + 1, close - i - 1);
          // A 5000-character coordIndex value becomes the mark followed by "0" inside the quotes,
          // with cuts[0] viewing the original. A single non-numeric character keeps the value in
          // full, entities included.
          if (value.size() >= kCutValueLength &&
              std::all_of(value.begin(), value.end(), IsNumericFieldChar)) {
            out.push_back(c);
            out.push_back(kCutMark);
            out.append(std::to_string(cuts.size()));
            out.push_back(c);
            cuts.push_back(value);
          } else {
            out.append(text.substr(i, close + 1 - i));
          }
          i = close + 1;
        }
      }
    }
  }
  // Line ends as the parser's file loading makes them: "\r\n" and a lone
  // "\r" become "\n".
  size_t w = 0;
  for (size_t r = 0; r < out.size(); ++r) {
    if (out[r] == '\r') {
      out[w++] = '\n';
      if (r + 1 < out.size() && out[r + 1] == '\n') ++r;
    } else {
      out[w++] = out[r];
    }
  }
  out.resize(w);
  return out;
}

// The value of an attribute: a cut value from the file's text, else the
// parsed one.
std::string_view X3dAttributeValue(const TiXmlAttribute* a,
                                   const std::vector<std::string_view>& cuts) {
  // A cut value is the mark plus a decimal index that must take up the whole rest and be below
  // cuts.size(). Anything else is returned as parsed, viewing the attribute's storage in xml_.
  const char* v = a->Value();
  if (v[0] == kCutMark) {
    size_t index = 0;
    const char* end = v + std::strlen(v);
    const auto [p, ec] = std::from_chars(v + 1, end, index);
    if (ec == std::errc() && p == end && index < cuts.size()) return cuts[index];
  }
  return v;
}

// Recurses once per XML nesting level. A USE element takes its type from the element name, gets a
// ref, stays out of order_, and its attributes and children are not read. A USE whose name has no
// earlier DEF makes the whole read fail.
bool ReadX3dElement(SceneGraph& g, const TiXmlElement* e, SceneNode* parent,
                    std::unordered_map<std::string, SceneNode*>& defs,
                    const std::vector<std::string_view>& cuts) {
  for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const char* type = c->Value();
    if (!type || SkippedX3dElement(type)) continue;
    SceneNode* n = g.NewNode();
    n->type = type;
    if (const char* use = c->Attribute("USE")) {
      const auto it = defs.find(use);
      if (it == defs.end()) return false;
      n->ref = it->second;
      if (parent) parent->children.push_back(n);
      continue;
    }
    g.order_.push_back(n);
    if (parent) parent->children.push_back(n);
    for (const TiXmlAttribute* a = c->FirstAttribute(); a; a = a->Next()) {
      // The DEF attribute also stays among the fields.
      if (std::strcmp(a->Name(), "DEF") == 0) defs[a->Value()] = n;
      n->fields.emplace_back(a->Name(), X3dAttributeValue(a, cuts));
    }
    if (!ReadX3dElement(g, c, n, defs, cuts)) return false;
  }
  return true;
}

// Used to require a geometry child in a Shape; it need not be the IndexedFaceSet itself.
bool IsGeometryType(const std::string& t) {
  static const char* const kGeometry[] = {
      "Box", "Cone", "Cylinder", "ElevationGrid", "Extrusion", "IndexedFaceSet", "IndexedLineSet",
      "PointSet", "Sphere", "Text", "IndexedTriangleSet", "IndexedTriangleFanSet",
      "IndexedTriangleStripSet", "IndexedQuadSet", "TriangleSet", "TriangleFanSet",
      "TriangleStripSet", "QuadSet", "LineSet", "Arc2D", "ArcClose2D", "Circle2D", "Disk2D",
      "Polyline2D", "Polypoint2D", "Rectangle2D", "TriangleSet2D", "GeoElevationGrid",
      "NurbsPatchSurface", "NurbsTrimmedSurface", "NurbsCurve", "NurbsSweptSurface",
      "NurbsSwungSurface"};
  for (const char* g : kGeometry)
    if (t == g) return true;
  return false;
}

bool IsNumberBlank(char c) { return c == ' ' || c == ',' || (c >= '\t' && c <= '\r'); }

// Calls f(begin, end) for every value of the field text; false when f does.
template <class F>
bool ForEachValue(std::string_view text, F f) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsNumberBlank(c)) {
      ++i;
      continue;
    }
    if (c == '#') {
      const size_t e = text.find('\n', i);
      i = e == std::string_view::npos ? text.size() : e + 1;
      continue;
    }
    size_t e = i;
    while (e < text.size() && !IsNumberBlank(text[e]) && text[e] != '#') ++e;
    const char* b = text.data() + i;
    if (*b == '+') ++b;
    if (!f(b, text.data() + e)) return false;
    i = e;
  }
  return true;
}

}  // namespace

// The text is moved into text_ before parsing so the parser's views stay valid. On failure Clear
// leaves no partial graph.
bool SceneGraph::LoadVrml97Text(std::string text) {
  Clear();
  text_ = std::move(text);
  Vrml97Parser parser(*this, text_);
  if (!parser.ParseScene()) {
    Clear();
    return false;
  }
  return true;
}

// X3D is recognised by extension only; any other file is read as VRML97. The XML document keeps
// its own copies of the parsed values, so the local skeleton may go when Load returns.
bool SceneGraph::Load(const std::string& path) {
  Clear();
  std::string text;
  if (!FileInput::ReadAll(path, &text)) return false;
  if (HasExtension(path, "x3d")) {
    text_ = std::move(text);
    xml_ = std::make_unique<XmlDocument>();
    const std::string skeleton = SkeletonOfX3d(text_, xml_->cut_values);
    xml_->doc.Parse(skeleton.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (xml_->doc.Error()) {
      Clear();
      return false;
    }
    const TiXmlElement* root = xml_->doc.RootElement();
    if (!root || std::strcmp(root->Value(), "X3D") != 0) {
      Clear();
      return false;
    }
    // A file without a Scene element loads as an empty graph and returns true.
    const TiXmlElement* scene = root->FirstChildElement("Scene");
    std::unordered_map<std::string, SceneNode*> defs;
    if (scene && !ReadX3dElement(*this, scene, nullptr, defs, xml_->cut_values)) {
      Clear();
      return false;
    }
    return true;
  }
  return LoadVrml97Text(std::move(text));
}

// Null-safe, so calls can be chained. The search runs over the resolved node's children and
// returns the resolved child, so a USE behaves like its definition.
const SceneNode* FindChild(const SceneNode* node, const char* type) {
  if (!node) return nullptr;
  for (const SceneNode* c : node->Resolved()->children)
    if (c->Resolved()->type == type) return c->Resolved();
  return nullptr;
}

const SceneNode* FindGeometryChild(const SceneNode* shape) {
  if (!shape) return nullptr;
  for (const SceneNode* c : shape->Resolved()->children)
    if (IsGeometryType(c->Resolved()->type)) return c->Resolved();
  return nullptr;
}

// Any malformed token or a value rejected by CoordinateInRange fails the whole field. Values read
// before the failure remain in out.
bool ParseFieldFloats(std::string_view text, std::vector<float>* out) {
  out->clear();
  return ForEachValue(text, [&](const char* b, const char* e) {
    float v;
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || !CoordinateInRange(v)) return false;
    out->push_back(v);
    return true;
  });
}

// from_chars for an integer stops at '.', so "1.5" fails the ptr != e check. The -1 separators
// parse as ordinary values.
bool ParseFieldInts(std::string_view text, std::vector<int32_t>* out) {
  out->clear();
  return ForEachValue(text, [&](const char* b, const char* e) {
    int32_t v;
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return false;
    out->push_back(v);
    return true;
  });
}

// A polygon ends at each -1 or at the last index: "0 1 2 -1 2 3 0" gives 2, "0 1 2 -1" gives 1,
// and an empty list gives 0.
int CountFaceSetPolygons(const SceneNode* geometry, const SceneNode* face_set) {
  if (!FindChild(geometry, "Coordinate") || !face_set) return 0;
  const std::string_view* field = face_set->Field("coordIndex");
  std::vector<int32_t> index;
  if (!field || !ParseFieldInts(*field, &index)) return 0;
  int count = 0;
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i] == -1 || i + 1 == index.size()) ++count;
  return count;
}

// Counts Shape nodes that have a geometry child and an IndexedFaceSet child with coordIndex.
int CountSceneGraphShapes(const SceneGraph& graph) {
  int count = 0;
  for (const SceneNode* n : graph.Nodes()) {
    if (n->type != "Shape") continue;
    const SceneNode* face_set = FindChild(n, "IndexedFaceSet");
    if (FindGeometryChild(n) && face_set && face_set->Field("coordIndex")) ++count;
  }
  return count;
}

// Each Shape among the nodes must have geometry, an IndexedFaceSet with coordIndex and a
// Coordinate, or the whole read returns false. r >= n keeps writes within the n objects of list.
bool ReadSceneGraphShapes(const SceneGraph& graph, MeshObject* list, int32_t n) {
  int32_t r = 0;
  std::vector<int32_t> index;
  std::vector<float> values;
  for (const SceneNode* node : graph.Nodes()) {
    if (node->type != "Shape") continue;
    if (r >= n) return false;
    // A colour of -1 marks a shape without a Material. With a Material the default is 0.8 grey,
    // and diffuseColor overrides up to three components.
    ColorRGBA color(-1.0f, -1.0f, -1.0f, 1.0f);
    if (const SceneNode* material = FindChild(FindChild(node, "Appearance"), "Material")) {
      float c[3] = {0.8f, 0.8f, 0.8f};
      if (const std::string_view* diffuse = material->Field("diffuseColor")) {
        if (ParseFieldFloats(*diffuse, &values))
          for (size_t k = 0; k < 3 && k < values.size(); ++k) c[k] = values[k];
      }
      color = ColorRGBA(c[0], c[1], c[2], 1.0f);
    }
    const SceneNode* geometry = FindGeometryChild(node);
    const SceneNode* face_set = FindChild(node, "IndexedFaceSet");
    const std::string_view* coord_index = face_set ? face_set->Field("coordIndex") : nullptr;
    if (!geometry || !coord_index) return false;
    MeshObject& o = list[r];
    o.Color = color;
    // The polygons as CountFaceSetPolygons counts them, from the one parse.
    const SceneNode* coordinate = FindChild(geometry, "Coordinate");
    if (!coordinate || !ParseFieldInts(*coord_index, &index)) return false;
    int64_t polygons = 0;
    for (size_t i = 0; i < index.size(); ++i) polygons += index[i] == -1 || i + 1 == index.size();
    if (polygons < 1) return false;
    const std::string_view* point = coordinate->Field("point");
    // At least two points are needed, i.e. six floats. One or two trailing floats are ignored by
    // the division.
    if (!point || !ParseFieldFloats(*point, &values) || values.size() / 3 < 2) return false;
    const int64_t points = int64_t(values.size() / 3);
    if (points > INT32_MAX) return false;
    // Polygons split at -1 and fanned; a triangle reaching outside the
    // points is dropped.
    auto for_each_triangle = [&](auto f) {
      size_t start = 0;
      for (size_t i = 0; i <= index.size(); ++i) {
        if (i < index.size() && index[i] != -1) continue;
        for (size_t k = start + 2; k < i; ++k) {
          const int32_t a = index[start], b = index[k - 1], c = index[k];
          if (a < 0 || b < 0 || c < 0 || a >= points || b >= points || c >= points) continue;
          f(a, b, c);
        }
        start = i + 1;
      }
    };
    // The first pass only counts, so the arrays are sized exactly. The second pass applies the
    // same filter and fills them.
    int64_t triangles = 0;
    for_each_triangle([&](int32_t, int32_t, int32_t) { ++triangles; });
    if (triangles > INT32_MAX) return false;
    o.VertexCount = int32_t(points);
    o.TriangleCount = int32_t(triangles);
    AllocateObjectArrays(o, true);
    for (int64_t i = 0; i < points; ++i)
      o.Vertices[i] = Vec3f(values[size_t(3 * i)], values[size_t(3 * i + 1)], values[size_t(3 * i + 2)]);
    int64_t t = 0;
    for_each_triangle([&](int32_t a, int32_t b, int32_t c) { o.Triangles[t++] = Triangle(a, b, c); });
    ++r;
  }
  return true;
}

namespace {

enum class GraphResult { Refused, NoObject, Read };

// Refused for a load failure, no qualifying shape or a failed read. NoObject when the summed
// vertices or triangles are below 1 or above INT32_MAX; the sums are 64-bit so the check can't
// overflow.
GraphResult ReadSceneGraphFile(const std::string& path, PendingMeshObjects* out) {
  SceneGraph graph;
  if (!graph.Load(path)) {
    ProgressEnd();
    return GraphResult::Refused;
  }
  const int count = CountSceneGraphShapes(graph);
  if (count == 0) return GraphResult::Refused;
  out->Create(count);
  if (!ReadSceneGraphShapes(graph, out->list, count)) return GraphResult::Refused;
  int64_t v = 0, t = 0;
  for (int32_t i = 0; i < count; ++i) {
    v += out->list[i].VertexCount;
    t += out->list[i].TriangleCount;
  }
  if (v < 1 || t < 1 || v > INT32_MAX || t > INT32_MAX) return GraphResult::NoObject;
  return GraphResult::Read;
}

}  // namespace

// A refused file fails without a message here; a file that yields no object shows
// kVrmlNoObjectText.
bool ImportSceneGraphMesh(const std::string& path) {
  PendingMeshObjects pending;
  const GraphResult r = ReadSceneGraphFile(path, &pending);
  if (r == GraphResult::Refused) return false;
  if (r == GraphResult::NoObject) {
    platform::ShowError("Error", kVrmlNoObjectText);
    ProgressEnd();
    return false;
  }
  return ImportPendingObjects(pending, false);
}

// Any result but Read fails the append, including NoObject, for which no message is shown.
bool AppendSceneGraphMesh(const std::string& path, int32_t* vertices, int32_t* triangles) {
  PendingMeshObjects pending;
  if (ReadSceneGraphFile(path, &pending) != GraphResult::Read) {
    ProgressEnd();
    return false;
  }
  // Every accepted shape has at least two points, so the sums pass the
  // append road's minimum.
  AdoptPendingObjects(pending, vertices, triangles);
  return true;
}

// The import reader reports 1 or 0; the object reader passes no count outputs.
void RegisterSceneGraphReaders() {
  SetImportReader(kReaderSceneGraph,
                  [](const std::string& p) { return ImportSceneGraphMesh(p) ? 1 : 0; });
  SetObjectReader(kObjectReaderSceneGraph,
                  [](const std::string& p) { return AppendSceneGraphMesh(p, nullptr, nullptr); });
}
