// The real program with the dialogs' label check: once its main window is up,
// every item of the main menu whose own command shows a window (the
// "Show..." commands) is picked in turn, and every window that comes up is
// measured: each widget's label, in the font and size the widget draws it
// with (fl_measure), against the room it has where the toolkit draws it
// (left of a spinner, right of a check box, inside a button). A label fits
// when it lies inside the window, clear of the other widgets (frames and
// pictures aside, which are drawn under it), and, on a button or framed box,
// inside that box.
// The window is then closed with its own close callback and the next item
// picked. Lines go to the file LABEL_HOST_LOG names:
//   "window|<title>|<menu path>"
//   "label|<title>|<label>|fits" or "label|<title>|<label>|<what it runs into>"
//   "done" once every item was picked.
// Boxes are answered at once (No, cancel) so that nothing waits for a user.
// The windows whose titles LABEL_HOST_SHOT_TITLES lists ('|' between them)
// are saved as "dialog_<title>.png" in the folder LABEL_HOST_SHOT_DIR names.
// First: the X11 headers that the windows' headers bring define None.
#include "host_log.h"
#include "platform/dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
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
};

Rect RectOf(const Fl_Widget* w) { return {w->x(), w->y(), w->w(), w->h()}; }

Rect Inner(const Fl_Widget* w) {
  const Fl_Boxtype b = w->box();
  return {w->x() + Fl::box_dx(b), w->y() + Fl::box_dy(b), w->w() - Fl::box_dw(b),
          w->h() - Fl::box_dh(b)};
}

// Where the toolkit draws the widget's label, in its window's coordinates,
// and the area it is drawn into when that is inside the widget (the label
// may not leave it on a button or a framed box).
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
  if (auto* light = dynamic_cast<Fl_Light_Button*>(w)) {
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
  // A check box's or light button's label may run on past the widget: it
  // is drawn whole where nothing else is. A button's or framed box's may not.
  if (!dynamic_cast<Fl_Light_Button*>(w) && w->box() != FL_NO_BOX) p.inside = area;
  return p;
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

std::string Describe(const Fl_Widget* w) {
  std::ostringstream s;
  std::string label = w->label() ? w->label() : "";
  for (std::size_t at; (at = label.find('\n')) != std::string::npos;) label.replace(at, 1, " ");
  s << (label.empty() ? std::string("a widget") : "\"" + label + "\"")
    << " at (" << w->x() << ", " << w->y() << ", " << w->w() << ", " << w->h() << ")";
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
  if (p->inside && (t.x < p->inside->x - 1 || t.r() > p->inside->r() + 1)) {
    s << "wider than its own widget's room of " << p->inside->w;
    return s.str();
  }
  for (Fl_Widget* o : all) {
    if (o == w || IsAncestor(o, w) || IsAncestor(w, o)) continue;
    // Frames, group boxes and pictures are drawn first: labels may lie on
    // those around the widget or around the label, and on unlabelled ones.
    const bool frame = dynamic_cast<Fl_Box*>(o) || (o->as_group() && !o->as_window());
    if (frame && (RectOf(o).Contains(RectOf(w)) || RectOf(o).Contains(t) ||
                  !(o->label() && *o->label())))
      continue;
    if (o->box() == FL_NO_BOX && !o->as_group() && !(o->label() && *o->label())) continue;
    // Shrunk by one pixel: labels may touch their neighbours.
    const Rect tight{t.x + 1, t.y + 1, t.w - 2, t.h - 2};
    if (tight.Overlaps(RectOf(o))) {
      s << "runs into " << Describe(o);
      return s.str();
    }
  }
  return {};
}

std::string Title(const Fl_Window* w) { return w->label() ? w->label() : "(untitled)"; }

void MeasureWindow(Fl_Window* window, const std::string& title) {
  std::vector<Fl_Widget*> all;
  Collect(window, all);
  for (Fl_Widget* w : all) {
    if (w->parent() && dynamic_cast<Fl_Tabs*>(w->parent())) continue;  // drawn as tabs
    if (Fl_Window* sub = w->as_window()) {
      MeasureWindow(sub, title);
      continue;
    }
    if (!PlaceLabel(w)) continue;
    const std::string problem = LabelProblem(w, all, window);
    std::string label = w->label();
    for (std::size_t at; (at = label.find('\n')) != std::string::npos;) label.replace(at, 1, "\\n");
    Log("label|" + title + "|" + label + "|" + (problem.empty() ? "fits" : problem));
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

std::vector<std::string> ShotTitles() {
  std::vector<std::string> titles;
  const char* list = std::getenv("LABEL_HOST_SHOT_TITLES");
  std::istringstream in(list ? list : "");
  for (std::string t; std::getline(in, t, '|');)
    if (!t.empty()) titles.push_back(t);
  return titles;
}

void SaveShot(Fl_Window* window, const std::string& title) {
  const char* folder = std::getenv("LABEL_HOST_SHOT_DIR");
  const std::vector<std::string> titles = ShotTitles();
  if (!folder || std::find(titles.begin(), titles.end(), title) == titles.end()) return;
  window->redraw();
  Pump(0.3);
  const std::string command = "import -window " + std::to_string(fl_xid(window)) + " '" +
                              folder + "/dialog_" + title + ".png'";
  if (std::system(command.c_str()) != 0) Log("shot failed|" + title);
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
    if (entry && entry->command && !entry->by_label &&
        std::string(entry->command).rfind("Show", 0) == 0 && item.active())
      items.emplace_back(&item, full);
  }
  return items;
}

void CheckEveryDialog(void*) {
  static AnsweringDialogs answering;
  platform::InstallDialogService(&answering);
  for (const auto& [item, path] : ShowItems()) {
    const std::set<Fl_Window*> before = ShownWindows();
    MenuBar->picked(item);
    Pump(0.5);
    for (Fl_Window* w : ShownWindows()) {
      if (before.count(w) || w->parent()) continue;
      const std::string title = Title(w);
      Log("window|" + title + "|" + path);
      MeasureWindow(w, title);
      SaveShot(w, title);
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
