/*
 * Builds the Data Reduction windows and what they draw in the 3D view. The Model Reduction dialog
 * leaves its depth spinner and planes check in globals; each frame the overlay step reads them to
 * draw two translucent planes through the picked point, and Apply passes the same depth and point
 * to CuttingPlanesApply. Both pick dialogs come from one builder: their light button sets a
 * picking flag and sizes the picked-item buffer, and while a drag is under way the display steps
 * pick inside the rubber band and draw the picked items in red. Mesh Filter is built from a spec,
 * and its spinners write straight into the filter's parameters. RegisterDataReductionCommands
 * connects all of this to the command registry, the view hooks and the display and reset slots.
 */
#include "processing/ui/data_reduction_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>

#include "app/view/gl_includes.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "processing/cutting_planes.h"
#include "processing/rectangle_picking.h"
#include "processing/state.h"
#include "processing/triangle_rules.h"
#include "imaging/ui/quorvel_window_hints.h"

Fl_Double_Window* ModelReductionWindow = nullptr;
Fl_Spinner* CutDepthSpinner = nullptr;
Fl_Check_Button* CutPlanesCheck = nullptr;
// Holds the Mesh Filter window and its controls in the order of kSpec's controls (Alpha, Edge
// angle, Neighbors), which the index loop in ShowMeshFilterDialog relies on.
ToolDialog MeshFilterDialog;

