#pragma once
// The 3D view's entry points for the main window.
//
// Wiring, in this order:
//   1. At start-up, before anything loads a model:
//        InstallViewHooks();    // model hooks: upload_buffers,
//                               // delete_mesh_buffers, redraw, apply_material
//        RegisterViewSteps();   // the view's reset and clear-mesh steps
//   2. Build the main window; create the GL view with glutCreateWindow inside
//      it (display mode with double buffer, RGBA, depth, stencil); end the
//      group and show the main window.
//   3. With that GLUT window current:
//        bool gl20 = InitView();  // attaches to the window, GLEW, GL state,
//                                 // BuffersEnabled, registers the display,
//                                 // mouse, motion, special-key, keyboard and
//                                 // idle callbacks
//      then register the main window's own reshape callback, which calls
//      SetViewSize(w, h) whenever the view's size changes. When gl20 is false:
//      untick "Shading" and show the OpenGL 2.0 information box.
//   4. Keep the view's copy of the bottom toggles in step: each toggle's
//      callback calls SetRenderToggle(index, value); the toggles with a
//      callback of their own call VertexNormalToggleCallback,
//      FaceNormalToggleCallback and AnimateToggleCallback (view_input.h,
//      normal_lines.h) with the new value instead; the set_toggle model hook
//      sets the widget and calls SetRenderToggle. The detail slider calls
//      SetPointDetail(value).
//   5. Menu items: the view presets call SelectViewPreset (camera.h);
//      "Perspective/Parallel View", "Silhouette Edges", "Triangle IDs",
//      "Transparency" and "Colors" write ViewState.Parallel, SilhouetteShown,
//      TriangleIdsShown, Transparency and ColorsShown (view_state.h).

// The model's hooks that need the GL view.
void InstallViewHooks();
// Reset steps (display state, camera on a full reset, model texture) and the
// clear-mesh step of the view.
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
void IdleCallback();
