#pragma once
// The input handling of the 3D view: mouse buttons and wheel, drags, special
// and character keys, as GLUT-style callbacks with the modifier state passed
// in, so the tables are testable without a display. The GL layer's
// MouseCallback, MotionCallback, SpecialKeyCallback and KeyboardCallback read
// the modifiers and call these.

// Modifier bits.
enum ViewModifier : int { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// GLUT's button, state and special-key codes.
enum ViewMouseButton : int {
  kLeftButton = 0,
  kMiddleButton = 1,
  kRightButton = 2,
  kWheelUp = 3,
  kWheelDown = 4
};
enum ViewButtonState : int { kButtonDown = 0, kButtonUp = 1 };
enum ViewSpecialKey : int {
  kKeyLeft = 100,
  kKeyUp = 101,
  kKeyRight = 102,
  kKeyDown = 103,
  kKeyPageUp = 104,
  kKeyPageDown = 105
};

void HandleMouse(int button, int state, int x, int y, int modifiers);
void HandleMotion(int x, int y);
void HandleSpecialKey(int key, int x, int y, int modifiers);
void HandleKeyboard(unsigned char key, int x, int y, int modifiers);

// The "Animate" toggle: on starts the spin from the current y rotation; off
// keeps the angle where it stopped. Sets the view's copy of the toggle.
void AnimateToggleCallback(bool on);

// The main window reports every change of a bottom toggle (user clicks and
// its set_toggle hook) here; the display reads the copy every frame. A
// change asks the view for a frame.
void SetRenderToggle(int index, bool on);
bool RenderToggle(int index);
// A change made by the view itself (keys, the frame): the copy changes and
// the main window's widget follows through the set_toggle hook.
void ChangeRenderToggle(int index, bool on);
