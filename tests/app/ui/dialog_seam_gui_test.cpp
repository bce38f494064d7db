// The FLTK implementation of the dialog seam in real windows under Xvfb:
// - the file choosers (the toolkit's own and GTK's, where the toolkit finds
//   GTK) with the program's own file-type lists: each entry shows its pattern
//   once and lists the files of that pattern;
// - message, question and prompt boxes with a long text: inside the screen's
//   work area, the text wrapped, the buttons inside the box and answering a
//   click.
#include "app/ui/fltk_dialogs.h"
#include "meshio/export_dispatch.h"
#include "meshio/import_dispatch.h"
#include "model/model_lifecycle.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers define names such as None.
#include "gui_harness.h"

namespace {

// The text's lines ('\n' between them).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The filter's entries as (name, pattern).
std::vector<std::pair<std::string, std::string>> Entries(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& line : Lines(filter)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return entries;
}

// A file name the pattern matches: "sample" for the '*', the first of each
// "{a,b}" list.
std::string SampleName(const std::string& pattern) {
  std::string name;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      name += "sample";
    } else if (pattern[i] == '{') {
      const std::size_t end = pattern.find_first_of(",}", i);
      name += pattern.substr(i + 1, end - i - 1);
      i = pattern.find('}', i);
    } else {
      name += pattern[i];
    }
  }
  return name;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// What a chooser showed for one entry: its name and whether it listed the
// entry's sample file.
struct Shown {
  std::string name;
  bool lists_sample = false;
};

// Where the probes below write, and the sample file of each entry.
std::vector<Shown>* shown = nullptr;
std::vector<std::string> samples;

void Collect(Fl_Group* g, std::vector<Fl_Widget*>& out) {
  for (int i = 0; i < g->children(); ++i) {
    out.push_back(g->child(i));
    if (Fl_Group* inner = g->child(i)->as_group()) Collect(inner, out);
  }
}

// The toolkit's own chooser: each entry of its "Show:" choice picked, and
// the file list read.
void ProbeOwnChooser(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    std::vector<Fl_Widget*> widgets;
    Collect(w, widgets);
    Fl_Choice* show = nullptr;
    Fl_Browser* files = nullptr;
    for (Fl_Widget* c : widgets) {
      if (auto* choice = dynamic_cast<Fl_Choice*>(c)) show = choice;
      if (auto* browser = dynamic_cast<Fl_Browser*>(c)) files = browser;
    }
    if (!show || !files) continue;
    for (int k = 0; k < show->size() - 1 && k < int(samples.size()); ++k) {
      if (!show->text(k)) continue;
      show->value(k);
      show->do_callback();
      Shown s{show->text(k)};
      for (int line = 1; line <= files->size(); ++line)
        s.lists_sample |= files->text(line) && samples[size_t(k)] == files->text(line);
      shown->push_back(s);
    }
    w->hide();
    return;
  }
  Fl::repeat_timeout(0.2, ProbeOwnChooser);
}

// GTK's chooser, through the library the toolkit loaded: each filter's
// name, and whether it passes its sample file.
template <class F>
F Gtk(const char* name) {
  void* gtk = dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (!gtk) gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return gtk ? reinterpret_cast<F>(dlsym(gtk, name)) : nullptr;
}
struct GSList {
  void* data;
  GSList* next;
};
struct GtkFileFilterInfo {
  int contains;  // GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME
  const char* filename;
  const char* uri;
  const char* display_name;
  const char* mime_type;
};
std::string folder;

// Cancels the chooser until it is gone. The toolkit hooks its answer
// handler only once the chooser is on the screen: an answer given while it
// is being mapped is lost, and the chooser would wait for ever.
int CancelGtkChooser(void* chooser) {
  auto visible = Gtk<int (*)(void*)>("gtk_widget_get_visible");
  auto respond = Gtk<void (*)(void*, int)>("gtk_dialog_response");
  auto unref = Gtk<void (*)(void*)>("g_object_unref");
  if (!visible(chooser)) {
    unref(chooser);
    return 0;
  }
  respond(chooser, -6);  // GTK_RESPONSE_CANCEL
  return 1;  // again, until the toolkit has taken the answer
}

