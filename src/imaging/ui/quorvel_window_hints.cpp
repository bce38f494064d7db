/*
 * Sets window-manager properties on one toolkit window over the toolkit's X display connection.
 * Each public function first requires a shown window with an X id. It then either writes a
 * property on that window or, when a manager advertises itself on the root window, sends that
 * manager a client message through the root. Two helpers are shared: the manager check and the
 * read of the window's state atom list. ActivateWindow also moves the toolkit's keyboard focus
 * once the X request is made. Each change is followed by a flush, so it reaches the server without
 * waiting for the event loop.
 */
#include "imaging/ui/quorvel_window_hints.h"

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <vector>

namespace Quorvel {

namespace {

// The Motif window-manager hints (MwmUtil.h).
constexpr unsigned long kHintsFunctions = 1UL << 0;
constexpr unsigned long kHintsDecorations = 1UL << 1;
// Function bits go in the second hint word and decoration bits in the third, so the same bit
// position means different things in each. Bit 0 of both sets is left unused here, so the manager
// grants only the listed features.
constexpr unsigned long kFuncResize = 1UL << 1;
constexpr unsigned long kFuncMove = 1UL << 2;
constexpr unsigned long kFuncMinimize = 1UL << 3;
constexpr unsigned long kFuncMaximize = 1UL << 4;
constexpr unsigned long kFuncClose = 1UL << 5;
constexpr unsigned long kDecorBorder = 1UL << 1;
constexpr unsigned long kDecorResizeH = 1UL << 2;
constexpr unsigned long kDecorTitle = 1UL << 3;
constexpr unsigned long kDecorMenu = 1UL << 4;
constexpr unsigned long kDecorMinimize = 1UL << 5;
constexpr unsigned long kDecorMaximize = 1UL << 6;

// Action codes for the first data word of an EWMH _NET_WM_STATE client message; the toggle action
// is not used.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;

// Because only_if_exists is False, the server creates the atom if no client has named it yet.
Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

bool WindowManagerRunning() {
  const Window root = RootWindow(fl_display, fl_screen);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads one 32-bit window id from the root's _NET_SUPPORTING_WM_CHECK, which EWMH managers set.
  // Only its presence is tested; the id is not followed to confirm the manager is alive.
  const int status = XGetWindowProperty(fl_display, root, AtomNamed("_NET_SUPPORTING_WM_CHECK"),
                                        0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                        &data);
  // If the property is absent, the type comes back None and the count 0, which counts as no
  // manager.
  const bool running = status == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return running;
}

std::vector<Atom> StateAtoms(Window xid) {
  std::vector<Atom> atoms;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The read asks for at most 64 atoms (length is in 32-bit units), so further states are dropped.
  // Any failure or a missing property gives an empty vector.
  if (XGetWindowProperty(fl_display, xid, AtomNamed("_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32 && data) {
    // For format 32, Xlib returns the items as longs in memory, so the buffer can be read element
    // by element as Atoms.
    const Atom* list = reinterpret_cast<const Atom*>(data);
    atoms.assign(list, list + count);
  }
  if (data) XFree(data);
  return atoms;
}

// The first field in the group's widgets, depth first, that takes typed
// text now (shown, active, not read-only): a spinner's field counts.
Fl_Widget* FirstInputField(Fl_Group* group) {
  // A hidden or inactive child is skipped together with its whole subtree. An input that fails the
  // read-only or focus test is skipped and not searched into.
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* child = group->child(i);
    if (!child->visible() || !child->active()) continue;
    if (auto* input = dynamic_cast<Fl_Input_*>(child)) {
      if (!input->readonly() && input->visible_focus()) return input;
    } else if (Fl_Group* inner = child->as_group()) {
      if (Fl_Widget* found = FirstInputField(inner)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void ApplyWindowButtons(Fl_Window* window, const WindowButtons& buttons) {
  if (!window || !window->shown()) return;
  const Window xid = fl_xid(window);
  if (!xid) return;
  // Maximise is granted only to a resizable window. Example: all three buttons requested on a
  // fixed-size window gives functions 4|8|32 = 44 and decorations 2|8|16|32 = 58.
  const bool resizable = window->resizable() != nullptr;
  unsigned long functions = kFuncMove;
  unsigned long decorations = kDecorBorder | kDecorTitle | kDecorMenu;
  if (resizable) {
    functions |= kFuncResize;
    decorations |= kDecorResizeH;
  }
  if (buttons.minimize) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  if (buttons.maximize && resizable) {
    functions |= kFuncMaximize;
    decorations |= kDecorMaximize;
  }
  // Close touches only the function word, because there is no decoration bit for it.
  if (buttons.close) functions |= kFuncClose;
  // The five longs are the flags, functions, decorations, input mode and status words; the last
  // two stay zero.
  long hints[5] = {static_cast<long>(kHintsFunctions | kHintsDecorations),
                   static_cast<long>(functions), static_cast<long>(decorations), 0, 0};
  const Atom motif = AtomNamed("_MOTIF_WM_HINTS");
  // The property's type is the hints atom itself. PropModeReplace overwrites earlier hints, so
  // repeated calls do not accumulate.
  XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(fl_display);
}

void ApplyAlwaysOnTop(Fl_Window* window, bool on) {
  if (!window || !window->shown()) return;
  const Window xid = fl_xid(window);
  if (!xid) return;
  const Atom state = AtomNamed("_NET_WM_STATE");
  const Atom above = AtomNamed("_NET_WM_STATE_ABOVE");
  // A manager owns the state of mapped windows, so the request goes as a client message to the
  // root with the redirect mask. data.l[2] is the unused second property, left as 0.
  if (WindowManagerRunning()) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? kStateAdd : kStateRemove;
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // a normal application asks
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    // Every copy of the above atom is dropped, and one is added back when on, so the other states
    // survive and duplicates collapse.
    std::vector<Atom> atoms = StateAtoms(xid);
    std::vector<Atom> kept;
    for (Atom a : atoms)
      if (a != above) kept.push_back(a);
    if (on) kept.push_back(above);
    XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(kept.data()), static_cast<int>(kept.size()));
  }
  if (on) XRaiseWindow(fl_display, xid);
  XFlush(fl_display);
}

void ActivateWindow(Fl_Window* window) {
  if (!window || !window->shown()) return;
  window->show();  // a shown window is mapped again and raised
  const Window xid = fl_xid(window);
  if (xid) {
    // data.l[2], the requester's current active window, stays 0. CurrentTime is sent as the
    // timestamp.
    if (WindowManagerRunning()) {
      XEvent event = {};
      event.xclient.type = ClientMessage;
      event.xclient.window = xid;
      event.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
      event.xclient.format = 32;
      event.xclient.data.l[0] = 1;  // a normal application asks
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      // Unviewable windows cannot take the input focus.
      XWindowAttributes a{};
      // XGetWindowAttributes returns nonzero on success. RevertToPointerRoot sends focus to the
      // pointer root if the window later becomes unviewable.
      if (XGetWindowAttributes(fl_display, xid, &a) && a.map_state == IsViewable)
        XSetInputFocus(fl_display, xid, RevertToPointerRoot, CurrentTime);
    }
    XFlush(fl_display);
  }
  // The keys go to its first input field, else to the first widget that
  // takes them: a button first in the window would run on Enter.
  if (Fl_Widget* field = FirstInputField(window))
    if (field->take_focus()) return;
  // This fallback looks only at direct children, not depth first.
  for (int i = 0; i < window->children(); ++i)
    if (window->child(i)->take_focus()) return;
  // When no widget takes the focus, the window itself holds it.
  Fl::focus(window);
}

// True is returned for any non-null window, even one that is not shown, which ActivateWindow
// leaves untouched.
bool ActivateIfOpen(Fl_Window* window) {
  if (!window) return false;
  ActivateWindow(window);
  return true;
}

// The property is read directly, so after ApplyAlwaysOnTop sends a request it changes only once
// the manager has acted on it.
bool IsMarkedAlwaysOnTop(Fl_Window* window) {
  if (!window || !window->shown()) return false;
  const Atom above = AtomNamed("_NET_WM_STATE_ABOVE");
  for (Atom a : StateAtoms(fl_xid(window)))
    if (a == above) return true;
  return false;
}

}  // namespace Quorvel
