/*
 * Reads COLLADA documents into the model and writes the model back out as one. The triangle import
 * walks the same document in passes: it counts each geometry's triangles lists, reads their
 * declared counts, reads the VERTEX indices, and reads the sources of every geometry's vertices.
 * The results are checked as a whole in ReadColladaObjectRecords before ResetSystem touches the
 * model. ReadColladaObjects uses the same sources but only their positions, and builds a point
 * cloud from them. WriteCollada writes either one geometry for the whole model or one geometry and
 * material per object record, depending on whether the records still add up to the model.
 */
#include "meshio/collada_io.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_output.h"
#include "meshio/import_dispatch.h"
#include "meshio/mesh_objects.h"
#include "meshio/state.h"
#include "meshio/text_scan.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/float_text.h"

namespace {

// ---- walking the document ----

const TiXmlElement* GeometryLibrary(const TiXmlDocument& document) {
  // A document without a root element, or without library_geometries under its root, counts as
  // having no geometry.
  const TiXmlElement* root = document.RootElement();
  return root ? root->FirstChildElement("library_geometries") : nullptr;
}

template <class F>
int ForEachGeometry(const TiXmlDocument& document, F&& f) {
  // Returns the number of geometry elements visited, so the callers' geometry numbers i run from 0
  // to the returned count minus one.
  const TiXmlElement* library = GeometryLibrary(document);
  if (!library) return 0;
  int n = 0;
  for (const TiXmlElement* g = library->FirstChildElement("geometry"); g;
       g = g->NextSiblingElement("geometry"))
    f(n++, g);
  return n;
}

const TiXmlElement* MeshOf(const TiXmlElement* geometry) {
  return geometry ? geometry->FirstChildElement("mesh") : nullptr;
}

// f(triangles element, its table entry) for every list the table holds;
// false when the table does not fit the document or f returns false.
template <class F>
bool ForEachTriangleList(const TiXmlDocument& document, ColladaTriangleTable* table, F&& f) {
  // Geometry i pairs with table entry i, and its k-th triangles element pairs with list k.
  // Elements beyond the table's lists are not visited, while a geometry beyond the table makes the
  // result false.
  bool ok = true;
  ForEachGeometry(document, [&](int i, const TiXmlElement* g) {
    if (size_t(i) >= table->size()) return void(ok = false);
    const TiXmlElement* mesh = MeshOf(g);
    std::vector<ColladaTriangleList>& lists = (*table)[size_t(i)];
    size_t k = 0;
    for (const TiXmlElement* t = mesh ? mesh->FirstChildElement("triangles") : nullptr;
         t && k < lists.size(); t = t->NextSiblingElement("triangles"), ++k)
      if (!f(t, lists[k])) ok = false;
  });
  return ok;
}

// The element's text; empty for an element without one.
const char* TextOf(const TiXmlElement* element) {
  const char* text = element ? element->GetText() : nullptr;
  return text ? text : "";
}

// A whole-word integer attribute; false when absent or not an integer.
bool IntAttribute(const TiXmlElement* element, const char* name, int64_t* out) {
  // Spaces on both sides are trimmed, and the rest must parse to its end. For example, " 12 "
  // gives 12, while "12a" and "" give false.
  const char* text = element ? element->Attribute(name) : nullptr;
  if (!text) return false;
  const char* b = text_scan::SkipSpace(text, text + std::strlen(text));
  const char* e = text + std::strlen(text);
  while (e > b && FileInput::IsSpace(static_cast<unsigned char>(e[-1]))) --e;
  return b < e && decimal_text::ParseIntegerPrefix(b, e, out) == e;
}

// Calls f(word begin, word end) for every white-space-separated word.
template <class F>
void ForEachWord(const char* text, F&& f) {
  const char* p = text;
  const char* e = text + std::strlen(text);
  const char *wb, *we;
  // f returning false stops the walk early; the callers use this to stop at the first bad number
  // or once enough values are read.
  while (text_scan::NextWord(&p, e, &wb, &we))
    if (!f(wb, we)) return;
}

int64_t CountWords(const char* text) {
  int64_t n = 0;
  ForEachWord(text, [&](const char*, const char*) { return ++n, true; });
  return n;
}

// The corner layout of a triangles element: numbers per corner and the
// VERTEX input's place among them.
void CornerLayout(const TiXmlElement* triangles, int64_t* stride, int64_t* vertex_offset) {
  // The stride is the largest offset plus one. For inputs VERTEX at offset 0, NORMAL at 1 and
  // TEXCOORD at 2, it is 3 numbers per corner with the vertex index first. A missing or negative
  // offset counts as 0.
  int64_t largest = 0;
  *vertex_offset = 0;
  for (const TiXmlElement* input = triangles->FirstChildElement("input"); input;
       input = input->NextSiblingElement("input")) {
    int64_t offset = 0;
    if (!IntAttribute(input, "offset", &offset) || offset < 0) offset = 0;
    // No file holds a list of that many numbers per corner (its list is
    // skipped as of the wrong length); the bound keeps the stride and the
    // list's length within range.
    offset = std::min<int64_t>(offset, int64_t(1) << 30);
    if (offset > largest) largest = offset;
    const char* semantic = input->Attribute("semantic");
    // When several VERTEX inputs appear, the last one sets the offset; with none, the offset stays
    // 0.
    if (semantic && std::strcmp(semantic, "VERTEX") == 0) *vertex_offset = offset;
  }
  *stride = largest + 1;
}

void Inform(const char* text) { platform::ShowMessage(platform::BoxIcon::Information, "Error", text); }

// ---- the triangle read, checked whole before the model is touched ----

// The file's geometries as object records: false (nothing shown) when a
// geometry has no triangles, an index lies outside its geometry's vertices,
// or no vertex or no triangle remains.
bool ReadColladaObjectRecords(const TiXmlDocument& document, int n, PendingMeshObjects* pending) {
  // A failure in any of the three passes refuses the file with no message, and the caller ends the
  // progress bar.
  ColladaTriangleTable table;
  if (!CountColladaTriangleLists(document, &table) || !ReadColladaTriangleCounts(document, &table) ||
      !ReadColladaTriangleIndices(document, &table))
    return false;
  std::vector<ColladaGeometry> geometries;
  ReadColladaSources(document, &geometries);
  // The table and the sources are both built per geometry element, so each must have exactly one
  // entry for each of the n geometries counted.
  if (int(geometries.size()) != n || int(table.size()) != n) return false;

  pending->Create(n);
  int64_t total_vertices = 0, total_triangles = 0;
  for (int i = 0; i < n; ++i) {
    const std::vector<float> positions = geometries[size_t(i)].Positions();
    int64_t corners = 0;
    // A list that was read holds one index per corner, that is 3 × count. A list that was skipped
    // is empty. The corner total is therefore always a multiple of three.
    for (const ColladaTriangleList& list : table[size_t(i)]) corners += int64_t(list.Indices.size());
    const int64_t vertex_count = int64_t(positions.size() / 3), triangle_count = corners / 3;
    total_vertices += vertex_count;
    total_triangles += triangle_count;
    // The running totals are checked after each geometry, so the 32-bit counts of the joined model
    // cannot overflow.
    if (total_vertices > INT32_MAX || total_triangles > INT32_MAX) return false;
    for (const ColladaTriangleList& list : table[size_t(i)])
      for (int32_t index : list.Indices)
        if (index < 0 || index >= vertex_count) return false;

    MeshObject& object = pending->list[i];
    object.VertexCount = int32_t(vertex_count);
    object.TriangleCount = int32_t(triangle_count);
    // This allocates without texture coordinates (false), unlike the library bridge; the import
    // also frees the model's own TexCoords before adopting these records.
    AllocateObjectArrays(object, false);
    if (vertex_count > 0)
      std::memcpy(static_cast<void*>(object.Vertices), positions.data(),
                  sizeof(float) * size_t(3 * vertex_count));
    // The lists of one geometry one after another, in document order.
    int32_t* out = object.Triangles ? &object.Triangles[0][0] : nullptr;
    for (const ColladaTriangleList& list : table[size_t(i)]) {
      if (list.Indices.empty()) continue;
      std::memcpy(out, list.Indices.data(), sizeof(int32_t) * list.Indices.size());
      out += list.Indices.size();
    }
  }
  // A geometry may contribute no vertices or no triangles; only the totals over all geometries
  // must be positive.
  return total_vertices > 0 && total_triangles > 0;
}

// ---- writing ----

class ColladaWriter {
 public:
  explicit ColladaWriter(FileOutput& out) : out_(out) {}
  // Writes the start tag, with its attributes in the order given, and a line end. Values are
  // written as they stand.
  void Open(int tabs, const char* tag, std::initializer_list<std::pair<const char*, std::string>> attributes = {}) {
    Start(tabs, tag, attributes).Text(">\n");
  }
  void Empty(int tabs, const char* tag, std::initializer_list<std::pair<const char*, std::string>> attributes = {}) {
    Start(tabs, tag, attributes).Text("/>\n");
  }
  void Close(int tabs, const char* tag) { Indent(tabs).Text("</").Text(tag).Text(">\n"); }
  void TextElement(int tabs, const char* tag, const std::string& text) {
    Indent(tabs).Char('<').Text(tag).Char('>').Text(text).Text("</").Text(tag).Text(">\n");
  }
  // Returns the output with the tag still open, so callers writing inline content such as
  // float_array or p add the '>' themselves.
  FileOutput& Start(int tabs, const char* tag, std::initializer_list<std::pair<const char*, std::string>> attributes) {
    Indent(tabs).Char('<').Text(tag);
    for (const auto& [name, value] : attributes) out_.Char(' ').Text(name).Text("=\"").Text(value).Char('"');
    return out_;
  }
  FileOutput& Indent(int tabs) {
    for (int i = 0; i < tabs; ++i) out_.Char('\t');
    return out_;
  }