int ProbeGtkChooser(void*) {
  auto toplevels = Gtk<GSList* (*)()>("gtk_window_list_toplevels");
  auto is_a = Gtk<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
  auto chooser_type = Gtk<unsigned long (*)()>("gtk_file_chooser_get_type");
  auto filters = Gtk<GSList* (*)(void*)>("gtk_file_chooser_list_filters");
  auto name = Gtk<const char* (*)(void*)>("gtk_file_filter_get_name");
  auto passes = Gtk<int (*)(void*, const GtkFileFilterInfo*)>("gtk_file_filter_filter");
  auto visible = Gtk<int (*)(void*)>("gtk_widget_get_visible");
  auto ref = Gtk<void* (*)(void*)>("g_object_ref");
  auto add = Gtk<unsigned (*)(unsigned, int (*)(void*), void*)>("g_timeout_add");
  if (!toplevels || !is_a || !chooser_type || !filters || !name || !passes || !visible || !ref ||
      !add)
    return 1;
  for (GSList* w = toplevels(); w; w = w->next) {
    // A chooser closed before may linger, hidden, until GTK frees it.
    if (!is_a(w->data, chooser_type()) || !visible(w->data)) continue;
    int k = 0;
    for (GSList* f = filters(w->data); f && k < int(samples.size()); f = f->next, ++k) {
      Shown s{name(f->data)};
      const std::string& sample = samples[size_t(k)];
      const std::string path = folder + "/" + sample;
      const GtkFileFilterInfo info{1 | 4, path.c_str(), nullptr, sample.c_str(), nullptr};
      s.lists_sample = passes(f->data, &info) != 0;
      shown->push_back(s);
    }
    add(200, CancelGtkChooser, ref(w->data));
    return 0;
  }
  return 1;  // again
}

class DialogSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sorvane-seam-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override {
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
  }
};

// The chooser for the filter, with one sample file per entry in the
// folder, probed as it shows.
std::vector<Shown> Show(const std::string& filter, bool gtk) {
  samples.clear();
  for (const auto& entry : Entries(filter)) {
    samples.push_back(SampleName(entry.second));
    EXPECT_EQ(fl_filename_match(samples.back().c_str(), entry.second.c_str()), 1)
        << samples.back() << " / " << entry.second;
    std::fclose(std::fopen((folder + "/" + samples.back()).c_str(), "w"));
  }
  std::vector<Shown> result;
  shown = &result;
  Fl::option(Fl::OPTION_FNFC_USES_GTK, gtk);
  using GTimeoutAdd = unsigned (*)(unsigned, int (*)(void*), void*);
  if (gtk) {
    // The toolkit loads GTK at its first chooser: loaded first here, so
    // that the probe runs in GTK's loop.
    dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_GLOBAL);
    auto add = reinterpret_cast<GTimeoutAdd>(dlsym(RTLD_DEFAULT, "g_timeout_add"));
    if (add) add(500, ProbeGtkChooser, nullptr);
  } else {
    Fl::add_timeout(0.5, ProbeOwnChooser);
  }
  platform::FileRequest request;
  request.kind = platform::FileDialogKind::OpenFile;
  request.title = "Seam";
  request.filter = filter;
  request.directory = folder;
  FltkDialogService service;
  service.ChooseFiles(request);
  shown = nullptr;
  return result;
}
// Each entry named with its pattern once, listing its own sample file.
void ExpectEntriesShowTheirPatternOnce(const std::string& filter, bool gtk) {
  const auto entries = Entries(filter);
  const std::vector<Shown> result = Show(filter, gtk);
  ASSERT_EQ(result.size(), entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(entries[k].first);
    const std::string& name = result[k].name;
    EXPECT_EQ(Count(name, "(" + entries[k].second + ")"), 1) << name;
    EXPECT_EQ(Count(name, "("), 1) << name;
    EXPECT_EQ(name.back(), ')') << name;
    EXPECT_TRUE(result[k].lists_sample) << name << " does not list " << samples[k];
  }
}