namespace {

// Label and text size for every control built in this file.
constexpr int kFontSize = 11;
// Unlike ModelReductionWindow, this is not cleared on close, so the next ShowModelReductionDialog
// can still find the hidden window and delete it.
Fl_Double_Window* last_model_reduction_window = nullptr;

// Builds and shows one pick window, whose light button starts unpressed. The window is not stored
// anywhere, so each call makes a new one. FLTK's current group is saved first and restored at the
// end, so a group the caller was building keeps receiving its widgets.
void BuildPickDialog(const char* title, Fl_Callback* toggle, const char* tooltip, bool with_reset,
                     Fl_Callback* apply, Fl_Callback* close) {
  Fl_Group* building = Fl_Group::current();
  Fl_Double_Window* w = BeginToolWindow(title);
  auto* on = new Fl_Light_Button(50, 70, 90, 20, "Press to ON");
  on->value(0);
  on->color(fl_rgb_color(241, 241, 241));
  on->labelsize(kFontSize);
  on->callback(toggle);
  on->tooltip(tooltip);
  // Only the triangle dialog passes with_reset, so only it gets a Reset button.
  if (with_reset)
    MakeToolButton(130, 150, "Reset", fl_rgb_color(235, 235, 235), ResetToolModelCallback)
        ->tooltip("Reset model to its original shape.");
  MakeToolButton(130, 175, "Apply", fl_rgb_color(230, 230, 230), apply);
  ShowToolDialogWindow(w, close);
  Fl_Group::current(building);
}

// Reads the live GL matrices and viewport, so it gives the scene's projection only while called
// inside a display step, after the scene's matrices are set.
PickingView CurrentPickingView() {
  PickingView v;
  glGetDoublev(GL_MODELVIEW_MATRIX, v.model_view);
  glGetDoublev(GL_PROJECTION_MATRIX, v.projection);
  glGetIntegerv(GL_VIEWPORT, v.viewport);
  return v;
}

// The drag rectangle in window pixels, from its anchor to its moving corner.
PickRectangle CurrentRectangle() {
  return {SelectionRect.AnchorX, SelectionRect.AnchorY, SelectionRect.CornerX,
          SelectionRect.CornerY};
}

// The rubber band over everything, in the state of the view's overlays.
void DrawRubberBand() {
  // DrawSelectionRectangle replaces the viewport, both matrices and the polygon mode. Pushing all
  // attributes and both matrices here lets later display steps see the scene's state unchanged.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // With depth testing off, the band is never hidden by the mesh.
  glDisable(GL_DEPTH_TEST);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  DrawSelectionRectangle(SelectionRect.AnchorX, SelectionRect.AnchorY, SelectionRect.CornerX,
                         SelectionRect.CornerY);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

// Picked vertices as red points; while dragging with vertex picking on, the
// pick of this frame and the rubber band.
void VertexPickingStep() {
  const MeshRecordState& m = MeshRecord;
  // During a drag the pick is redone every frame from the whole current rectangle. It only runs
  // when there are vertex positions to test.
  if (VertexPickingOn && SelectionDragging && m.Positions && m.VertexCount > 0) {
    PickVerticesInRectangle(CurrentRectangle(), CurrentPickingView());
    DrawRubberBand();
  }
  // The count is clamped to the buffer's size. For example, once the dialog closes the buffer is
  // empty, so a leftover count of 5 gives n = 0 and nothing is drawn or read.
  const int32_t n = std::min<int32_t>(PickedVertexCount, int32_t(PickedVertexPositions.size()));
  if (n <= 0) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glPointSize(1.5f);
  glColor3ub(150, 0, 0);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f& p = PickedVertexPositions[size_t(i)];
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
  glPopAttrib();
}

// Picked triangles in red over the mesh; while dragging with triangle picking
// on, the pick of this frame and the rubber band.
void TrianglePickingStep() {
  const MeshRecordState& m = MeshRecord;
  // Same as the vertex step, but it needs triangles to test.
  if (TrianglePickingOn && SelectionDragging && m.Triangles && m.TriangleCount > 0) {
    PickTrianglesInRectangle(CurrentRectangle(), CurrentPickingView());
    DrawRubberBand();
  }
  const int32_t n = std::min<int32_t>(PickedTriangleCount, int32_t(PickedTriangleIndices.size()));
  // Drawing needs both positions and triangles, because each triangle's corners are looked up in
  // Positions.
  if (n <= 0 || !m.Positions || !m.Triangles) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // GL_LEQUAL together with a negative polygon offset pulls the red fill slightly toward the
  // viewer, so it wins the depth test against the mesh's own faces in the same place.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -1.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_TRIANGLES);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t t = PickedTriangleIndices[size_t(i)];
    // A stale or negative picked index is skipped instead of indexing Triangles.
    if (t < 0 || t >= m.TriangleCount) continue;
    const Triangle& tri = m.Triangles[t];
    // The unsigned casts make a negative index wrap to a huge value, so a single comparison
    // rejects both negative and too-large vertex indices. For example, -1 becomes 4294967295,
    // which is at least any VertexCount.
    if (uint32_t(tri[0]) >= uint32_t(m.VertexCount) || uint32_t(tri[1]) >= uint32_t(m.VertexCount) ||
        uint32_t(tri[2]) >= uint32_t(m.VertexCount))
      continue;
    for (int k = 0; k < 3; ++k) {
      const Vec3f& p = m.Positions[tri[k]];
      glVertex3f(p.x, p.y, p.z);
    }
  }
  glEnd();
  glPopAttrib();
}

// Narrows the spinner's double to the float parameter it stores into.
void StoreSpinnerValue(Fl_Widget* widget, float& value) {
  value = float(static_cast<Fl_Spinner*>(widget)->value());
}

}  // namespace

void ShowModelReductionDialog(Fl_Widget*, void*) {
  // If the window is still open, nothing new is built.
  if (Quorvel::ActivateIfOpen(ModelReductionWindow)) return;
  Fl_Group* building = Fl_Group::current();
  // The previous dialog's window is hidden and no longer needed.
  if (last_model_reduction_window) Fl::delete_widget(last_model_reduction_window);
  Fl_Double_Window* w = BeginToolWindow("Model Reduction");
  CutDepthSpinner = new Fl_Spinner(100, 40, 70, 20, "Depth of Cutting");
  CutDepthSpinner->labelsize(kFontSize);
  CutDepthSpinner->textsize(kFontSize);
  CutDepthSpinner->type(FL_FLOAT_INPUT);
  // With "%.*f", the spinner takes its precision from the step, so step 1.0 shows the depth with
  // no decimals.
  CutDepthSpinner->format("%.*f");
  CutDepthSpinner->range(-1000000.0, 1000000.0);
  CutDepthSpinner->step(1.0);
  CutDepthSpinner->value(0.0);
  CutDepthSpinner->tooltip("Depth of cutting in Z-axis.");
  // The planes drawn over the model follow the depth as it is typed or spun.
  CutDepthSpinner->callback([](Fl_Widget*, void*) { RequestViewRedraw(); });
  CutPlanesCheck = new Fl_Check_Button(100, 65, 110, 20, "On/Off Planes");
  // The planes start visible. The overlay still draws nothing until a cut point has been picked.
  CutPlanesCheck->value(1);
  CutPlanesCheck->labelsize(kFontSize);
  CutPlanesCheck->tooltip("Hide or show cutting planes.");
  CutPlanesCheck->callback([](Fl_Widget*, void*) { RequestViewRedraw(); });
  MakeToolButton(130, 175, "Apply", fl_rgb_color(230, 230, 230), CuttingPlanesApplyCallback)
      ->tooltip("Hold 'Ctrl' key  and press Left_Mouse_Button onto the mesh model. You will see "
                "two planes with red and green colors. Adjust both planes with keyboard's UP and "
                "DOWN keys, then press 'Apply' this button.");
  ShowToolDialogWindow(w, CloseModelReductionDialogCallback);
  Fl_Group::current(building);
  ModelReductionWindow = w;
  last_model_reduction_window = w;
}

