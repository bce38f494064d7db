#pragma once
// The plain-text exporters of standard exchange formats: each writes the
// current model (positions and triangles, in some formats normals or colours)
// to the path and returns true when the whole file was written. None asks or
// shows anything. A model without positions, a triangle array or triangles is
// refused (false, nothing written). Files that carry a date take it from the
// platform's wall clock.
#include <string>

// The product page the DirectX and RenderWare comments name.
inline constexpr const char* kProductPageUrl = "https://www.kvqscanner.com/trovex.html";
// The AMF format's documentation, named in the AMF comment.
inline constexpr const char* kAmfDocumentationUrl =
    "https://www.astm.org/f2915-20.html";

bool WritePMesh(const std::string& path);
// LiveGraphics3D: Graphics3D[{Polygon[{{x, y, z}, ...}], ...}, Boxed -> False].
bool WriteMathematica(const std::string& path);
bool WriteX3d(const std::string& path);
// Legacy VTK poly data, ASCII; vertex colours as COLOR_SCALARS when present.
bool WriteVtk(const std::string& path);
// GNU Triangulated Surface: unique edges in order of first appearance, each
// triangle as its three edge numbers.
bool WriteGts(const std::string& path);
bool WriteJson(const std::string& path);
// U3D's intermediate text format, one face normal per corner (x negated).
bool WriteIdtf(const std::string& path);
// 3DFACE entities, the last corner repeated.
bool WriteDxf(const std::string& path);
bool WriteDirectX(const std::string& path);
bool WriteRwx(const std::string& path);
bool WriteXgl(const std::string& path);
// AMF 1.1; the name (file name without its last extension) XML-escaped.
bool WriteAmf(const std::string& path);
// OGRE mesh XML; 32-bit indices once the vertices outnumber 16-bit ones.
bool WriteOgreXml(const std::string& path);

// Registers the writers above with the export dispatcher under their names.
void RegisterTextExportWriters();