// The single-file lists name their patterns ("Stanford Polygon Format
// (*.ply)"), the import list's names hold parentheses of their own
// ("Stereolithography (ascii and binary)").
void ExpectTheProgramsListsShowTheirPatternsOnce(bool gtk) {
  RegisterBuiltInImportReaders();
  const std::string lists[] = {ExportFilter(), ImportChooserFilter(),
                               ImportWithoutBarycenterFilter(),
                               "bmp (*.bmp)\t*.bmp\npng (*.png)\t*.png\nAll files\t*"};
  for (const std::string& list : lists) {
    SCOPED_TRACE(list.substr(0, 40));
    ExpectEntriesShowTheirPatternOnce(list, gtk);
    ASSERT_EQ(std::system(("rm -f '" + folder + "'/*").c_str()), 0);
  }
}

TEST_F(DialogSeam, OwnChooserEntriesShowTheirPatternOnceAndListItsFiles) {
  ExpectTheProgramsListsShowTheirPatternsOnce(false);
}

// The toolkit picks its chooser once per process, at its first: GTK's in a
// start of this program of its own.
TEST_F(DialogSeam, GtkChooserEntriesShowTheirPatternOnceAndListItsFiles) {
  if (std::getenv("SEAM_GTK_CHILD")) {
    ExpectTheProgramsListsShowTheirPatternsOnce(true);
    return;
  }
  if (std::system("ldconfig -p | grep -q 'libgtk-x11-2.0\\.so'") != 0)
    GTEST_SKIP() << "no GTK library here";
  // A chooser nobody closes fails here, not at the test's time limit.
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  EXPECT_EQ(std::system(("SEAM_GTK_CHILD=1 timeout 120 " + self +
                         " --gtest_filter=DialogSeam.GtkChooserEntriesShowTheirPatternOnceAndListItsFiles")
                            .c_str()),
            0);
}

// The modal box titled so, once it is up, with its message and buttons.
struct Box {
  Fl_Window* window = nullptr;
  Fl_Box* message = nullptr;
  std::vector<Fl_Button*> buttons;
};
std::optional<Box> FindBox(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->label() || title != w->label() || !w->visible()) continue;
    Box box;
    box.window = w;
    for (int i = 0; i < w->children(); ++i) {
      Fl_Widget* c = w->child(i);
      if (!c->visible()) continue;
      if (auto* b = dynamic_cast<Fl_Button*>(c)) box.buttons.push_back(b);
      else if (auto* m = dynamic_cast<Fl_Box*>(c); m && m->label() && std::string(m->label()).size() > 20)
        box.message = m;
    }
    return box;
  }
  return std::nullopt;
}

