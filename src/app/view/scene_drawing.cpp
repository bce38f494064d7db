/*
 * Issues fixed-function OpenGL drawing for the mesh and its overlays. This covers the shaded mesh
 * in flat, immediate smooth or buffer-object form, and the wireframe and silhouette passes built
 * on DrawMesh. It also draws points, edges, normal and border lines, boxes, grid, text labels,
 * axes and the information cube. Mesh data comes from MeshRecord, and on buffer paths from
 * MeshBuffers after SyncMeshBuffersWithModel. The drawing functions check pointers, counts or
 * buffer sizes first and return without drawing when these do not fit. Most functions wrap their
 * state changes in attribute or matrix push/pop pairs so the next pass starts from the previous
 * state.
 */
#include "app/view/scene_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"
#include "app/view/gl_includes.h"
#include "app/view/mesh_buffers.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"

namespace {

// 180/pi; converts atan2 results to the degrees glRotated expects.
constexpr double kRadiansToDegrees = 57.29577951308232;

// The unsigned cast turns a negative index into a huge value, so one comparison rejects both
// negative and too-large indices. For example, -1 becomes 4294967295.
bool ValidTriangle(const Triangle& t, uint32_t nv) {
  return uint32_t(t.v[0]) < nv && uint32_t(t.v[1]) < nv && uint32_t(t.v[2]) < nv;
}

// Buffer-object drawing is possible and the buffer holds `bytes`.
bool BufferReady(unsigned name, size_t bytes) {
  // Callers pass 12 bytes per Vec3f element (three floats).
  return name != 0 && BufferObjectsAvailable() && BufferBytes(name) >= bytes;
}

// Sets up blended, smoothed lines. Callers push the enable, color and hint bits first so this is
// undone on pop.
void LineSetup() {
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// With TexCoordAxisSwap on, the nonzero face-normal component picks the order. x nonzero gives
// (y,z,x); otherwise y nonzero gives (x,z,y); otherwise the order is unchanged. A null normal
// always keeps (x,y,z).
void GeneratedTexCoord(const Vec3f& g, const Vec3f* normal) {
  if (TexCoordAxisSwap && normal && normal->x != 0.0f)
    glTexCoord3f(g.y, g.z, g.x);
  else if (TexCoordAxisSwap && normal && normal->y != 0.0f)
    glTexCoord3f(g.x, g.z, g.y);
  else
    glTexCoord3f(g.x, g.y, g.z);
}

void DrawMeshFlat() {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.TriangleCount <= 0) return;
  // Binds ModelTexture even when only UV texturing is on, in which case the bound name may be 0.
  if (ModelTexture || UvTextureActive) glBindTexture(GL_TEXTURE_2D, ModelTexture);
  // A negative VertexCount becomes 0, so every triangle fails ValidTriangle and nothing is drawn.
  const uint32_t nv = uint32_t(std::max(m.VertexCount, 0));
  const bool uvs = UvTextureActive && m.TexCoords;
  const bool generated = ModelTexture && m.GeneratedTexCoords;
  const bool colors = ColorsShown && m.Colors;
  glBegin(GL_TRIANGLES);
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    if (!ValidTriangle(tri, nv)) continue;
    // One normal is set before the triangle's three vertices, which gives flat facets.
    const Vec3f* normal = m.FaceNormals ? &m.FaceNormals[t] : nullptr;
    if (normal) glNormal3fv(&normal->x);
    for (int k = 0; k < 3; ++k) {
      const int32_t v = tri.v[k];
      // When both kinds of coordinate are present, the generated one below is issued last and
      // becomes the current texture coordinate.
      if (uvs) glTexCoord2fv(&m.TexCoords[v].u);
      if (generated) GeneratedTexCoord(m.GeneratedTexCoords[v], normal);
      if (colors) glColor4fv(&m.Colors[v].r);
      glVertex3fv(&m.Positions[v].x);
    }
  }
  glEnd();
}