 private:
  FileOutput& out_;
};

std::string Numbered(const char* pattern, int64_t n) {
  char text[64];
  // The number is passed as int to match the %d in the pattern. For example,
  // Numbered("Material_00%d", 3) gives "Material_003".
  std::snprintf(text, sizeof text, pattern, int(n));
  return text;
}

// One geometry: vertices [v0, v0 + nv), triangles [t0, t0 + nt) with their
// indices reduced by v0.
void WriteGeometry(ColladaWriter& w, FileOutput& out, int i, int32_t v0, int32_t nv, int32_t t0,
                   int32_t nt, bool with_material) {
  // The ids follow a chain: the geometry is "shapeN-lib", its positions source adds "-positions",
  // and the array adds "-positions-array". The accessor and the input elements refer back to these
  // ids with a leading '#'.
  const std::string shape = Numbered("shape%d", i), lib = shape + "-lib";
  w.Open(2, "geometry", {{"id", lib}, {"name", shape}});
  w.Open(3, "mesh");
  w.Open(4, "source", {{"id", lib + "-positions"}, {"name", "position"}});
  w.Start(5, "float_array", {{"id", lib + "-positions-array"}, {"count", std::to_string(3 * int64_t(nv))}})
      .Char('>');
  for (int32_t k = 0; k < nv; ++k) {
    const Vec3f& p = MeshRecord.Positions[v0 + k];
    out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Char(' ');
  }
  out.Text("</float_array>\n");
  w.Open(5, "technique_common");
  w.Open(6, "accessor", {{"count", std::to_string(nv)}, {"source", "#" + lib + "-positions-array"}, {"stride", "3"}});
  for (const char* axis : {"X", "Y", "Z"}) w.Empty(7, "param", {{"name", axis}, {"type", "float"}});
  w.Close(6, "accessor");
  w.Close(5, "technique_common");
  w.Close(4, "source");
  w.Open(4, "vertices", {{"id", lib + "-vertices"}});
  w.Empty(5, "input", {{"semantic", "POSITION"}, {"source", "#" + lib + "-positions"}});
  w.Close(4, "vertices");
  if (with_material)
    w.Open(4, "triangles", {{"count", std::to_string(nt)}, {"material", Numbered("Material_00%d", i + 1)}});
  else
    w.Open(4, "triangles", {{"count", std::to_string(nt)}});
  w.Empty(5, "input", {{"offset", "0"}, {"semantic", "VERTEX"}, {"source", "#" + lib + "-vertices"}});
  w.Start(5, "p", {}).Char('>');
  for (int32_t k = 0; k < nt; ++k) {
    const Triangle& t = MeshRecord.Triangles[t0 + k];
    // Indices are rebased to the geometry's own vertices. For an object whose vertices start at v0
    // = 100, the model triangle (100, 101, 102) is written as "0 1 2".
    out.Int(int64_t(t[0]) - v0).Char(' ').Int(int64_t(t[1]) - v0).Char(' ').Int(int64_t(t[2]) - v0).Char(' ');
  }
  out.Text("</p>\n");
  w.Close(4, "triangles");
  w.Close(3, "mesh");
  w.Close(2, "geometry");
}

// The per-object layout applies while the records still describe the model
// exactly as the import joined it.
bool ObjectsDescribeModel() {
  // A single record, or none, always takes the single-geometry layout.
  if (MeshObjectCount <= 1 || !MeshObjectList || MeshObjectCount > MeshObjectListSize) return false;
  // The counts must still equal the base counts set at import, which excludes a model whose vertex
  // or triangle count has changed since the import.
  if (MeshRecord.TriangleCount != MeshRecord.BaseTriangleCount ||
      MeshRecord.VertexCount != MeshRecord.BaseVertexCount)
    return false;
  int64_t v = 0, t = 0;
  for (int32_t i = 0; i < MeshObjectCount; ++i) {
    if (MeshObjectList[i].VertexCount < 0 || MeshObjectList[i].TriangleCount < 0) return false;
    v += MeshObjectList[i].VertexCount;
    t += MeshObjectList[i].TriangleCount;
  }
  // For example, records of 10 and 20 vertices describe a model of 30 vertices only if their
  // triangle counts also sum to the model's.
  return v == MeshRecord.VertexCount && t == MeshRecord.TriangleCount;
}

}  // namespace

