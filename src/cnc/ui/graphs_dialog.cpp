/*
 * Builds the "Graphs Module" window: a point-count spinner, a row for each profile kind with a
 * Show button and an offset spinner, and a Save button. The widget pointers live in the file-level
 * Graphs record. The callbacks read them through PointCount and OffsetOf, and closing the window
 * resets them. Show samples the loaded mesh's profile with SampleProfile and plots it in a new
 * chart window. Save hands every row's offset to SaveProfileGraphs.
 */
#include "cnc/ui/graphs_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Chart.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <string>
#include <vector>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "processing/ui/tool_dialog.h"

namespace {

struct GraphsDialogWidgets {
  Fl_Double_Window* Window = nullptr;
  Fl_Spinner* Points = nullptr;
  Fl_Spinner* Offsets[kProfileKindCount] = {};
};
GraphsDialogWidgets Graphs;

// Indexed by the row's fixed axis (v.fixed) rather than by the row, so several rows may share one
// tip.
const char* const kOffsetTips[3] = {
    "Specify the value of X-offset. It means that which cross-section of the model you want to "
    "view along X-axis? If you get some long sharp lines then just add a small offset value "
    "0.001 or something like that, then you will see the exact cross-section.",
    "Specify the value of Y-offset. It means that which cross-section of the model you want to "
    "view along Y-axis? If you get some long sharp lines then just add a small offset value "
    "0.001 or something like that, then you will see the exact cross-section.",
    "Specify the value of Z-offset. It means that which cross-section of the model you want to "
    "view along Z-axis? If you get some long sharp lines then just add a small offset value "
    "0.001 or something like that, then you will see the exact cross-section.",
};

// 0 picks x, 1 picks y, and any other value picks z.
float Axis(const Vec3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// When the dialog is closed and the pointers are null, these fall back to the spinners' initial
// values: 200 points and offset 0.
int PointCount() { return Graphs.Points ? int(Graphs.Points->value()) : 200; }
float OffsetOf(int row) { return Graphs.Offsets[row] ? float(Graphs.Offsets[row]->value()) : 0.0f; }

// The row index travels in the user-data pointer, packed with intptr_t at construction, and is
// used directly as the ProfileKind.
void ShowGraphCallback(Fl_Widget*, void* row) {
  const int k = int(reinterpret_cast<intptr_t>(row));
  ShowProfileGraph(ProfileKind(k), PointCount(), OffsetOf(k));
}

void SaveGraphsCallback(Fl_Widget*, void*) {
  float offsets[kProfileKindCount];
  for (int k = 0; k < kProfileKindCount; ++k) offsets[k] = OffsetOf(k);
  SaveProfileGraphs(PointCount(), offsets);
}

}  // namespace

Fl_Double_Window* GraphsDialogWindow() { return Graphs.Window; }

// Detaches from any group being built so the chart window becomes top-level, and restores that
// group at the end. The buffer gives SampleProfile room for ten points per requested sample; n =
// 200 gives 2000 entries. The returned count bounds the plot. With no mesh, or with n <= 0, the
// window shows an empty chart.
Fl_Double_Window* ShowProfileGraph(ProfileKind kind, int n, float offset) {
  const ProfileView& v = ProfileViewOf(kind);
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto* w = new Fl_Double_Window(500, 400, v.chart_title);
  auto* chart = new Fl_Chart(20, 20, w->w() - 40, w->h() - 40);
  chart->type(FL_LINE_CHART);
  const MeshRecordState& m = MeshRecord;
  if (m.Positions && m.Triangles && m.TriangleCount > 0 && n > 0) {
    std::vector<Vec3f> points(size_t(n) * 10);
    const int32_t count = SampleProfile(kind, m.BoundsMin, m.BoundsMax, offset, n, points.data());
    for (int32_t i = 0; i < count; ++i) {
      const Vec3f& q = points[size_t(i)];
      // Each point is charted by the coordinate v.depth selects. Its colour depends only on
      // whether z is negative.
      chart->add(double(Axis(q, v.depth)), "", q.z < 0.0f ? Fl_Color(88) : Fl_Color(72));
    }
  }
  w->end();
  w->resizable(chart);
  w->show();
  Fl_Group::current(building);
  return w;
}

// Fl::delete_widget defers the deletion to the event loop. Resetting Graphs nulls the pointers, so
// later callbacks use the defaults and the next ShowGraphsDialog builds a new window.
void CloseGraphsDialogCallback(Fl_Widget*, void*) {
  if (!Graphs.Window) return;
  Graphs.Window->hide();
  Fl::delete_widget(Graphs.Window);
  Graphs = GraphsDialogWidgets();
}

// An open window is only activated; no second one is built.
void ShowGraphsDialog(Fl_Widget*, void*) {
  if (Quorvel::ActivateIfOpen(Graphs.Window)) return;
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto* w = new Fl_Double_Window(230, 400, "Graphs Module");
  w->color(fl_rgb_color(240, 240, 240));
  auto* panel = new Fl_Box(FL_ENGRAVED_BOX, 10, 10, 210, 380, nullptr);
  panel->color(fl_rgb_color(235, 235, 235));
  panel->labelfont(FL_BOLD);
  panel->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);

  auto* points = new Fl_Spinner(60, 30, 120, 25, "N Points");
  points->align(FL_ALIGN_TOP);
  points->labelsize(12);
  points->textsize(10);
  points->type(FL_INT_INPUT);
  points->format("%.0f");
  points->range(1, 100000);
  points->step(1);
  points->value(200);
  points->tooltip(
      "How many points do you want to draw on the graph? Increasing the number means higher "
      "accuracy.");
  Graphs.Points = points;

  for (int k = 0; k < kProfileKindCount; ++k) {
    const ProfileView& v = ProfileViewOf(ProfileKind(k));
    // Rows are 50 pixels apart starting at y = 60, so row 2 sits at y = 160.
    const int y0 = 60 + 50 * k;
    auto* box = new Fl_Box(FL_ENGRAVED_BOX, 15, y0, 200, 45, v.row_title);
    box->color(fl_rgb_color(235, 235, 235));
    box->labelfont(FL_BOLD);
    box->labelsize(11);
    box->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
    auto* show = new Fl_Button(20, y0 + 15, 60, 25, "Show");
    show->down_box(FL_DOWN_BOX);
    show->labelsize(11);
    show->tooltip("Show cross-section as a graph.");
    show->callback(ShowGraphCallback, reinterpret_cast<void*>(intptr_t(k)));
    auto* offset = new Fl_Spinner(150, y0 + 15, 60, 25, v.offset_label);
    offset->align(FL_ALIGN_LEFT);
    offset->labelsize(10);
    offset->textsize(10);
    offset->type(FL_FLOAT_INPUT);
    offset->format("%.*f");
    offset->range(-1000000, 1000000);
    offset->step(0.001);
    offset->value(0);
    offset->tooltip(kOffsetTips[v.fixed]);
    Graphs.Offsets[k] = offset;
  }
  auto* save = new Fl_Button(15, 360, 200, 25, "Save");
  save->down_box(FL_DOWN_BOX);
  save->labelsize(11);
  save->tooltip("Save graphs to the disk.");
  save->callback(SaveGraphsCallback);

  Graphs.Window = w;
  ShowToolDialogWindow(w, CloseGraphsDialogCallback);
  Fl_Group::current(building);
}

// The command ignores widget and data and opens the dialog as a menu action.
void RegisterGraphsDialog() {
  RegisterCommand("ShowGraphsDialog", [] { ShowGraphsDialog(); });
}