// Smooth shading without buffer objects: the same triangles with vertex normals.
void DrawMeshSmoothImmediate() {
  const MeshRecordState& m = MeshRecord;
  // A TriangleCount of 0 or less simply skips the loop.
  if (!m.Positions || !m.Triangles || !m.VertexNormals) return;
  const uint32_t nv = uint32_t(std::max(m.VertexCount, 0));
  const bool uvs = UvTextureActive && m.TexCoords;
  const bool generated = ModelTexture && m.GeneratedTexCoords;
  const bool colors = ColorsShown && m.Colors;
  if (uvs || generated) glBindTexture(GL_TEXTURE_2D, ModelTexture);
  glBegin(GL_TRIANGLES);
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    if (!ValidTriangle(tri, nv)) continue;
    for (int k = 0; k < 3; ++k) {
      const int32_t v = tri.v[k];
      // Generated coordinates take precedence over UVs here by explicit choice.
      if (generated)
        glTexCoord3fv(&m.GeneratedTexCoords[v].x);
      else if (uvs)
        glTexCoord2fv(&m.TexCoords[v].u);
      if (colors) glColor4fv(&m.Colors[v].r);
      glNormal3fv(&m.VertexNormals[v].x);
      glVertex3fv(&m.Positions[v].x);
    }
  }
  glEnd();
}

void DrawMeshSmoothFromBuffers() {
  const MeshRecordState& m = MeshRecord;
  // Synced before the size checks so the buffers reflect the current model.
  SyncMeshBuffersWithModel();
  const size_t nv = size_t(m.VertexCount);
  // Without a position buffer holding every vertex, or an index buffer of at least 12 bytes,
  // nothing is drawn; there is no immediate-mode fallback here.
  if (!BufferReady(MeshBuffers.Position, nv * 12) || !BufferReady(MeshBuffers.Index, 12)) return;
  // The pushed client state, together with the explicit disables below, restores the arrays after
  // the draw.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  if (ColorsShown && BufferReady(MeshBuffers.Color, nv * sizeof(ColorRGBA))) {
    glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Color);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Position);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (BufferReady(MeshBuffers.VertexNormal, nv * 12)) {
    glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.VertexNormal);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_NORMAL_ARRAY);
  }
  bool texcoords = false;
  if (UvTextureActive && m.TexCoords && BufferReady(MeshBuffers.Uv, nv * sizeof(TexCoord))) {
    glClientActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ModelTexture);
    glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Uv);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    texcoords = true;
  }
  // When UV and generated buffers are both ready, this later pointer replaces the UV one.
  if (ModelTexture && m.GeneratedTexCoords && BufferReady(MeshBuffers.GeneratedTexCoord, nv * 12)) {
    glClientActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ModelTexture);
    glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.GeneratedTexCoord);
    glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
    texcoords = true;
  }
  if (texcoords) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Three indices per triangle.
  DrawIndexedTriangles(size_t(m.TriangleCount) * 3);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Unbinding matters because, while an array buffer is bound, later client-array pointers would
  // be read as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glPopClientAttrib();
}

// The alpha components are 0; these are the corner-axis arrow colors.
const float kRed[4] = {0.7f, 0.0f, 0.0f, 0.0f};
const float kGreen[4] = {0.0f, 0.7f, 0.0f, 0.0f};
const float kBlue[4] = {0.0f, 0.7f, 1.0f, 0.0f};

// The toolkit's GL text drops the advance of a space with some X fonts (the
// words ran together), so spaces move the raster position themselves.
void DrawCharacters(const char* text) {
  gl_font(FL_HELVETICA, 12);
  double space = gl_width(' ');
  if (space < 1.0) space = gl_width('n');
  const char* run = text;
  // Example: "Faces: 12" draws "Faces:", moves right by one space width, then draws "12".
  // Consecutive spaces each advance once.
  for (const char* c = text;; ++c) {
    if (*c != ' ' && *c != '\0') continue;
    if (c > run) gl_draw(run, static_cast<int>(c - run));
    if (*c == '\0') break;
    // A zero-size bitmap draws nothing but advances the raster position by the space width.
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(space), 0, nullptr);
    run = c + 1;
  }
}

// Client-array lines from memory (no buffer bound).
void DrawLineArray(const Vec3f* points, int32_t count) {
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // With no buffer bound, points is read as a client memory address.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, points);
  // count is a number of points, two per line segment.
  glDrawArrays(GL_LINES, 0, count);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopClientAttrib();
}

}  // namespace

