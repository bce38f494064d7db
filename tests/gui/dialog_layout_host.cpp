// The real program with the dialogs' label check: once its main window is up,
// every item of the main menu whose own command shows a window (the
// "Show..." commands, and the "Camera Module" tick that docks the camera
// panel in the main window) is picked in turn, and every window that comes
// up, the docked panel too, is measured:
//  - each widget's label, in the font and size the widget draws it with
//    (fl_measure, blanks included), where the toolkit draws it (left of a
//    spinner, above a field, right of a check box, inside a button): inside
//    the window; on a button, a light button or a framed box, inside that
//    box; not across the border line of any frame or group box (its own
//    group's among them), not on another widget and not on another label;
//  - each widget inside the window's edges (a frame too);
//  - each choice's longest item, in the font and size the choice draws its
//    items with, inside the room the choice shows its value in (its box less
//    the drop-down arrow's, as Fl_Choice::draw lays them out).
// The window is then closed with its own close callback (the panel with its
// menu item) and the next item picked. Lines go to the file LABEL_HOST_LOG
// names:
//   "window|<title>|<menu path>"
//   "label|<title>|<label>|fits" or "label|<title>|<label>|<what is wrong>"
//   "widget|<title>|<widget>|<what is wrong>" for a widget past the edge
//   "choice|<title>|<longest item>|fits" or "...|<what is wrong>"
//   "shot|<title>|<file>" for each picture saved
//   "done" once every item was picked.
// Boxes are answered at once (No, cancel) so that nothing waits for a user.
// Each measured window is saved as "dialog_<title>.png" (characters other
// than letters, digits, blanks, '-', '_', '(' and ')' as '_') in the folder
// LABEL_HOST_SHOT_DIR names.
// First: the X11 headers that the windows' headers bring define None.
#include "host_log.h"
#include "platform/dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"

// Last: the X11 headers define names such as None and Bool.
#include <FL/x.H>

int SorvaneProgramMain(int argc, char** argv);

namespace {

void Log(const std::string& line) { gui_test::AppendToLog("LABEL_HOST_LOG", line); }

// Every box answered at once: nothing may wait for a user here.
class AnsweringDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string& title, const std::string& text) override {
    Log("box|" + title + "|" + text);
  }
  platform::Answer Ask(platform::BoxIcon, const std::string& title, const std::string& text,
                       bool) override {
    Log("box|" + title + "|" + text);
    return platform::Answer::No;
  }
  std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                    const std::string&) override {
    Log("box|" + title + "|" + text);
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest& request) override {
    Log("box|chooser|" + request.title);
    return {};
  }
};

struct Rect {
  int x, y, w, h;
  int r() const { return x + w; }
  int b() const { return y + h; }
  bool Overlaps(const Rect& o) const { return x < o.r() && o.x < r() && y < o.b() && o.y < b(); }
  bool Contains(const Rect& o) const { return o.x >= x && o.y >= y && o.r() <= r() && o.b() <= b(); }
  // One pixel less on each side: for rounding in the measure, and labels may
  // touch what is beside them.
  Rect Shrunk() const { return {x + 1, y + 1, w - 2, h - 2}; }
};

Rect RectOf(const Fl_Widget* w) { return {w->x(), w->y(), w->w(), w->h()}; }

Rect Inner(const Fl_Widget* w) {
  const Fl_Boxtype b = w->box();
  return {w->x() + Fl::box_dx(b), w->y() + Fl::box_dy(b), w->w() - Fl::box_dw(b),
          w->h() - Fl::box_dh(b)};
}

// Where the toolkit draws the widget's label, in its window's coordinates,
// and the area it is drawn into when that is inside the widget (the label
// may not leave it on a button, a light button or a framed box).
struct PlacedLabel {
  Rect text;
  std::optional<Rect> inside;
};

