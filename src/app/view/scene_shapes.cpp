/*
 * Draws helper geometry inside the view's frame, either from caller arrays or from MeshRecord, in
 * immediate mode or, for one segment, from a client vertex array. Each function that sets GL state
 * pushes the attribute groups it changes and pops them at the end, so the caller's colour, blend
 * and polygon modes come back unchanged. DrawTriangleList and DrawSegment set no state and draw
 * with whatever the caller left. Index checks cast to unsigned, so a negative index compares above
 * the count and is skipped just like one that is too large.
 */
#include "app/view/scene_shapes.h"

#include <algorithm>

#include "model/mesh_record.h"
#include "app/view/gl_includes.h"
#include "app/view/scene_drawing.h"
#include "app/view/view_state.h"

void DrawTriangleList(int32_t count, const Vec3f* positions, const Vec3f* face_normals,
                      const Triangle* triangles, int32_t vertex_count) {
  if (!positions || !triangles || count <= 0 || vertex_count <= 0) return;
  const uint32_t nv = uint32_t(vertex_count);
  glBegin(GL_TRIANGLES);
  for (int32_t t = 0; t < count; ++t) {
    const Triangle& tri = triangles[t];
    // A triangle with any bad corner is dropped whole, so the vertices sent stay a multiple of
    // three and later triangles keep their corners.
    if (uint32_t(tri.v[0]) >= nv || uint32_t(tri.v[1]) >= nv || uint32_t(tri.v[2]) >= nv) continue;
    // The normal is indexed by triangle, not by vertex, so face_normals needs count entries.
    // Without the array, the current normal applies to every triangle.
    if (face_normals) glNormal3fv(&face_normals[t].x);
    for (int k = 0; k < 3; ++k) glVertex3fv(&positions[tri.v[k]].x);
  }
  glEnd();
}

void DrawSegment(const Vec3f& a, const Vec3f& b) {
  if (BuffersEnabled) {
    const Vec3f points[2] = {a, b};
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // With no array buffer bound, glVertexPointer takes points as an address in client memory
    // rather than as an offset into a buffer object.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, points);
    glDrawArrays(GL_LINES, 0, 2);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopClientAttrib();
  } else {
    glBegin(GL_LINES);
    glVertex3fv(&a.x);
    glVertex3fv(&b.x);
    glEnd();
  }
}

void DrawLine(float x1, float y1, float z1, float x2, float y2, float z2, float r, float g,
              float b) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
  glPushMatrix();
  LineSetup();
  glColor3f(r, g, b);
  glBegin(GL_LINES);
  glVertex3f(x1, y1, z1);
  glVertex3f(x2, y2, z2);
  glEnd();
  glPopMatrix();
  glPopAttrib();
}

void DrawPickedTriangles(const int32_t* picked, int32_t count) {
  const MeshRecordState& m = MeshRecord;
  if (!picked || count <= 0 || !m.Positions || !m.Triangles) return;
  // Negative model counts clamp to 0, so every picked index is then skipped.
  const uint32_t nv = uint32_t(std::max(m.VertexCount, 0));
  const uint32_t nt = uint32_t(std::max(m.TriangleCount, 0));
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT |
               GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  // The offset of -1, -1 on line-mode polygons lets the outline win the depth test against the
  // filled mesh drawn at the same depth.
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, -1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(1.0f);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t t = uint32_t(picked[i]);
    if (t >= nt) continue;
    const Triangle& tri = m.Triangles[t];
    if (uint32_t(tri.v[0]) >= nv || uint32_t(tri.v[1]) >= nv || uint32_t(tri.v[2]) >= nv) continue;
    for (int k = 0; k < 3; ++k) glVertex3fv(&m.Positions[tri.v[k]].x);
  }
  glEnd();
  glPolygonOffset(0.0f, 0.0f);
  glPopAttrib();
}

void DrawTranslucentBox(const Vec3f c[8], float k1, float k2, float k3, float k4) {
  if (!c) return;
  // Each row is one quad given as four indices into c. With 0 to 3 as the near face and 4 to 7 as
  // the far face, {1, 0, 2, 3} is the near quad, {7, 6, 4, 5} is the far one, and the other four
  // rows join the two.
  static const int kFaces[6][4] = {{3, 2, 6, 7}, {5, 4, 0, 1}, {7, 6, 4, 5},
                                   {1, 0, 2, 3}, {6, 2, 0, 4}, {3, 7, 5, 1}};
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
               GL_HINT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With depth writes off, the translucent faces neither hide one another nor hide later geometry
  // behind the box. Depth testing stays as the caller set it.
  glDepthMask(GL_FALSE);
  glColor4f(k1, k3, k2, k4);
  glBegin(GL_QUADS);
  for (const auto& face : kFaces)
    for (int k : face) glVertex3d(c[k].x, c[k].y, c[k].z);
  glEnd();
  glPopAttrib();
}
