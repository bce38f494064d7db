#include "app/ui/file_chooser_fit.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>

namespace {

constexpr double kCheckSeconds = 0.05;
// Room left around a fitted chooser for a window manager's frame.
constexpr int kFrameRoom = 40;

// The work area of the screen around the point (x, y).
void WorkAreaAt(int x, int y, int& wx, int& wy, int& ww, int& wh) {
  Fl::screen_work_area(wx, wy, ww, wh, x, y);
}

// The place and size inside the work area: as wide and high as it was,
// at most the work area less the frame room, moved in where it stuck out.
void Fit(int& x, int& y, int& w, int& h) {
  int wx, wy, ww, wh;
  WorkAreaAt(x + w / 2, y + h / 2, wx, wy, ww, wh);
  w = std::min(w, ww - kFrameRoom);
  h = std::min(h, wh - kFrameRoom);
  x = std::clamp(x, wx, wx + ww - kFrameRoom - w);
  y = std::clamp(y, wy, wy + wh - kFrameRoom - h);
}

// --- GTK's chooser, reached through the library the toolkit loaded ---

struct GList {
  void* data;
  GList* next;
  GList* prev;
};
using GType = unsigned long;

struct Gtk {
  GList* (*list_toplevels)() = nullptr;
  void (*list_free)(GList*) = nullptr;
  int (*is_a)(void*, GType) = nullptr;
  GType (*file_chooser_type)() = nullptr;
  GType (*container_type)() = nullptr;
  GType (*combo_box_type)() = nullptr;
  GType (*text_renderer_type)() = nullptr;
  void (*forall)(void*, void (*)(void*, void*), void*) = nullptr;
  GList* (*cells)(void*) = nullptr;
  void (*object_set)(void*, const char*, ...) = nullptr;
  void (*queue_resize)(void*) = nullptr;
  void (*get_allocation)(void*, int*) = nullptr;  // x, y, width, height
  void (*set_size_request)(void*, int, int) = nullptr;
  void (*get_size)(void*, int*, int*) = nullptr;
  void (*get_position)(void*, int*, int*) = nullptr;
  void (*resize)(void*, int, int) = nullptr;
  void (*move)(void*, int, int) = nullptr;
  unsigned (*timeout_add)(unsigned, int (*)(void*), void*) = nullptr;
  int (*source_remove)(unsigned) = nullptr;

  // Null until the toolkit has loaded GTK (at its first GTK chooser).
  static const Gtk* Loaded() {
    static Gtk gtk;
    static bool found = false;
    if (found) return &gtk;
    auto get = [](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(RTLD_DEFAULT, name));
      return f != nullptr;
    };
    found = get(gtk.list_toplevels, "gtk_window_list_toplevels") &&
            get(gtk.list_free, "g_list_free") && get(gtk.is_a, "g_type_check_instance_is_a") &&
            get(gtk.file_chooser_type, "gtk_file_chooser_get_type") &&
            get(gtk.container_type, "gtk_container_get_type") &&
            get(gtk.combo_box_type, "gtk_combo_box_get_type") &&
            get(gtk.text_renderer_type, "gtk_cell_renderer_text_get_type") &&
            get(gtk.forall, "gtk_container_forall") &&
            get(gtk.cells, "gtk_cell_layout_get_cells") && get(gtk.object_set, "g_object_set") &&
            get(gtk.queue_resize, "gtk_widget_queue_resize") &&
            get(gtk.get_allocation, "gtk_widget_get_allocation") &&
            get(gtk.set_size_request, "gtk_widget_set_size_request") &&
            get(gtk.get_size, "gtk_window_get_size") &&
            get(gtk.get_position, "gtk_window_get_position") &&
            get(gtk.resize, "gtk_window_resize") && get(gtk.move, "gtk_window_move") &&
            get(gtk.timeout_add, "g_timeout_add") && get(gtk.source_remove, "g_source_remove");
    return found ? &gtk : nullptr;
  }
};

constexpr int kPangoEllipsizeEnd = 3;

struct ComboWalk {
  const Gtk* gtk;
  int widest;  // the width a combo box may have at most
};

// Every combo box under the widget wider than the walk allows shows its
// texts ellipsized at that width (GTK 2 keeps the width of its longest
// entry until its size is set; GTK 3 then asks for a few letters).
void NarrowCombos(void* widget, void* data) {
  const ComboWalk& walk = *static_cast<const ComboWalk*>(data);
  const Gtk& gtk = *walk.gtk;
  if (gtk.is_a(widget, gtk.combo_box_type())) {
    int allocation[4] = {0, 0, 0, 0};
    gtk.get_allocation(widget, allocation);
    if (allocation[2] > walk.widest) {
      GList* cells = gtk.cells(widget);
      for (GList* c = cells; c; c = c->next)
        if (gtk.is_a(c->data, gtk.text_renderer_type()))
          gtk.object_set(c->data, "ellipsize", kPangoEllipsizeEnd, nullptr);
      gtk.list_free(cells);
      gtk.set_size_request(widget, walk.widest, -1);
      gtk.queue_resize(widget);
    }
  }
  if (gtk.is_a(widget, gtk.container_type())) gtk.forall(widget, NarrowCombos, data);
}