std::optional<PlacedLabel> PlaceLabel(Fl_Widget* w) {
  const char* label = w->label();
  if (!label || !*label || label[0] == '@') return std::nullopt;  // symbols scale to fit
  if (w->labeltype() == FL_NO_LABEL || w->as_window()) return std::nullopt;
  const Fl_Align a = w->align();
  fl_font(w->labelfont(), w->labelsize());
  const bool outside = (a & 15) && !(a & FL_ALIGN_INSIDE);
  int lw = 0, lh = 0;
  if ((a & FL_ALIGN_WRAP) && !outside) lw = Inner(w).w;  // wrapped within its width
  fl_measure(label, lw, lh, 1);
  PlacedLabel p{};
  if (outside) {
    // As Fl_Group::draw_outside_label: left labels end 3 pixels before the
    // widget, right ones start 3 after it, top and bottom ones sit on its edge.
    const int cy = w->y() + (w->h() - lh) / 2;
    if ((a & 15) == FL_ALIGN_LEFT || (a & 15) == FL_ALIGN_LEFT_TOP ||
        (a & 15) == FL_ALIGN_LEFT_BOTTOM)
      p.text = {w->x() - 3 - lw, cy, lw, lh};
    else if ((a & 15) == FL_ALIGN_RIGHT || (a & 15) == FL_ALIGN_RIGHT_TOP ||
             (a & 15) == FL_ALIGN_RIGHT_BOTTOM)
      p.text = {w->x() + w->w() + 3, cy, lw, lh};
    else {
      const int y = (a & FL_ALIGN_TOP) ? w->y() - lh : w->y() + w->h();
      const int x = (a & FL_ALIGN_LEFT)    ? w->x()
                    : (a & FL_ALIGN_RIGHT) ? w->x() + w->w() - lw
                                           : w->x() + (w->w() - lw) / 2;
      p.text = {x, y, lw, lh};
    }
    return p;
  }
  Rect area = Inner(w);
  auto* light = dynamic_cast<Fl_Light_Button*>(w);
  if (light) {
    // Fl_Light_Button::draw: the check box or light, then the label.
    const int bx = Fl::box_dx(light->box()), dx = bx + 2, size = light->labelsize();
    const int lx = light->down_box() ? dx + size + 2 : dx + size / 2 + 1 + 2;
    area = {w->x() + lx, w->y(), w->w() - lx - bx, w->h()};
  } else if (area.w > 11 && (a & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT))) {
    area.x += 3;  // Fl_Widget::draw_label
    area.w -= 6;
  }
  const int x = (a & FL_ALIGN_LEFT)    ? area.x
                : (a & FL_ALIGN_RIGHT) ? area.r() - lw
                                       : area.x + (area.w - lw) / 2;
  const int y = (a & FL_ALIGN_TOP)      ? area.y
                : (a & FL_ALIGN_BOTTOM) ? area.b() - lh
                                        : area.y + (area.h - lh) / 2;
  p.text = {x, y, lw, lh};
  // A check box's or round button's label (no box of its own) may run on
  // past the widget: it is drawn whole where nothing else is. A button's,
  // a light button's or a framed box's may not leave its box.
  if (w->box() != FL_NO_BOX) p.inside = area;
  return p;
}

// Frames and group boxes (boxes and plain groups with a box): drawn under
// the widgets, their border a line that no label may cross.
bool IsFrame(const Fl_Widget* w) {
  if (w->box() == FL_NO_BOX) return false;
  return dynamic_cast<const Fl_Box*>(w) || typeid(*w) == typeid(Fl_Group);
}

// The visible widgets of a window, each after its group; a subwindow is
// listed but its widgets are not (they are measured in it).
void Collect(Fl_Group* g, std::vector<Fl_Widget*>& out) {
  for (int i = 0; i < g->children(); ++i) {
    Fl_Widget* w = g->child(i);
    if (!w->visible()) continue;
    out.push_back(w);
    if (w->as_group() && !w->as_window()) Collect(w->as_group(), out);
  }
}

bool IsAncestor(const Fl_Widget* maybe, const Fl_Widget* w) {
  for (const Fl_Widget* p = w->parent(); p; p = p->parent())
    if (p == maybe) return true;
  return false;
}

std::string OneLine(std::string text, const char* newline) {
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, newline);
  return text;
}

std::string Describe(const Fl_Widget* w) {
  std::ostringstream s;
  const std::string label = OneLine(w->label() ? w->label() : "", " ");
  const char* kind = IsFrame(w) ? "the frame" : "a widget";
  s << (label.empty() ? std::string(kind) : "\"" + label + "\"") << " at (" << w->x() << ", "
    << w->y() << ", " << w->w() << ", " << w->h() << ")";
  return s.str();
}

