#pragma once
// The 3D view's entry points for the main window.
//
// Wiring, in this order:
//   1. At start-up, before anything loads a model:
//        InstallViewHooks();    // model hooks upload_buffers, delete_mesh_buffers,
//                               // redraw and apply_material (the main window
//                               // installs the others and leaves these four)
//        RegisterViewSteps();   // the view's reset and clear-mesh steps
//        RegisterViewCommands(); RegisterViewWindowCommands();  // menu commands
//   2. Build the main window; create the GL view with glutCreateWindow inside
//      it (display mode with double buffer, RGBA, depth and stencil); end the
//      group and show the main window.
//   3. With that GLUT window current:
//        bool gl20 = InitView();  // attaches to the window, GLEW, the GL
//                                 // state, BuffersEnabled, and registers the
//                                 // display, mouse, motion, special-key
//                                 // and keyboard callbacks, and the check
//                                 // that installs the idle pass
//      then register the main window's reshape callback, which calls
//      SetViewSize(w, h) whenever the view's size changes. When gl20 is false:
//      untick "Shading" (widget and SetRenderToggle) and show the OpenGL 2.0
//      information box.
//   4. Bottom toggles: the view keeps its own copy (view_input.h). Each
//      toggle's callback calls SetRenderToggle(index, value); "VNorm", "FNorm"
//      and "Animate" call VertexNormalToggleCallback, FaceNormalToggleCallback
//      (normal_lines.h) and AnimateToggleCallback (view_input.h) with the new
//      value instead. The set_toggle model hook sets the widget's value and
//      calls SetRenderToggle (no toggle callback). The view changes toggles
//      itself (keys, "Wireframe" switching "Mesh" off) through set_toggle.
//      The detail slider calls SetPointDetail(value).
//   5. Menu items dispatched by label: the view presets call SelectViewPreset
//      (camera.h); "Perspective/Parallel View" sets ViewState.Parallel;
//      "Silhouette Edges", "Triangle IDs" and "Transparency" set
//      SilhouetteShown, TriangleIdsShown and Transparency (view_state.h);
//      "Vertex Normal" / "Face Normal" set the widget and call the toggle
//      callbacks above; "Animation" flips the widget and calls
//      AnimateToggleCallback; "Animation Direction - Right/Left" negates
//      ViewState.SpinAxisSign; the other render items set their toggle as in 4.

// The model's hooks that need the GL view.
void InstallViewHooks();
// Reset steps (display state, camera on a full reset, lighting, model
// texture) and the clear-mesh step of the view.
void RegisterViewSteps();
// See step 3. Returns whether OpenGL 2.0 (buffer objects) is available.
bool InitView();
// The GL view's size in pixels, used by the projection and the overlays.
void SetViewSize(int width, int height);
// The detail slider: every n-th point in points mode (1 to 100).
void SetPointDetail(int step);

// The GLUT callbacks InitView registers (the display callback is DisplayScene,
// display.h).
void MouseCallback(int button, int state, int x, int y);
void MotionCallback(int x, int y);
void SpecialKeyCallback(int key, int x, int y);
void KeyboardCallback(unsigned char key, int x, int y);
// The idle pass, installed while something moves (every turn of the event
// loop after an event, a wake-up or a timer tries one pass; a pass that
// moves nothing removes it, and the loop sleeps); while a frame source brings
// frames it removes itself and the pass runs at a display's refresh rate.
void IdleCallback();