// Only hides the window. The spinner and check stay alive, so the overlay keeps drawing with the
// last depth while the check is on. The null test makes a second close harmless.
void CloseModelReductionDialogCallback(Fl_Widget*, void*) {
  if (!ModelReductionWindow) return;
  ModelReductionWindow->hide();
  ModelReductionWindow = nullptr;
}

void CuttingPlanesApplyCallback(Fl_Widget*, void*) {
  // Falls back to a depth of 0 if the dialog has never been built.
  const float depth = CutDepthSpinner ? float(CutDepthSpinner->value()) : 0.0f;
  CuttingPlanesApply(CutPickPoint, depth);
  RequestViewRedraw();
}

// Draws two vertical quads from depth up to top_z that share the edge on the Z axis at x = 0, y =
// 0. The green one reaches the picked point, and the red one reaches that point turned about Z by
// the given angle.
void DrawCuttingPlanes(float top_z, const Vec3f& pick, float depth, float angle) {
  float rx = 0.0f, ry = 0.0f;
  TurnAboutZ(pick, angle, rx, ry);
  glColor4f(0.0f, 0.5f, 0.0f, 0.5f);
  glBegin(GL_POLYGON);
  glVertex3f(0.0f, 0.0f, depth);
  glVertex3f(0.0f, 0.0f, top_z);
  glVertex3f(pick.x, pick.y, top_z);
  glVertex3f(pick.x, pick.y, depth);
  glEnd();
  glColor4f(0.5f, 0.0f, 0.0f, 0.5f);
  glBegin(GL_POLYGON);
  glVertex3f(0.0f, 0.0f, depth);
  glVertex3f(0.0f, 0.0f, top_z);
  glVertex3f(rx, ry, top_z);
  glVertex3f(rx, ry, depth);
  glEnd();
  // The normals of the planes just drawn are written to CutPlaneNormals, so they are refreshed on
  // every frame the planes are drawn.
  ComputeCutPlaneNormals(pick, depth, top_z, angle, CutPlaneNormals);
}

void DrawCuttingPlanesOverlay() {
  // Nothing is drawn until a point is picked, a model is loaded, the dialog has been built at
  // least once and its check is on.
  if (!CutPointPicked || !ModelLoaded || !CutPlanesCheck || !CutPlanesCheck->value()) return;
  glPushAttrib(0xFFFFF);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  // Depth testing is off and blending is additive with source alpha, so the planes show through
  // the model instead of being hidden by it.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  // The planes rise to the top of the mesh's bounding box.
  DrawCuttingPlanes(MeshRecord.BoundsMax.z, CutPickPoint,
                    CutDepthSpinner ? float(CutDepthSpinner->value()) : 0.0f, float(CutPlaneAngle));
  glPopMatrix();
  glPopAttrib();
}

