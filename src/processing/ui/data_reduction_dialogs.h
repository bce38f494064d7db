#pragma once
// The windows of Rendering > Data Reduction: "Model Reduction" (cutting
// planes), "Pick And Delete Vertices", "Pick And Delete Triangles" and "Mesh
// Filter", with what they draw in the 3D view (the two planes, the selection
// rectangle, the picked points and triangles).
#include <FL/Fl_Widget.H>

#include "model/types.h"
#include "processing/ui/tool_dialog.h"

class Fl_Check_Button;
class Fl_Double_Window;
class Fl_Spinner;

extern Fl_Double_Window* ModelReductionWindow;
// The last "Model Reduction" dialog's controls (kept after it closes: the
// planes stay drawn while its check stays on).
extern Fl_Spinner* CutDepthSpinner;
extern Fl_Check_Button* CutPlanesCheck;
extern ToolDialog MeshFilterDialog;

void ShowModelReductionDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseModelReductionDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CuttingPlanesApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Each pick builds another window.
void ShowPickVerticesDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowPickTrianglesDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void VertexPickingToggleCallback(Fl_Widget* widget, void* data = nullptr);
void TrianglePickingToggleCallback(Fl_Widget* widget, void* data = nullptr);
void DeletePickedVerticesCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void DeletePickedTrianglesCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void ClosePickVerticesDialogCallback(Fl_Widget* window, void* data = nullptr);
void ClosePickTrianglesDialogCallback(Fl_Widget* window, void* data = nullptr);

void ShowMeshFilterDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseMeshFilterDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void MeshFilterApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void MeshFilterAlphaCallback(Fl_Widget* widget, void* data = nullptr);
void MeshFilterEdgeAngleCallback(Fl_Widget* widget, void* data = nullptr);
void MeshFilterNeighborsCallback(Fl_Widget* widget, void* data = nullptr);

// Drawing (GL context current). The planes: in the ScenePlanes slot while a
// point is picked, a model loaded and the planes' check on.
void DrawCuttingPlanesOverlay();
// Both planes for the top Z, the picked point, depth and angle.
void DrawCuttingPlanes(float top_z, const Vec3f& pick, float depth, float angle);
// The rubber band in window pixels (y from the bottom).
void DrawSelectionRectangle(int anchor_x, int anchor_y, int current_x, int current_y);

// The commands of Rendering > Data Reduction (and the rules'), the view's
// pick and angle hooks, the overlay steps and the picked items' reset step.
void RegisterDataReductionCommands();