void SetOverlayState() {
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  // LEQUAL lets lines pass where they tie with depth already written by the same geometry.
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0.0, 0.9999);
  glLineWidth(1.0f);
  glColor3ub(230, 230, 230);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  // Polygons drawn after this appear as smoothed light-grey outlines.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void SetSolidState() {
  // Undoes the line mode and blending left by SetOverlayState.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
}

void DrawMesh() {
  // Restores color material, blending, lighting and texture enables after the mesh is drawn.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_TEXTURE_BIT);
  if (ColorsShown) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  } else {
    glDisable(GL_COLOR_MATERIAL);
  }
  if (Transparency) {
    glEnable(GL_BLEND);
    // Additive mode sums colors with GL_ONE instead of weighting by inverse alpha.
    glBlendFunc(GL_SRC_ALPHA, AdditiveBlending ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  }
  if (ScanningActive) glDisable(GL_TEXTURE_2D);
  // FlatMode is set in UpdateRenderStateFromToggles. The smooth paths need vertex normals; without
  // them nothing is drawn.
  if (FlatMode) {
    DrawMeshFlat();
  } else if (MeshRecord.VertexNormals && MeshRecord.VertexCount > 0) {
    if (BuffersEnabled)
      DrawMeshSmoothFromBuffers();
    else
      DrawMeshSmoothImmediate();
  }
  glPopAttrib();
}

void DrawWireframe() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Unless HLines is on, a first pass writes depth only, with color masked off and polygons offset
  // back. The line pass then fails the depth test behind nearer faces, which hides back lines.
  if (!RenderToggle(kToggleHLines)) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    glDisable(GL_LIGHTING);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    DrawMesh();
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  glLineWidth(1.0f);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // The visible line pass, with the color mask restored and lighting on.
  DrawMesh();
  glPopAttrib();
}

void DrawSilhouette() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLint w = viewport[2], h = viewport[3];
  // Writes only stencil. Depth testing is off so every pass writes its full coverage.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glDisable(GL_DEPTH_TEST);
  // Four copies shifted one pixel left, right, down and up each set stencil to 1.
  for (int i = -1; i <= 1; i += 2) {
    glViewport(viewport[0] + i, viewport[1], w, h);
    DrawMesh();
    glViewport(viewport[0], viewport[1] + i, w, h);
    DrawMesh();
  }
  glViewport(viewport[0], viewport[1], w, h);
  // The unshifted mesh writes reference 0 over its own coverage, leaving 1 only in a one-pixel
  // ring just outside the outline.
  glStencilFunc(GL_ALWAYS, 0, 0);
  DrawMesh();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 1);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1.0f, 0.0f, 0.0f);
  // Fill the whole view where the stencil is set: the outline shows at any
  // orientation of the model.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // With identity matrices, (-1,-1) to (1,1) covers the whole viewport, so every ring pixel passes
  // the stencil test.
  glRecti(-1, -1, 1, 1);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void DrawPoints(int32_t count, int32_t step) {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || count <= 0) return;
  // count is capped at VertexCount. Example: count 10 with step 3 draws vertices 0, 3, 6 and 9 in
  // immediate mode.
  count = std::min(count, m.VertexCount);
  if (step < 1) step = 1;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  if (step == 1) SyncMeshBuffersWithModel();
  // Buffers are used only for step 1. When the position buffer falls short, the immediate path
  // below draws instead.
  if (step == 1 && BufferReady(MeshBuffers.Position, size_t(count) * 12)) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (ModelTexture && m.GeneratedTexCoords &&
        BufferReady(MeshBuffers.GeneratedTexCoord, size_t(count) * 12)) {
      glClientActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, ModelTexture);
      glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.GeneratedTexCoord);
      glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (m.Colors && ColorsShown && BufferReady(MeshBuffers.Color, size_t(count) * sizeof(ColorRGBA))) {
      glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Color);
      glColorPointer(4, GL_FLOAT, 0, nullptr);
      glEnableClientState(GL_COLOR_ARRAY);
    }
    glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Position);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_POINTS, 0, count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopClientAttrib();
  } else {
    const bool generated = ModelTexture && m.GeneratedTexCoords;
    const bool colors = m.Colors && ColorsShown;
    if (generated) glBindTexture(GL_TEXTURE_2D, ModelTexture);
    glBegin(GL_POINTS);
    for (int32_t v = 0; v < count; v += step) {
      if (generated) glTexCoord3fv(&m.GeneratedTexCoords[v].x);
      if (colors)
        glColor4fv(&m.Colors[v].r);
      else
        glColor4f(0.9f, 0.9f, 0.9f, 1.0f);
      glVertex3fv(&m.Positions[v].x);
    }
    glEnd();
  }
  glPopAttrib();
}