// Clicks the button with the pointer once the box's loop takes events
// again (from a timeout of that loop the click would not reach it).
void ClickLater(const Fl_Widget* button) {
  int x = 0, y = 0;
  gui_harness::ScreenCentre(button, x, y);
  const std::string command =
      "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1 &";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Checks the box titled `title` once it shows, then clicks its button
// labelled `press` (with the pointer, as a user does).
struct BoxCheck {
  std::string title, press;
  bool checked = false;
  int sightings = 0;  // the box is checked once it has been up for a while
};
// The box, once it has been mapped and placed (seen twice 0.3 s apart).
std::optional<Box> SettledBox(BoxCheck* check, void (*again)(void*)) {
  std::optional<Box> box = FindBox(check->title);
  if (!box || ++check->sightings < 2) {
    Fl::repeat_timeout(0.3, again, check);
    return std::nullopt;
  }
  return box;
}
void CheckBox(void* data) {
  auto* check = static_cast<BoxCheck*>(data);
  const std::optional<Box> box = SettledBox(check, CheckBox);
  if (!box) return;
  check->checked = true;
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  Fl_Window* w = box->window;
  EXPECT_GE(w->x(), sx) << check->title;
  EXPECT_LE(w->x() + w->w(), sx + sw) << check->title << ": " << w->w() << " wide at x " << w->x();
  EXPECT_GE(w->y(), sy) << check->title;
  EXPECT_LE(w->y() + w->h(), sy + sh) << check->title;
  // The text in lines within its box, more than one.
  ASSERT_NE(box->message, nullptr) << check->title;
  const std::string text = box->message->label();
  EXPECT_NE(text.find('\n'), std::string::npos) << check->title << ": not wrapped";
  fl_font(box->message->labelfont(), box->message->labelsize());
  for (const std::string& line : Lines(text))
    EXPECT_LE(fl_width(line.c_str()), box->message->w()) << check->title << ": " << line;
  Fl_Button* pressed = nullptr;
  for (Fl_Button* b : box->buttons) {
    EXPECT_GE(b->x(), 0) << b->label();
    EXPECT_LE(b->x() + b->w(), w->w()) << b->label();
    EXPECT_LE(b->y() + b->h(), w->h()) << b->label();
    if (b->label() && check->press == b->label()) pressed = b;
  }
  int x = 0, y = 0;
  if (pressed) gui_harness::ScreenCentre(pressed, x, y);
  if (!pressed || x < sx || x >= sx + sw || y < sy || y >= sy + sh) {
    ADD_FAILURE() << "no " << check->press << " button on the screen";
    w->hide();  // the box's loop ends
    return;
  }
  ClickLater(pressed);
}

const char* const kShortText = "The data has been restored to its first state.";

void CheckShortBox(void* data) {
  auto* check = static_cast<BoxCheck*>(data);
  const std::optional<Box> box = SettledBox(check, CheckShortBox);
  if (!box) return;
  check->checked = true;
  ASSERT_NE(box->message, nullptr);
  EXPECT_STREQ(box->message->label(), kShortText);
  for (Fl_Button* b : box->buttons)
    if (b->label() && check->press == b->label()) ClickLater(b);
}

TEST_F(DialogSeam, BoxesWithALongTextStayInsideTheScreenAndAnswerAClick) {
  // The message that was 1,528 pixels wide, and a path without a space to
  // break at.
  const std::string path = "/home/user/" + std::string(300, 'x') + "/scan.ply";
  const std::string texts[] = {kNoBackupText, platform::WriteFailureText(path)};
  FltkDialogService service;
  // The pointer at the screen's right edge, where a box opens.
  gui_harness::Xdo("mousemove 1270 500");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 30));
    BoxCheck message{"Warning", "Close"};
    Fl::add_timeout(0.3, CheckBox, &message);
    service.Message(platform::BoxIcon::Warning, "Warning", text);
    EXPECT_TRUE(message.checked);

    BoxCheck question{"Question", "Yes"};
    Fl::add_timeout(0.3, CheckBox, &question);
    EXPECT_EQ(service.Ask(platform::BoxIcon::Question, "Question", text, false),
              platform::Answer::Yes);
    EXPECT_TRUE(question.checked);

    BoxCheck three{"Three", "No"};
    Fl::add_timeout(0.3, CheckBox, &three);
    EXPECT_EQ(service.Ask(platform::BoxIcon::Question, "Three", text, true), platform::Answer::No);
    EXPECT_TRUE(three.checked);

    BoxCheck prompt{"Prompt", "OK"};
    Fl::add_timeout(0.3, CheckBox, &prompt);
    EXPECT_EQ(service.Prompt("Prompt", text, "128.0"), std::optional<std::string>("128.0"));
    EXPECT_TRUE(prompt.checked);
  }
  // A short text stays as it is, on one line.
  BoxCheck one{"Short", "Close"};
  Fl::add_timeout(0.3, CheckShortBox, &one);
  service.Message(platform::BoxIcon::Information, "Short", kShortText);
  EXPECT_TRUE(one.checked);
}

}  // namespace
