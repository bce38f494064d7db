/*
 * Builds the four Create dialogs (cylinder, sphere, rectangle, torus) from fixed ToolDialogSpec
 * data, with one ToolDialog global per dialog. The Show function fills that global's window and
 * controls through ShowToolDialog, and the Close function empties it again through
 * CloseToolDialog. Each Apply reads the controls by their index in the spec's list and passes the
 * values to its primitive builder. RegisterPrimitiveDialogs binds the four Show functions to
 * command names.
 */
#include "processing/ui/primitive_dialogs.h"

#include <utility>

#include "model/command_registry.h"
#include "processing/primitives.h"

ToolDialog CylinderWindow;
ToolDialog SphereWindow;
ToolDialog RectangleWindow;
ToolDialog TorusWindow;

namespace {

// Sets reset to false, so ShowToolDialog adds only the Apply button to these dialogs. The frame
// stays a thin sunken box unless the caller passes another one, as the cylinder does.
ToolDialogSpec Spec(const char* title, std::vector<ToolControl> controls, Fl_Callback* apply,
                    Fl_Callback* close, Fl_Boxtype frame = FL_THIN_DOWN_BOX) {
  ToolDialogSpec spec{title, std::move(controls), apply, close};
  spec.reset = false;
  spec.frame = frame;
  return spec;
}

// Starts with value 1, so the check box opens checked. Its width stays at the default 70, and its
// minimum and maximum are unused.
ToolControl OpenClose() {
  ToolControl c{ToolControl::Check, "Open/Close", 100, 140, 1, 0, 0,
                "If it is checked, created cylinder will be closed from both ends."};
  return c;
}

// Control indices: 0 top radius, 1 bottom radius, 2 length, 3 sides, 4 open/close.
// CreateCylinderApplyCallback reads them in exactly this order.
const ToolDialogSpec kCylinderSpec = Spec(
    "Create a Cylinder",
    {RealControl("Top Radius", 40, 20, 1e-7, 1e9, 0.1, "Cylinder radius"),
     RealControl("Bottom Radius", 65, 20, 1e-7, 1e9, 0.1, "Cylinder radius"),
     RealControl("Length", 90, 100, 1e-7, 1e9, 0.1, "Cylinder length"),
     WholeControl("Sides", 115, 36, 1e-7, 1e9, "Rotation-wise total cylinder sides."), OpenClose()},
    CreateCylinderApplyCallback, CloseCylinderDialogCallback, FL_ENGRAVED_BOX);

// Index 0 is the radius and index 1 the iteration count, which runs from 0 to 6.
const ToolDialogSpec kSphereSpec =
    Spec("Create a Sphere",
         {RealControl("Radius", 40, 5, 1e-7, 1000000, 0.001, "Radius of Sphere."),
          WholeControl("No. of Iterations", 65, 3, 0, 6, "Total No. of iterations.")},
         CreateSphereApplyCallback, CloseSphereDialogCallback);

const ToolDialogSpec kRectangleSpec =
    Spec("Create a Rectangle",
         {RealControl("Width", 40, 5, 1e-7, 1e9, 0.001, "Width of Rect."),
          RealControl("Height", 65, 5, 1e-7, 1e9, 0.001, "Height of Rect."),
          RealControl("Depth", 90, 5, 1e-7, 1e9, 0.001, "Depth of Rect.")},
         CreateBoxApplyCallback, CloseBoxDialogCallback);

// Index 0 is the ring count (3 to 2000), 1 the inner radius and 2 the outer radius. The defaults
// are 32 for the inner radius and 10 for the outer.
const ToolDialogSpec kTorusSpec = Spec(
    "Create a Torus",
    {WholeControl("Rings", 40, 30, 3, 2000,
                  "How many rings do you want to generate ? (torus resolution)"),
     RealControl("Inner Radius", 65, 32, 0, 1000000, 0.1, "Specify the inner radius."),
     RealControl("Outer Radius", 90, 10, 0, 1000000, 0.1, "Specify the outer radius.")},
    CreateTorusApplyCallback, CloseTorusDialogCallback);

}  // namespace

void ShowCreateCylinderDialog(Fl_Widget*, void*) { ShowToolDialog(CylinderWindow, kCylinderSpec); }
void ShowCreateSphereDialog(Fl_Widget*, void*) { ShowToolDialog(SphereWindow, kSphereSpec); }
void ShowCreateRectangleDialog(Fl_Widget*, void*) {
  ShowToolDialog(RectangleWindow, kRectangleSpec);
}
void ShowCreateTorusDialog(Fl_Widget*, void*) { ShowToolDialog(TorusWindow, kTorusSpec); }
void CloseCylinderDialogCallback(Fl_Widget*, void*) { CloseToolDialog(CylinderWindow); }
void CloseSphereDialogCallback(Fl_Widget*, void*) { CloseToolDialog(SphereWindow); }
void CloseBoxDialogCallback(Fl_Widget*, void*) { CloseToolDialog(RectangleWindow); }
void CloseTorusDialogCallback(Fl_Widget*, void*) { CloseToolDialog(TorusWindow); }

void CreateCylinderApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = CylinderWindow;
  // A closed dialog has an empty controls list, and reading it would make controls.at throw, so
  // Apply does nothing then.
  if (!d.open()) return;
  // Whole truncates the sides spinner to an int, and Checked turns the open/close box into a bool.
  CreateCylinder(d.Real(0), d.Real(1), d.Real(2), d.Whole(3), d.Checked(4));
}

void CreateSphereApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = SphereWindow;
  if (!d.open()) return;
  // The arguments go in the opposite order to the controls: the iteration count at index 1 comes
  // first, then the radius at index 0.
  CreateSphereApply(d.Whole(1), d.Real(0));
}

void CreateBoxApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = RectangleWindow;
  if (!d.open()) return;
  CreateBoxApply(d.Real(0), d.Real(1), d.Real(2));
}

void CreateTorusApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = TorusWindow;
  if (!d.open()) return;
  CreateTorus(d.Whole(0), d.Real(1), d.Real(2));
}

// Each lambda calls its Show function with the default null widget and data.
void RegisterPrimitiveDialogs() {
  RegisterCommand("ShowCreateCylinderDialog", [] { ShowCreateCylinderDialog(); });
  RegisterCommand("ShowCreateSphereDialog", [] { ShowCreateSphereDialog(); });
  RegisterCommand("ShowCreateRectangleDialog", [] { ShowCreateRectangleDialog(); });
  RegisterCommand("ShowCreateTorusDialog", [] { ShowCreateTorusDialog(); });
}