void DrawPointArray(const ColorRGBA* colors, const Vec3f* positions, int32_t count) {
  if (!BuffersEnabled || !positions || count <= 0) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The strides of 12 and 16 bytes match tightly packed three-float positions and four-float
  // colors.
  glVertexPointer(3, GL_FLOAT, 12, positions);
  if (colors) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 16, colors);
  }
  glDrawArrays(GL_POINTS, 0, count);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopClientAttrib();
}

void DrawMeshEdges() {
  const MeshRecordState& m = MeshRecord;
  // Returns before syncing buffers when there are no triangles.
  if (m.TriangleCount < 1) return;
  SyncMeshBuffersWithModel();
  // The same position and index buffers as the smooth mesh, drawn as dark outlines.
  if (!BufferReady(MeshBuffers.Position, size_t(m.VertexCount) * 12) ||
      !BufferReady(MeshBuffers.Index, 12))
    return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glLineWidth(1.0f);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, 1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Position);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  DrawIndexedTriangles(size_t(m.TriangleCount) * 3);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glPopClientAttrib();
  glPopAttrib();
}

void DrawOffsetSurface() {
  const MeshRecordState& m = MeshRecord;
  // The offset surface has one position per mesh vertex and reuses the mesh's index buffer.
  if (!BuffersEnabled || m.VertexCount <= 0 || !m.OffsetSurface || m.TriangleCount <= 0) return;
  SyncMeshBuffersWithModel();
  if (!BufferReady(MeshBuffers.OffsetSurface, size_t(m.VertexCount) * 12) ||
      !BufferReady(MeshBuffers.Index, 12))
    return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.OffsetSurface);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  DrawIndexedTriangles(size_t(m.TriangleCount) * 3);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glPopClientAttrib();
}

void DrawFaceNormalLines(int32_t vertex_count) {
  // vertex_count is a number of points; a full face array holds 2 * TriangleCount.
  if (!BuffersEnabled || vertex_count <= 0 || !MeshRecord.FaceNormalLines) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
  LineSetup();
  glColor4f(0.0f, 1.0f, 1.0f, 1.0f);
  DrawLineArray(MeshRecord.FaceNormalLines, vertex_count);
  glPopAttrib();
}

void DrawVertexNormalLines(int32_t vertex_count) {
  if (!BuffersEnabled || vertex_count <= 1 || !MeshRecord.VertexNormalLines) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
  LineSetup();
  glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
  DrawLineArray(MeshRecord.VertexNormalLines, vertex_count);
  glPopAttrib();
}

void DrawBorderEdges(int32_t vertex_count) {
  if (!BuffersEnabled || vertex_count <= 0 || !MeshRecord.BorderEdgeSegments) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT | GL_LINE_BIT);
  LineSetup();
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  // Border lines are thicker when mesh edges are shown, so they stand out from the dark edge
  // lines.
  glLineWidth(RenderState.MeshEdgesShown ? 3.0f : 2.0f);
  DrawLineArray(MeshRecord.BorderEdgeSegments, vertex_count);
  glPopAttrib();
}