std::vector<float> ColladaGeometry::Positions() const {
  const auto it = Inputs.find("POSITION");
  // An array marked invalid, because of a bad or out-of-range number or too few values, gives no
  // positions at all, so its geometry has no vertices.
  if (it == Inputs.end() || !it->second.Valid) return {};
  const ColladaArray& a = it->second;
  // A stride below three cannot hold x, y and z: the values are then taken
  // as packed triples.
  const size_t stride = a.Stride >= 3 ? size_t(a.Stride) : 3;
  // A trailing group shorter than the stride is dropped. With stride 4 and 10 values, there are 2
  // points, made from values 0–2 and 4–6.
  const size_t n = a.Data.size() / stride;
  std::vector<float> xyz(3 * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < 3; ++k) xyz[3 * i + k] = a.Data[i * stride + k];
  return xyz;
}

bool LoadColladaDocument(const std::string& path, TiXmlDocument* document) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // TIXML_ENCODING_UNKNOWN lets the XML library decide the encoding from the document itself.
  const bool loaded = document->LoadFile(file, TIXML_ENCODING_UNKNOWN);
  std::fclose(file);
  return loaded;
}

int CountColladaGeometries(const TiXmlDocument& document) {
  return ForEachGeometry(document, [](int, const TiXmlElement*) {});
}