// What the label of w runs into, in window (or subwindow) `top`; empty when
// it fits.
std::string LabelProblem(Fl_Widget* w, const std::vector<Fl_Widget*>& all, const Fl_Window* top) {
  const std::optional<PlacedLabel> p = PlaceLabel(w);
  if (!p) return {};
  const Rect t = p->text;
  std::ostringstream s;
  s << "needs " << t.w << " x " << t.h << " at (" << t.x << ", " << t.y << "): ";
  // One pixel of slack for rounding in the measure.
  const Rect window{-1, -1, top->w() + 2, top->h() + 2};
  if (!window.Contains(t)) {
    s << "runs past the window's edge (" << top->w() << " x " << top->h() << ")";
    return s.str();
  }
  if (p->inside) {
    // Drawn on its own widget's box, which covers what lies under it.
    if (t.x >= p->inside->x - 1 && t.r() <= p->inside->r() + 1) return {};
    s << "wider than its own widget's room of " << p->inside->w;
    return s.str();
  }
  const Rect tight = t.Shrunk();
  for (Fl_Widget* o : all) {
    if (o == w || IsAncestor(w, o) || o->as_window()) continue;
    if (IsFrame(o)) {
      // Wholly inside the frame's border or wholly outside it.
      const Rect inner = Inner(o);
      if (tight.Overlaps(RectOf(o)) && !Rect{inner.x - 1, inner.y - 1, inner.w + 2, inner.h + 2}
                                           .Contains(t)) {
        s << "crosses the border line of " << Describe(o);
        return s.str();
      }
      continue;
    }
    if (IsAncestor(o, w)) continue;
    // A widget with a box, or a labelled one (a check box); a group without a
    // box shows only its label.
    const bool shown = o->box() != FL_NO_BOX || (!o->as_group() && o->label() && *o->label());
    if (shown && tight.Overlaps(RectOf(o))) {
      s << "runs into " << Describe(o);
      return s.str();
    }
    const std::optional<PlacedLabel> other = PlaceLabel(o);
    if (other && tight.Overlaps(other->text.Shrunk())) {
      s << "runs into the label of " << Describe(o);
      return s.str();
    }
  }
  return {};
}

// A widget with a box (a frame among them) that reaches past the window's
// edges; empty when it lies inside. (A widget without a box shows only its
// label, measured on its own.)
std::string EdgeProblem(const Fl_Widget* w, const Fl_Window* top) {
  const Rect window{-1, -1, top->w() + 2, top->h() + 2};
  if (w->box() == FL_NO_BOX || window.Contains(RectOf(w))) return {};
  std::ostringstream s;
  s << "runs past the window's edge (" << top->w() << " x " << top->h() << ")";
  return s.str();
}

// The longest item of a choice and the room it has, as Fl_Choice::draw lays
// out its value: the box less its frame and the arrow's box (20 wide under
// the gtk+ and gleam schemes, else as high as the inner box, at most 20),
// the text 3 pixels in from the left and clipped at the arrow.
struct ChoiceFit {
  std::string item;
  int needs = 0, room = 0;
};

ChoiceFit MeasureChoice(const Fl_Choice* c) {
  const Fl_Boxtype box = Fl::scheme() ? FL_UP_BOX : FL_DOWN_BOX;
  const int dx = Fl::box_dx(box), dy = Fl::box_dy(box);
  const int h = c->h() - 2 * dy;
  const int arrow =
      (Fl::is_scheme("gtk+") || Fl::is_scheme("gleam")) ? 20 : std::min(h, 20);
  ChoiceFit fit;
  fit.room = c->w() - arrow - 2 * dx - 3;
  const Fl_Menu_Item* items = c->menu();
  for (int i = 0; items && i < c->size(); ++i) {
    const Fl_Menu_Item& m = items[i];
    if (!m.label() || m.submenu() || !m.visible()) continue;
    // Fl_Menu_Item::draw: the item's own font and size, else the choice's.
    const Fl_Font font = (m.labelsize() || m.labelfont()) ? m.labelfont() : c->textfont();
    fl_font(font, m.labelsize() ? m.labelsize() : c->textsize());
    const int width = int(fl_width(m.label()) + 0.5);
    if (width > fit.needs) {
      fit.needs = width;
      fit.item = m.label();
    }
  }
  return fit;
}

void MeasureWindow(Fl_Window* window, const std::string& title) {
  std::vector<Fl_Widget*> all;
  Collect(window, all);
  for (Fl_Widget* w : all) {
    if (w->parent() && dynamic_cast<Fl_Tabs*>(w->parent())) continue;  // drawn as tabs
    if (Fl_Window* sub = w->as_window()) {
      MeasureWindow(sub, title);
      continue;
    }
    const std::string edge = EdgeProblem(w, window);
    if (!edge.empty()) Log("widget|" + title + "|" + Describe(w) + "|" + edge);
    if (auto* choice = dynamic_cast<Fl_Choice*>(w)) {
      const ChoiceFit fit = MeasureChoice(choice);
      if (!fit.item.empty()) {
        std::ostringstream s;
        if (fit.needs > fit.room + 1)
          s << "needs " << fit.needs << ", the room of " << Describe(w) << " is " << fit.room;
        Log("choice|" + title + "|" + fit.item + "|" + (s.str().empty() ? "fits" : s.str()));
      }
    }
    if (!PlaceLabel(w)) continue;
    const std::string problem = LabelProblem(w, all, window);
    Log("label|" + title + "|" + OneLine(w->label(), "\\n") + "|" +
        (problem.empty() ? "fits" : problem));
  }
}