void DrawWireBox(const Vec3f& a, const Vec3f& b, float c1, float c2, float c3, float c4) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT |
               GL_POLYGON_BIT);
  LineSetup();
  // Line polygon mode outlines each of the six faces spanned by the opposite corners a and b.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor4f(c1, c3, c2, c4);
  glBegin(GL_QUADS);
  // -z, +z, -x, +x, -y, +y
  glVertex3f(a.x, a.y, a.z); glVertex3f(b.x, a.y, a.z); glVertex3f(b.x, b.y, a.z); glVertex3f(a.x, b.y, a.z);
  glVertex3f(a.x, a.y, b.z); glVertex3f(b.x, a.y, b.z); glVertex3f(b.x, b.y, b.z); glVertex3f(a.x, b.y, b.z);
  glVertex3f(a.x, a.y, a.z); glVertex3f(a.x, b.y, a.z); glVertex3f(a.x, b.y, b.z); glVertex3f(a.x, a.y, b.z);
  glVertex3f(b.x, a.y, a.z); glVertex3f(b.x, b.y, a.z); glVertex3f(b.x, b.y, b.z); glVertex3f(b.x, a.y, b.z);
  glVertex3f(a.x, a.y, a.z); glVertex3f(b.x, a.y, a.z); glVertex3f(b.x, a.y, b.z); glVertex3f(a.x, a.y, b.z);
  glVertex3f(a.x, b.y, a.z); glVertex3f(b.x, b.y, a.z); glVertex3f(b.x, b.y, b.z); glVertex3f(a.x, b.y, b.z);
  glEnd();
  glPopAttrib();
}

void DrawTranslucentBox(const Vec3f* c, float k1, float k2, float k3, float k4) {
  // Corner indices into c, four per face; c must hold at least eight points.
  static const int kQuads[6][4] = {{3, 2, 6, 7}, {5, 4, 0, 1}, {7, 6, 4, 5},
                                   {1, 0, 2, 3}, {6, 2, 0, 4}, {3, 7, 5, 1}};
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT |
               GL_DEPTH_BUFFER_BIT);
  LineSetup();
  // Depth writes are off so the box does not hide geometry drawn after it.
  glDepthMask(GL_FALSE);
  glColor4f(k1, k3, k2, k4);
  glBegin(GL_QUADS);
  for (const auto& q : kQuads)
    for (int i : q) glVertex3d(c[i].x, c[i].y, c[i].z);
  glEnd();
  glPopAttrib();
}

void DrawTriangleList(int32_t triangle_count, const Vec3f* positions, const Vec3f* face_normals,
                      const Triangle* triangles, int32_t vertex_count) {
  if (!positions || !triangles || triangle_count <= 0 || vertex_count <= 0) return;
  const uint32_t nv = uint32_t(vertex_count);
  glBegin(GL_TRIANGLES);
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    if (!ValidTriangle(tri, nv)) continue;
    if (face_normals) glNormal3fv(&face_normals[t].x);
    // tri[k] reads the k-th index through Triangle's subscript.
    for (int k = 0; k < 3; ++k) glVertex3fv(&positions[tri[k]].x);
  }
  glEnd();
}

void DrawGrid() {
  const Vec3f& lo = MeshRecord.BoundsMin;
  const Vec3f& hi = MeshRecord.BoundsMax;
  // Example: the largest absolute bound is 5 and GridLength is 1.2, so h = 6. A GridSize of 12
  // gives step 1, for up to 13 lines in each direction from -6 to 6.
  const float h = Settings.GridLength *
                  std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x),
                            std::fabs(hi.y), std::fabs(hi.z)});
  const float step = 2.0f * h / Settings.GridSize;
  // A step that cannot advance u (zero, negative or tiny against h) draws nothing.
  if (!(h > 0.0f) || !(step > 0.0f) || !std::isfinite(step) || 2.0f * h / step > 100000.0f ||
      -h + step == -h)
    return;
  const float y0 = lo.y;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
  LineSetup();
  glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
  glBegin(GL_LINES);
  // Each u adds one line parallel to z at x=u and one parallel to x at z=u, both on the plane y =
  // lo.y.
  for (float u = -h; u <= h; u += step) {
    glVertex3f(u, y0, -h);
    glVertex3f(u, y0, h);
    glVertex3f(-h, y0, u);
    glVertex3f(h, y0, u);
  }
  glEnd();
  glPopAttrib();
}

void DrawText3D(const std::string& text, float x, float y, float z, float r, float g, float b) {
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
  // ALWAYS lets labels show through the model; the raster position comes from the 3D point through
  // the current matrices.
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(r, g, b);
  glRasterPos3f(x, y, z);
  DrawCharacters(text.c_str());
  glPopAttrib();
}