// Sets a pixel-space orthographic projection over the whole view: x runs 0 to ViewWidth and y runs
// 0 to ViewHeight from the bottom. The viewport, identity matrices and GL_LINE polygon mode are
// left in place afterwards, so callers must save and restore them, as DrawRubberBand does.
void DrawSelectionRectangle(int anchor_x, int anchor_y, int current_x, int current_y) {
  glViewport(0, 0, ViewWidth, ViewHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, ViewWidth, 0.0, ViewHeight, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBegin(GL_QUADS);
  glVertex2i(anchor_x, anchor_y);
  glVertex2i(anchor_x, current_y);
  glVertex2i(current_x, current_y);
  glVertex2i(current_x, anchor_y);
  glEnd();
}

void ShowPickVerticesDialog(Fl_Widget*, void*) {
  BuildPickDialog("Pick And Delete Vertices", VertexPickingToggleCallback,
                  "If it is checked you can remove vertices/points from the point cloud. How to "
                  "pick points by drag? 'Hold_Down_Alt_Key_+_Left_Mouse_Button_+_Drag'. It would "
                  "be better if you uncheck this button after done.",
                  false, DeletePickedVerticesCallback, ClosePickVerticesDialogCallback);
}

void ShowPickTrianglesDialog(Fl_Widget*, void*) {
  BuildPickDialog("Pick And Delete Triangles", TrianglePickingToggleCallback,
                  "If it is checked you can remove triangles with vertices from the mesh. How to "
                  "pick triangles by drag? 'Hold_Down_Alt_Key_+_Left_Mouse_Button_+_Drag'. It "
                  "would be better if you uncheck this button after done.",
                  true, DeletePickedTrianglesCallback, ClosePickTrianglesDialogCallback);
}

// Swapping with an empty vector frees the buffer's memory, which clear() would keep. When picking
// turns on, the buffer gets one slot per vertex. A negative count is clamped to 0 and gives an
// empty buffer.
void VertexPickingToggleCallback(Fl_Widget* widget, void*) {
  const bool on = static_cast<Fl_Button*>(widget)->value() != 0;
  // The picks land at the front; the rest holds far-away filler.
  std::vector<Vec3f>().swap(PickedVertexPositions);
  if (on) PickedVertexPositions.assign(size_t(std::max(MeshRecord.VertexCount, 0)),
                                       Vec3f{1e9f, 1e9f, 1e9f});
  VertexPickingOn = on ? 1 : 0;
  RequestViewRedraw();
}

void TrianglePickingToggleCallback(Fl_Widget* widget, void*) {
  const bool on = static_cast<Fl_Button*>(widget)->value() != 0;
  // Same reset as for vertices, with one zeroed slot per triangle when picking turns on.
  std::vector<int32_t>().swap(PickedTriangleIndices);
  if (on) PickedTriangleIndices.resize(size_t(std::max(MeshRecord.TriangleCount, 0)));
  TrianglePickingOn = on ? 1 : 0;
  RequestViewRedraw();
}

void DeletePickedVerticesCallback(Fl_Widget*, void*) {
  DeletePickedVertices();
  RequestViewRedraw();
}

void DeletePickedTrianglesCallback(Fl_Widget*, void*) {
  DeletePickedTriangles();
  RequestViewRedraw();
}

// Emptying the buffer stops the red points from drawing, because the drawing step clamps its count
// to the buffer's size. The window is null when this is called directly.
void ClosePickVerticesDialogCallback(Fl_Widget* window, void*) {
  std::vector<Vec3f>().swap(PickedVertexPositions);
  VertexPickingOn = 0;
  if (window) window->hide();
  RequestViewRedraw();
}

void ClosePickTrianglesDialogCallback(Fl_Widget* window, void*) {
  std::vector<int32_t>().swap(PickedTriangleIndices);
  TrianglePickingOn = 0;
  if (window) window->hide();
  RequestViewRedraw();
}

void ShowMeshFilterDialog(Fl_Widget*, void*) {
  // Built once, on the first call.
  static const ToolDialogSpec kSpec = {
      "Mesh Filter",
      {{ToolControl::Real, "Alpha", 100, 40, 80, 0, 90,
        "Specify the triangle/face angle! this angle will be compared with the eye (0,0,1) "
        "(z-axis).\nAll triangles having more than this value will be removed.",
        70, 0.1},
       {ToolControl::Real, "Edge angle", 100, 65, 10, 0, 90,
        "Specify the angle between two edges!\nIf one of the three angles of a triangle is less "
        "than this value,\n then that triangle will be removed.",
        70, 0.1},
       {ToolControl::Whole, "Neighbors", 100, 90, 11, 0, 1000,
        "A triangle has 3 vertices and each vertex has shared triangles, so minimum how many "
        "shared triangles should have the ith triangle? If you specify zero 0 which means that "
        "no triangle will be removed based on this criteria, and if you specify 10, it means "
        "that a triangle with 10 shared triangles will be remained only, all others will be "
        "removed."}},
      MeshFilterApplyCallback,
      CloseMeshFilterDialogCallback};
  // An open window is left as it is, with no second one built.
  if (Quorvel::ActivateIfOpen(MeshFilterDialog.window)) return;
  ShowToolDialog(MeshFilterDialog, kSpec);
  // The controls show the values Apply will use (the last ones set).
  Fl_Callback* callbacks[] = {MeshFilterAlphaCallback, MeshFilterEdgeAngleCallback,
                              MeshFilterNeighborsCallback};
  const double values[] = {MeshFilterAlpha, MeshFilterEdgeAngle, double(MeshFilterMinNeighbors)};
  for (size_t i = 0; i < 3; ++i) {
    auto* spinner = static_cast<Fl_Spinner*>(MeshFilterDialog.controls[i]);
    spinner->value(values[i]);
    spinner->callback(callbacks[i]);
  }
}

void CloseMeshFilterDialogCallback(Fl_Widget*, void*) { CloseToolDialog(MeshFilterDialog); }

void MeshFilterApplyCallback(Fl_Widget*, void*) {
  MeshFilterApply();
  RequestViewRedraw();
}

void MeshFilterAlphaCallback(Fl_Widget* widget, void*) { StoreSpinnerValue(widget, MeshFilterAlpha); }
void MeshFilterEdgeAngleCallback(Fl_Widget* widget, void*) {
  StoreSpinnerValue(widget, MeshFilterEdgeAngle);
}
// The conversion truncates toward zero, so 11.7 becomes 11.
void MeshFilterNeighborsCallback(Fl_Widget* widget, void*) {
  MeshFilterMinNeighbors = int32_t(static_cast<Fl_Spinner*>(widget)->value());
}

void RegisterDataReductionCommands() {
  // The triangle rules' commands are registered before this file's own commands.
  RegisterTriangleRuleCommands();
  RegisterCommand("ShowModelReductionDialog", [] { ShowModelReductionDialog(); });
  RegisterCommand("ShowPickVerticesDialog", [] { ShowPickVerticesDialog(); });
  RegisterCommand("ShowPickTrianglesDialog", [] { ShowPickTrianglesDialog(); });
  RegisterCommand("ShowMeshFilterDialog", [] { ShowMeshFilterDialog(); });
  ViewHooksRecord& hooks = ViewHooks();
  // Ctrl-clicking a point only counts once the Model Reduction dialog has been built at least
  // once, since the spinner is null until then.
  hooks.cut_point_picked = [] {
    if (CutDepthSpinner) CutPointPicked = 1;
  };
  // The angle adds up across key presses, and each press redraws the planes.
  hooks.adjust_cut_plane_angle = [](float delta) {
    CutPlaneAngle += double(delta);
    RequestViewRedraw();
  };
  hooks.picked_triangle_count = [] { return int(PickedTriangleCount); };
  hooks.picked_vertex_count = [] { return int(PickedVertexCount); };
  RegisterDisplayStep(DisplaySlot::ScenePlanes, "processing: cutting planes",
                      DrawCuttingPlanesOverlay);
  // The vertex step is registered in both the point and the mesh overlay slots, so picked points
  // show over point clouds and over meshes.
  RegisterDisplayStep(DisplaySlot::PointsOverlays, "processing: picked points", VertexPickingStep);
  RegisterDisplayStep(DisplaySlot::MeshOverlays, "processing: picked points on the mesh",
                      VertexPickingStep);
  RegisterDisplayStep(DisplaySlot::MeshOverlays, "processing: picked triangles",
                      TrianglePickingStep);
  // The reset clears only the picked counts. Any buffers stay as they are until a toggle or close
  // empties them.
  RegisterResetStep(ResetSlot::Duplicates, "processing: picked items", [](bool) {
    PickedVertexCount = 0;
    PickedTriangleCount = 0;
  });
}