bool CountColladaTriangleLists(const TiXmlDocument& document, ColladaTriangleTable* table) {
  // Each geometry gets one entry with as many default lists as it has triangles elements; later
  // passes fill those lists in place.
  table->clear();
  bool all = true;
  ForEachGeometry(document, [&](int, const TiXmlElement* g) {
    size_t lists = 0;
    if (const TiXmlElement* mesh = MeshOf(g))
      for (const TiXmlElement* t = mesh->FirstChildElement("triangles"); t; t = t->NextSiblingElement("triangles"))
        ++lists;
    // One geometry without any triangles element makes the whole count false, even though every
    // geometry still gets its entry.
    if (lists == 0) all = false;
    table->emplace_back(lists);
  });
  return all && !table->empty();
}

bool ReadColladaTriangleCounts(const TiXmlDocument& document, ColladaTriangleTable* table) {
  return ForEachTriangleList(document, table, [](const TiXmlElement* t, ColladaTriangleList& list) {
    int64_t count = 0;
    // A missing or negative count leaves no corner to read.
    if (!IntAttribute(t, "count", &count) || count < 0 || count > INT32_MAX) count = 0;
    list.CornerCount = 3 * count;
    return true;
  });
}

bool ReadColladaTriangleIndices(const TiXmlDocument& document, ColladaTriangleTable* table) {
  return ForEachTriangleList(document, table, [](const TiXmlElement* t, ColladaTriangleList& list) {
    list.Indices.clear();
    int64_t stride, vertex_offset;
    CornerLayout(t, &stride, &vertex_offset);
    const char* text = TextOf(t->FirstChildElement("p"));
    // Counted before anything is allocated: a list of another length is
    // not read.
    if (list.CornerCount == 0 || CountWords(text) != list.CornerCount * stride) return true;
    list.Indices.reserve(size_t(list.CornerCount));
    int64_t word = 0;
    bool numbers = true;
    ForEachWord(text, [&](const char* b, const char* e) {
      // Only the word at the VERTEX offset of each corner is parsed; the words of the other inputs
      // are counted but not checked.
      if (word++ % stride != vertex_offset) return true;
      int64_t v = 0;
      if (decimal_text::ParseIntegerPrefix(b, e, &v) != e || v < INT32_MIN || v > INT32_MAX) {
        numbers = false;
        return false;
      }
      list.Indices.push_back(int32_t(v));
      return true;
    });
    // An index that is no number cannot name a vertex: the file is refused.
    return numbers;
  });
}