// The label shows the coordinates of the point it is placed at.
void DrawCoordinateLabel(float x, float y, float z) {
  char buffer[200];
  std::snprintf(buffer, sizeof(buffer), "(%.2f, %.2f, %.2f)", double(x), double(y), double(z));
  DrawText3D(buffer, x, y, z, 1.0f, 1.0f, 1.0f);
}

void DrawTriangleIds() {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.TriangleCount <= 0) return;
  const uint32_t nv = uint32_t(std::max(m.VertexCount, 0));
  char buffer[200];
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    if (!ValidTriangle(tri, nv)) continue;
    // The same centroid expression as the face normal lines, so each id sits where its face line
    // starts.
    const Vec3f c = (m.Positions[tri.v[2]] + (m.Positions[tri.v[0]] + m.Positions[tri.v[1]])) *
                    0.33333334f;
    std::snprintf(buffer, sizeof(buffer), "%d", t);
    DrawText3D(buffer, c.x, c.y, c.z, 1.0f, 1.0f, 1.0f);
  }
}

void DrawBoundingBoxLabels(const Vec3f& lo, const Vec3f& hi) {
  // Labels are drawn only while the BBdim toggle is on.
  if (!RenderToggle(kToggleBBdim)) return;
  DrawCoordinateLabel(lo.x, lo.y, hi.z);
  DrawCoordinateLabel(lo.x, hi.y, hi.z);
  DrawCoordinateLabel(hi.x, lo.y, hi.z);
  DrawCoordinateLabel(hi.x, hi.y, hi.z);
  DrawCoordinateLabel(lo.x, hi.y, lo.z);
  DrawCoordinateLabel(hi.x, lo.y, lo.z);
  DrawCoordinateLabel(hi.x, hi.y, lo.z);
  DrawCoordinateLabel(lo.x, lo.y, lo.z);
  char buffer[200];
  const float mid_y = std::fabs(hi.y + lo.y) / 2.0f;
  std::snprintf(buffer, sizeof(buffer), "Length=%.2f", double(std::fabs(hi.x) + std::fabs(lo.x)));
  DrawText3D(buffer, lo.x, mid_y, lo.z, 1, 1, 1);
  std::snprintf(buffer, sizeof(buffer), "Width=%.2f", double(std::fabs(hi.y) + std::fabs(lo.y)));
  DrawText3D(buffer, hi.x, mid_y, lo.z, 1, 1, 1);
  std::snprintf(buffer, sizeof(buffer), "Depth=%.2f", double(std::fabs(hi.z) + std::fabs(lo.z)));
  DrawText3D(buffer, std::fabs(hi.x + lo.x) / 2.0f, hi.y, lo.z, 1, 1, 1);
}

void DrawOriginAxes(float size) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
  // With depth testing off, the axes are never hidden by the model.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const float a = 0.4f * size, r = 0.027f * size;
  // A quadric is created and deleted on every call.
  GLUquadric* q = gluNewQuadric();
  const struct {
    float color[3];
    float x, y, z;
  } axes[] = {{{0, 0.7f, 0}, 0, a, 0}, {{0.7f, 0, 0}, a, 0, 0}, {{0, 0.7f, 1}, 0, 0, a}};
  for (const auto& axis : axes) {
    glColor3fv(axis.color);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f(axis.x, axis.y, axis.z);
    glEnd();
    glPushMatrix();
    glTranslatef(axis.x, axis.y, axis.z);
    gluSphere(q, r, 10, 10);
    glPopMatrix();
  }
  gluDeleteQuadric(q);
  glPopAttrib();
}