void FitGtkChoosers() {
  const Gtk* gtk = Gtk::Loaded();
  if (!gtk) return;
  GList* windows = gtk->list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    void* window = l->data;
    if (!gtk->is_a(window, gtk->file_chooser_type())) continue;
    int x = 0, y = 0, w = 0, h = 0;
    gtk->get_position(window, &x, &y);
    gtk->get_size(window, &w, &h);
    int wx, wy, ww, wh;
    WorkAreaAt(x + w / 2, y + h / 2, wx, wy, ww, wh);
    ComboWalk walk{gtk, ww / 3};
    NarrowCombos(window, &walk);
    int fx = x, fy = y, fw = w, fh = h;
    Fit(fx, fy, fw, fh);
    if (fw != w || fh != h) gtk->resize(window, fw, fh);
    if (fx != x || fy != y) gtk->move(window, fx, fy);
  }
  gtk->list_free(windows);
}

// --- the toolkit's own chooser ---

// The chooser a window belongs to (its window carries it as user data), or
// null for other windows.
Fl_File_Input* NameField(Fl_Group* group);

Fl_File_Chooser* OwnChooserOf(Fl_Window* window) {
  if (!NameField(window) || !window->user_data()) return nullptr;
  auto* chooser = static_cast<Fl_File_Chooser*>(window->user_data());
  return chooser->label() == window->label() ? chooser : nullptr;
}

Fl_File_Input* NameField(Fl_Group* group) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* child = group->child(i);
    if (auto* name = dynamic_cast<Fl_File_Input*>(child)) return name;
    if (Fl_Group* inner = child->as_group())
      if (Fl_File_Input* name = NameField(inner)) return name;
  }
  return nullptr;
}

// The name field's own callback, kept for the Enter key.
struct NameFieldCallback {
  Fl_Callback* callback = nullptr;
  void* data = nullptr;
};

NameFieldCallback& KeptCallback() {
  static NameFieldCallback kept;
  return kept;
}

// Enter in the name field: a relative path is taken in the folder the
// chooser shows; the chooser's own handling then opens the file or folder.
void TypedPathCallback(Fl_Widget* widget, void*) {
  auto* name = static_cast<Fl_File_Input*>(widget);
  Fl_Window* window = widget->window();
  Fl_File_Chooser* chooser = window ? OwnChooserOf(window) : nullptr;
  const char* typed = name->value();
  if (chooser && typed && typed[0] && typed[0] != '/' && typed[0] != '~' && typed[0] != '$') {
    std::string folder = chooser->directory() ? chooser->directory() : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
    name->value((folder + typed).c_str());
  }
  if (KeptCallback().callback) KeptCallback().callback(widget, KeptCallback().data);
}

void FitOwnChoosers() {
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    if (!OwnChooserOf(window)) continue;
    int x = window->x(), y = window->y(), w = window->w(), h = window->h();
    Fit(x, y, w, h);
    if (x != window->x() || y != window->y() || w != window->w() || h != window->h())
      window->resize(x, y, w, h);
    Fl_File_Input* name = NameField(window);
    if (name && name->callback() != TypedPathCallback) {
      KeptCallback() = {name->callback(), name->user_data()};
      name->callback(TypedPathCallback);
      name->when(FL_WHEN_ENTER_KEY_ALWAYS);
    }
  }
}

void Check(void*) {
  FitOwnChoosers();
  Fl::repeat_timeout(kCheckSeconds, Check);
}

// GTK's chooser runs GTK's event loop, not the toolkit's: its check is a
// GLib timeout.
int CheckGtk(void*) {
  FitGtkChoosers();
  return 1;  // again
}

unsigned gtk_check = 0;

}  // namespace

FileChooserFit::FileChooserFit() {
  Fl::add_timeout(0.0, Check);
  // The toolkit loads GTK as the chooser is made, before this.
  if (const Gtk* gtk = Gtk::Loaded())
    gtk_check = gtk->timeout_add(static_cast<unsigned>(kCheckSeconds * 1000), CheckGtk, nullptr);
}

FileChooserFit::~FileChooserFit() {
  Fl::remove_timeout(Check);
  if (gtk_check) Gtk::Loaded()->source_remove(gtk_check);
  gtk_check = 0;
}