ColladaArray ReadColladaArray(const TiXmlElement* source) {
  ColladaArray a;
  const TiXmlElement* array = nullptr;
  // When a source holds both arrays, int_array is checked second and is the one read.
  if (const TiXmlElement* f = source->FirstChildElement("float_array")) {
    array = f;
    a.ValueType = kColladaFloatType;
  }
  if (const TiXmlElement* n = source->FirstChildElement("int_array")) {
    array = n;
    a.ValueType = kColladaIntType;
  }
  if (!array) return a;
  int64_t count = 0;
  // The count is capped at INT32_MAX / 4 so that ByteSize, four bytes per value, fits in int32.
  if (!IntAttribute(array, "count", &count) || count < 0 || count > INT32_MAX / 4) count = 0;
  std::printf("Number of nbVert = %d\n", int(count));
  a.ByteSize = int32_t(4 * count);
  if (const TiXmlElement* technique = source->FirstChildElement("technique_common")) {
    int64_t stride = 1;
    // The stride stays at its default value unless the accessor gives a whole number from 1 to
    // INT32_MAX.
    if (IntAttribute(technique->FirstChildElement("accessor"), "stride", &stride) && stride >= 1 &&
        stride <= INT32_MAX)
      a.Stride = int32_t(stride);
  }
  // Exactly count numbers; the count is trusted only as far as the text
  // holds numbers, so nothing is allocated for numbers that are not there.
  const bool integers = a.ValueType == kColladaIntType;
  int64_t read = 0;
  ForEachWord(TextOf(array), [&](const char* b, const char* e) {
    // Values beyond count are ignored, so a longer list still yields exactly count values.
    if (read >= count) return false;
    double v = 0.0;
    // Within the model's coordinate range: a larger number would become an
    // infinite position, at once or when the model is centred.
    if (decimal_text::ParseDecimalPrefix(b, e, &v) != e || !CoordinateInRange(v)) {
      a.Valid = false;
      return false;
    }
    // An int_array value is truncated toward zero, so "2.7" becomes 2.
    a.Data.push_back(float(integers ? std::trunc(v) : v));
    ++read;
    return true;
  });
  if (read < count) a.Valid = false;
  return a;
}