void DrawArrow(double x1, double y1, double z1, double x2, double y2, double z2, double radius) {
  const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  GLUquadric* q = gluNewQuadric();
  gluQuadricDrawStyle(q, GLU_FILL);
  gluQuadricNormals(q, GLU_SMOOTH);
  glPushMatrix();
  glTranslated(x1, y1, z1);
  // A vertical arrow has no azimuth. Pointing down, it is flipped 180 degrees about x; pointing
  // up, it needs no rotation.
  if (dx == 0.0 && dy == 0.0) {
    if (dz < 0.0) glRotated(180.0, 1.0, 0.0, 0.0);
  } else {
    // Azimuth about z, then the polar angle from +z about y. Example: an arrow toward (1,0,0)
    // gives azimuth 0 and polar 90 degrees, turning +z onto +x.
    glRotated(std::atan2(dy, dx) * kRadiansToDegrees, 0.0, 0.0, 1.0);
    glRotated(std::atan2(std::sqrt(dx * dx + dy * dy), dz) * kRadiansToDegrees, 0.0, 1.0, 0.0);
  }
  // The head is a cone 4*radius long with base radius 2*radius, ending at the tip. The base is
  // closed with a disk.
  glTranslated(0.0, 0.0, length - 4.0 * radius);
  gluCylinder(q, 2.0 * radius, 0.0, 4.0 * radius, 32, 1);
  gluDisk(q, 0.0, 2.0 * radius, 32, 1);
  glTranslated(0.0, 0.0, 4.0 * radius - length);
  // The shaft runs from the start to the cone base, and the disk below closes its start.
  gluCylinder(q, radius, radius, length - 4.0 * radius, 32, 1);
  gluDisk(q, 0.0, radius, 32, 1);
  glPopMatrix();
  gluDeleteQuadric(q);
}

void DrawLabelledAxes(float length, float radius, const float* x_color, const float* y_color,
                      const float* z_color) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  // The letters sit at 2.1 * length, just past the arrow tips at 2 * length.
  DrawText3D("X", 2.1f * length, 0, 0, 1, 1, 1);
  DrawText3D("Y", 0, 2.1f * length, 0, 1, 1, 1);
  DrawText3D("Z", 0, 0, 2.1f * length, 1, 1, 1);
  glEnable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  // Only lights 1 to 4 are switched off; light 0 and the rest keep their state.
  for (int i = 1; i <= 4; ++i) glDisable(GL_LIGHT0 + i);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glColor4fv(x_color);
  DrawArrow(0, 0, 0, 2.0 * length, 0, 0, radius);
  glColor4fv(y_color);
  DrawArrow(0, 0, 0, 0, 2.0 * length, 0, radius);
  glColor4fv(z_color);
  DrawArrow(0, 0, 0, 0, 0, 2.0 * length, radius);
  glPopAttrib();
}

void DrawCornerAxes(float length, float radius, float x_pixel, float y_pixel) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The projection is in pixel units. The depth range 0.001 to 4.4*length, with the translation to
  // -2.2*length below, centres the axes in depth so arrows up to 2*length long fit in any
  // rotation.
  glOrtho(0, viewport[2], 0, viewport[3], 0.001, 4.4 * length);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(x_pixel, y_pixel, -2.2f * length);
  float rotation[16];
  // Copies the scene matrix so the corner axes turn with the view.
  for (int i = 0; i < 16; ++i) rotation[i] = ViewState.SceneMatrix[i];
  rotation[12] = rotation[13] = rotation[14] = 1.0f;
  rotation[15] = 1.0f;
  glMultMatrixf(rotation);
  DrawLabelledAxes(length, radius, kRed, kGreen, kBlue);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void DrawInfoCube() {
  if (!RenderState.InfoShown) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT |
               GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewport[2], 0, viewport[3], 0.001, 60);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  // The 30-unit cube sits 30 pixels from the right edge and 35 from the bottom, midway through the
  // 0.001 to 60 depth range.
  glTranslatef(float(viewport[2]) - 30.0f, 35.0f, -30.0f);
  // CubeAngle is advanced by IdleUpdate while Info is shown.
  glRotatef(ViewState.CubeAngle, 1, 0, 0);
  glRotatef(ViewState.CubeAngle, 0, 0, 1);
  glColor3f(0.9f, 0.9f, 0.9f);
  glutWireCube(30.0);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void DrawOverlayText(const std::string& text, float r, float g, float b, float y) {
  glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Pixel coordinates over ViewWidth by ViewHeight; y is the overlay height from InfoOverlayLines,
  // with a 2-pixel left margin.
  gluOrtho2D(0, ViewWidth, 0, ViewHeight);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(2.0f, y, 0.0f);
  glColor3f(r, g, b);
  glRasterPos2f(0.0f, 0.0f);
  DrawCharacters(text.c_str());
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}