std::set<Fl_Window*> ShownWindows() {
  std::set<Fl_Window*> shown;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) shown.insert(w);
  return shown;
}

void Pump(double seconds) {
  for (double t = 0; t < seconds; t += 0.02) Fl::wait(0.02);
}

std::string FileNameOf(const std::string& title) {
  std::string name = title;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(" -_()", c)) c = '_';
  return "dialog_" + name + ".png";
}

void SaveShot(Fl_Window* window, const std::string& title) {
  const char* folder = std::getenv("LABEL_HOST_SHOT_DIR");
  if (!folder) return;
  window->redraw();
  Pump(0.3);
  const std::string file = FileNameOf(title);
  // Without a window (hidden meanwhile) import would wait for a click on
  // one: never asked so, and never waited on for long.
  const Window xid = window->shown() ? fl_xid(window) : 0;
  const std::string command = "timeout 60 import -window " + std::to_string(xid) + " '" + folder +
                              "/" + file + "'";
  if (!xid || std::system(command.c_str()) != 0)
    Log("shot failed|" + title);
  else
    Log("shot|" + title + "|" + file);
}

// The menu items to pick, with their paths.
std::vector<std::pair<Fl_Menu_Item*, std::string>> ShowItems() {
  std::vector<std::pair<Fl_Menu_Item*, std::string>> items;
  std::vector<std::string> path;
  Fl_Menu_Item* menu = const_cast<Fl_Menu_Item*>(MenuBar->menu());
  for (int i = 0; i < MenuBar->size(); ++i) {
    Fl_Menu_Item& item = menu[i];
    if (!item.label()) {
      if (!path.empty()) path.pop_back();
      continue;
    }
    std::string full;
    for (const std::string& p : path) full += p + "/";
    full += item.label();
    if (item.submenu()) {
      path.push_back(item.label());
      continue;
    }
    const MainMenuEntry* entry = MenuEntryOf(&item);
    // The camera panel's item is a tick dispatched by its label (the other
    // ticks switch what the view draws).
    const bool shows = entry && entry->command && std::string(entry->command).rfind("Show", 0) == 0 &&
                       (!entry->by_label || full == "3D Scanning/Camera Module");
    if (shows && item.active())
      items.emplace_back(&item, full);
  }
  return items;
}

std::string Title(const Fl_Window* w) { return w->label() ? w->label() : "(untitled)"; }

void Measure(Fl_Window* w, const std::string& path) {
  const std::string title = Title(w);
  Log("window|" + title + "|" + path);
  MeasureWindow(w, title);
  SaveShot(w, title);
}

void CheckEveryDialog(void*) {
  static AnsweringDialogs answering;
  platform::InstallDialogService(&answering);
  for (const auto& [item, path] : ShowItems()) {
    const std::set<Fl_Window*> before = ShownWindows();
    const bool panel_before = CameraPanelShown;
    MenuBar->picked(item);
    Pump(0.5);
    // The camera panel is docked in the main window: its item shows it there.
    if (CameraPanel && CameraPanelShown && !panel_before) {
      Measure(CameraPanel, path);
      MenuBar->picked(item);  // unticked: hidden again
      Pump(0.2);
    }
    for (Fl_Window* w : ShownWindows()) {
      // A tooltip shows over a new window when the pointer rests on one of
      // its widgets (on a busy machine, before the next item is picked).
      if (before.count(w) || w->parent() || w->tooltip_window()) continue;
      Measure(w, path);
      w->do_callback();  // its close box, which may delete it
      Pump(0.2);
      if (ShownWindows().count(w)) w->hide();
    }
  }
  Log("done");
}

// Starts the check once the main window is up with the file of the command
// line opened (its name in the title), or after 30 s without.
void WaitForTheMainWindow(void* waited) {
  const double seconds = *static_cast<double*>(waited);
  const bool up = MainWindow && MainWindow->shown() && MainWindow->label() &&
                  std::string(MainWindow->label()).find(" - ") != std::string::npos;
  if (up || seconds > 30) {
    Pump(1.0);
    CheckEveryDialog(nullptr);
    return;
  }
  *static_cast<double*>(waited) += 0.2;
  Fl::repeat_timeout(0.2, WaitForTheMainWindow, waited);
}

}  // namespace

int main(int argc, char** argv) {
  static double waited = 0;
  Fl::add_timeout(0.2, WaitForTheMainWindow, &waited);
  return SorvaneProgramMain(argc, argv);
}