int ReadColladaSources(const TiXmlDocument& document, std::vector<ColladaGeometry>* geometries) {
  geometries->clear();
  const int n = ForEachGeometry(document, [&](int, const TiXmlElement* g) {
    ColladaGeometry geometry;
    if (const char* id = g->Attribute("id")) geometry.Id = id;
    const TiXmlElement* mesh = MeshOf(g);
    const TiXmlElement* vertices = mesh ? mesh->FirstChildElement("vertices") : nullptr;
    for (const TiXmlElement* input = vertices ? vertices->FirstChildElement("input") : nullptr; input;
         input = input->NextSiblingElement("input")) {
      const char* source_ref = input->Attribute("source");
      const char* semantic = input->Attribute("semantic");
      if (!source_ref || !*source_ref || !semantic) continue;
      // The first character of the reference, the '#' of a COLLADA URL, is dropped before
      // comparing it with the source ids.
      const char* id = source_ref + 1;
      for (const TiXmlElement* s = mesh->FirstChildElement("source"); s; s = s->NextSiblingElement("source")) {
        const char* sid = s->Attribute("id");
        if (sid && std::strcmp(sid, id) == 0) {
          // When two inputs share a semantic, the later one replaces the earlier.
          geometry.Inputs[semantic] = ReadColladaArray(s);
          break;
        }
      }
    }
    geometries->push_back(std::move(geometry));
  });
  std::fflush(stdout);
  // A document with no geometry shows the bad-format box here. ReadColladaObjects then adds its
  // own no-object box.
  if (n == 0) Inform(kColladaBadFormatText);
  return n;
}

bool ReadColladaMesh(const std::string& path) {
  TiXmlDocument document;
  const bool parsed = LoadColladaDocument(path, &document);
  const int n = parsed ? CountColladaGeometries(document) : 0;
  // Both an unparsable file and a file without geometries get the no-object box; the model is
  // kept.
  if (n <= 0) {
    Inform(kColladaNoObjectText);
    ProgressEnd();
    return false;
  }
  PendingMeshObjects pending;
  // A refused record read shows nothing here and keeps the model.
  if (!ReadColladaObjectRecords(document, n, &pending)) {
    ProgressEnd();
    return false;
  }
  // The reset only follows once the records are complete, so a failed read never leaves a
  // half-cleared model.
  ResetSystem(true);
  ModelFree(MeshRecord.TexCoords);
  MeshRecord.TexCoords = nullptr;
  pending.Adopt();
  return JoinMeshObjects(false);
}

bool ImportCollada(const std::string& path) { return ReadColladaMesh(path); }

bool ReadColladaObjects(const std::string& path) {
  TiXmlDocument document;
  std::vector<ColladaGeometry> geometries;
  // An unparsable file shows the bad-format box, then the no-object box below.
  if (LoadColladaDocument(path, &document))
    ReadColladaSources(document, &geometries);
  else
    Inform(kColladaBadFormatText);
  if (geometries.empty()) {
    Inform(kColladaNoObjectText);
    ProgressEnd();
    return false;
  }
  std::vector<std::vector<float>> positions;
  int64_t total = 0;
  // Triangles are not used here; each geometry contributes only its positions, in document order.
  for (const ColladaGeometry& g : geometries) {
    positions.push_back(g.Positions());
    total += int64_t(positions.back().size() / 3);
  }
  if (total == 0 || total > INT32_MAX) {
    platform::ShowError("Error", kColladaNoPointsText);
    ProgressEnd();
    return false;
  }
  Vec3f* points = ModelAllocateUninitialized<Vec3f>(total);
  // The buffer is checked with CheckAllocationOrExit0 before any copy into it.
  CheckAllocationOrExit0(points);
  int64_t at = 0;
  for (const std::vector<float>& p : positions) {
    if (p.empty()) continue;
    // Each geometry's packed xyz floats are copied after those of the previous geometry; `at`
    // counts points, not floats.
    std::memcpy(static_cast<void*>(&points[at]), p.data(), sizeof(float) * p.size());
    at += int64_t(p.size() / 3);
  }

  ResetSystem(true);
  ReleaseMeshObjectList();
  std::printf("Number of Total Objects = %d\n", int(geometries.size()));
  std::fflush(stdout);
  const int32_t n = int32_t(total);
  MeshRecord.VertexCount = n;
  // The base counts equal the new counts, and no triangles remain, which marks a points-only
  // model.
  MeshRecord.BaseVertexCount = n;
  MeshRecord.TriangleCount = 0;
  MeshRecord.BaseTriangleCount = 0;
  MeshRecord.Positions = points;
  // The points are centred in place, before the bounds are refreshed and the positions uploaded.
  CenterPoints(n, points, points);
  RefreshBoundsCenterExtent();
  HookSetToggle(kToggleShading, false);
  HookSetToggle(kTogglePoints, true);
  HookUploadBuffers(kBufferPositions);
  ModelLoaded = 1;
  RunPointCloudImportSteps();
  return true;
}

bool WriteCollada(const std::string& path) {
  const int32_t V = MeshRecord.VertexCount, T = MeshRecord.TriangleCount;
  // A model without triangles writes nothing and returns false. A path that cannot be created also
  // returns false.
  if (!MeshRecord.Positions || !MeshRecord.Triangles || T <= 0 || V < 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  ColladaWriter w(out);
  // One timestamp is used for both the created and the modified element.
  const std::string time = platform::CtimeText(platform::WallClockNow());
  const bool per_object = ObjectsDescribeModel();

  out.Text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  w.Open(0, "COLLADA", {{"xmlns", "http://www.collada.org/2005/11/COLLADASchema"}, {"version", "1.4.1"}});
  w.Open(1, "asset");
  w.Open(2, "contributor");
  w.TextElement(3, "author", kColladaAuthor);
  w.TextElement(3, "authoring_tool", "KvqScanner v1.4.0");
  w.Close(2, "contributor");
  w.TextElement(2, "up_axis", "Y_UP");
  w.TextElement(2, "created", time);
  w.TextElement(2, "modified", time);
  w.Close(1, "asset");
  w.Empty(1, "library_images");

  // In the single layout, the empty material and effect libraries are written and the one node
  // binds no material.
  if (!per_object) {
    w.Empty(1, "library_materials");
    w.Empty(1, "library_effects");
    w.Open(1, "library_geometries");
    WriteGeometry(w, out, 0, 0, V, 0, T, false);
    w.Close(1, "library_geometries");
    w.Open(1, "library_visual_scenes");
    w.Open(2, "visual_scene", {{"id", "VisualSceneNode"}, {"name", "VisualScene"}});
    w.Open(3, "node", {{"id", "node"}, {"name", "node"}});
    w.Open(4, "instance_geometry", {{"url", "#shape0-lib"}});
    w.Open(5, "bind_material");
    w.Empty(6, "technique_common");
    w.Close(5, "bind_material");
    w.Close(4, "instance_geometry");
    w.Close(3, "node");
  } else {
    const int32_t N = MeshObjectCount;
    w.Open(1, "library_materials");
    for (int32_t k = 1; k <= N; ++k) {
      const std::string material = Numbered("Material_00%d", k);
      w.Open(2, "material", {{"id", material}, {"name", material}});
      w.Empty(3, "instance_effect", {{"url", "#" + material + "-fx"}});
      w.Close(2, "material");
    }
    w.Close(1, "library_materials");
    w.Open(1, "library_effects");
    for (int32_t k = 1; k <= N; ++k) {
      const std::string effect = Numbered("Material_00%d", k) + "-fx";
      // Effect k takes the colour of record k − 1. Its diffuse text is the three channels in fixed
      // notation, followed by an alpha of 1.
      const ColorRGBA& c = MeshObjectList[k - 1].Color;
      std::string diffuse;
      for (const float channel : {c.r, c.g, c.b}) {
        char text[kFloatTextSize];
        diffuse.append(text, FloatFixedText(text, channel)).push_back(' ');
      }
      diffuse += "1";
      w.Open(2, "effect", {{"id", effect}, {"name", effect}});
      w.Open(3, "profile_COMMON");
      w.Open(4, "technique", {{"sid", "common"}});
      w.Open(5, "phong");
      const std::pair<const char*, std::pair<const char*, std::string>> groups[] = {
          {"emission", {"color", "0 0 0 1"}},      {"ambient", {"color", "0.3 0.3 0.3 1"}},
          {"diffuse", {"color", diffuse}},          {"specular", {"color", "0.3 0.3 0.3 1"}},
          {"shininess", {"color", "52.4"}},         {"reflective", {"color", "0 0 0 1"}},
          {"reflectivity", {"float", "1"}},         {"transparent", {"color", "0 0 0 1"}},
          {"transparency", {"float", "0"}},
      };
      for (const auto& [group, value] : groups) {
        w.Open(6, group);
        w.TextElement(7, value.first, value.second);
        w.Close(6, group);
      }
      w.Close(5, "phong");
      w.Close(4, "technique");
      w.Close(3, "profile_COMMON");
      w.Close(2, "effect");
    }
    w.Close(1, "library_effects");
    w.Open(1, "library_geometries");
    // v0 and t0 advance object by object; this matches the model's layout because
    // ObjectsDescribeModel checked that the counts add up.
    int32_t v0 = 0, t0 = 0;
    for (int32_t i = 0; i < N; ++i) {
      const MeshObject& o = MeshObjectList[i];
      WriteGeometry(w, out, i, v0, o.VertexCount, t0, o.TriangleCount, true);
      v0 += o.VertexCount;
      t0 += o.TriangleCount;
    }
    w.Close(1, "library_geometries");
    w.Open(1, "library_visual_scenes");
    w.Open(2, "visual_scene", {{"id", "VisualSceneNode"}, {"name", "VisualScene"}});
    for (int32_t i = 0; i < N; ++i) {
      const std::string shape = Numbered("shape%d", i), material = Numbered("Material_00%d", i + 1);
      w.Open(3, "node", {{"layer", "L1"}, {"id", shape + "-lib"}, {"name", shape}});
      w.Open(4, "instance_geometry", {{"url", "#" + shape + "-lib"}});
      w.Open(5, "bind_material");
      w.Open(6, "technique_common");
      w.Empty(7, "instance_material", {{"symbol", material}, {"target", "#" + material}});
      w.Close(6, "technique_common");
      w.Close(5, "bind_material");
      w.Close(4, "instance_geometry");
      w.Close(3, "node");
    }
  }
  // Both branches opened visual_scene and library_visual_scenes, so they are closed here once for
  // either layout.
  w.Close(2, "visual_scene");
  w.Close(1, "library_visual_scenes");
  w.Open(1, "scene");
  w.Empty(2, "instance_visual_scene", {{"url", "#VisualSceneNode"}});
  w.Close(1, "scene");
  w.Close(0, "COLLADA");
  // The result of Finish is what reports whether the file was written completely.
  return out.Finish();
}
