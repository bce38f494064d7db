/*
 * Builds and shows the program's help windows (About, keyboard shortcuts, mouse controls, system
 * information and documentation), opens web pages and data folders, and registers all of these as
 * named commands. Each window has a global pointer that is null while the window is closed. A Show
 * function brings an open window forward or builds a new one and centres it on the work area. The
 * OK button and the title-bar close both run the same close callback, which frees any PNG picture,
 * deletes the window later and nulls the pointer. The updater's "win_sparkle_init" command also
 * sets up the updater to pass its work back to the GUI thread.
 */
#include "app/ui/help_windows.h"

// Before the toolkit's headers, whose X11 names clash with it.
#include "model/model_lifecycle.h"

#include <GL/glew.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/filename.H>

#include <cmath>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/ui/shell_state.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "platform/folders.h"
#include "platform/run_program.h"
#include "platform/system_info.h"
#include "platform/updater.h"

// Each pointer is null while its window is closed; the close helpers reset it, and the Show
// functions test it to decide whether to build a new window.
Fl_Double_Window* AboutWindow = nullptr;
Fl_Double_Window* KeyboardShortcutsWindow = nullptr;
Fl_Double_Window* MouseControlsWindow = nullptr;
Fl_Double_Window* SystemInformationWindow = nullptr;
Fl_Double_Window* DocumentationWindow = nullptr;

// The web pages opened by the menu commands further down.
const char* const kOnlineDocumentationUrl = "https://sorvane-scanner.example/documentation";
const char* const kHomePageUrl = "https://sorvane-scanner.example/";
const char* const kVideoTutorialsUrl = "https://sorvane-scanner.example/tutorials";
const char* const kHelpForumUrl = "https://sorvane-scanner.example/forum";

namespace {

// The one background colour shared by the About and System Information windows and their widgets.
const Fl_Color kLightGrey = fl_rgb_color(240, 240, 240);

// The About pictures, drawn once: a sphere lit by a fringe pattern (what the
// scanner sees) and a banner in the same colours.
const Fl_RGB_Image* AboutLogoImage() {
  // The pixel buffer is static because an Fl_RGB_Image made from an array points at that array
  // instead of copying it; the buffer must outlive the image.
  static std::vector<unsigned char> pixels;
  static Fl_RGB_Image* image = nullptr;
  if (image) return image;
  // The picture is a 256 by 256 RGBA image that is transparent outside the sphere.
  const int n = 256;
  pixels.assign(n * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Maps pixel centres to a unit disc of radius 120 pixels around the middle: x 7.5 gives u
      // -1, x 127.5 gives u 0, x 247.5 gives u 1. Pixels outside the disc stay at alpha 0.
      const float u = (x - 127.5f) / 120.0f, v = (y - 127.5f) / 120.0f;
      const float r2 = u * u + v * v;
      unsigned char* p = &pixels[(y * n + x) * 4];
      if (r2 > 1.0f) continue;  // transparent around the sphere
      // z is the height of the unit sphere above this pixel, 1 in the middle and 0 at the rim.
      const float z = std::sqrt(1.0f - r2);
      // Diffuse light from the direction (-0.4, -0.5, 0.77), toward the upper left and the viewer,
      // with a floor of 0.25. At the centre (u = v = 0, z = 1) it is 0.25 + 0.75 × 0.77 ≈ 0.83.
      const float light = 0.25f + 0.75f * std::fmax(0.0f, 0.4f * -u + 0.5f * -v + 0.77f * z);
      // A cosine stripe pattern from 0 to 1 across u, shifted by 0.35·z so the stripes bend over
      // the sphere's bulge.
      const float fringe = 0.5f + 0.5f * std::cos(18.0f * (u + 0.35f * z));
      // Blue is always the strongest channel. At full light on a bright stripe the pixel is (153,
      // 204, 255); in a dark stripe it is (63, 114, 165).
      p[0] = static_cast<unsigned char>(255 * light * (0.25f + 0.35f * fringe));
      p[1] = static_cast<unsigned char>(255 * light * (0.45f + 0.35f * fringe));
      p[2] = static_cast<unsigned char>(255 * light * (0.65f + 0.35f * fringe));
      p[3] = 255;
    }
  // Depth 4 means RGBA, so the transparent corners show the window behind them.
  image = new Fl_RGB_Image(pixels.data(), n, n, 4);
  return image;
}

const Fl_RGB_Image* AboutBannerImage() {
  // Built once and kept static, like the logo, since the image only points at these pixels.
  static std::vector<unsigned char> pixels;
  static Fl_RGB_Image* image = nullptr;
  if (image) return image;
  const int w = 242, h = 100;
  pixels.assign(w * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Vertical stripes about 18 pixels apart (2π / 0.35).
      const float fringe = 0.5f + 0.5f * std::cos(x * 0.35f);
      // Contrast fades from 1 on the top row to about 0.5 on the bottom row (y 99 gives 0.505).
      const float fade = 1.0f - static_cast<float>(y) / h * 0.5f;
      unsigned char* p = &pixels[(y * w + x) * 4];
      // The channels run from a dark base of (30, 60, 120) up to (90, 150, 240) on a bright stripe
      // at the top row.
      p[0] = static_cast<unsigned char>(30 + 60 * fringe * fade);
      p[1] = static_cast<unsigned char>(60 + 90 * fringe * fade);
      p[2] = static_cast<unsigned char>(120 + 120 * fringe * fade);
      p[3] = 255;
    }
  image = new Fl_RGB_Image(pixels.data(), w, h, 4);
  return image;
}

// HTML for an Fl_Help_View, which knows only a small set of tags.
const char* const kIntroText =
    "<h3>Intro</h3>"
    "<p>Sorvane Scanner Pro turns one camera and one video projector into a structured-light "
    "3D scanner. It projects phase-shifted sinusoidal fringe patterns, takes the deformed "
    "patterns from the camera or from image files, wraps and unwraps the phase and converts it "
    "into point clouds and meshes, live in the 3D view.</p>"
    "<p>Around the scanner it is a viewer and editor for meshes and point clouds: it imports "
    "some sixty 3D file formats and exports twenty-nine; it smooths, cleans, decimates, "
    "subdivides, triangulates, registers and merges; it colours, measures and transforms "
    "models; it opens 2D images as textured grids and filters them; and it simulates CNC "
    "turning and milling on a model.</p>";

// The build date is pasted in from __DATE__ at compile time.
const char* const kVersionText =
    "<center><p><b>Sorvane Scanner Pro</b></p><p>Version 2.3.1</p><p>Built " __DATE__
    "</p></center>";

// The links go through the panel's link callback in MakeTextPanel, which hands http addresses to
// the browser.
const char* const kContactText =
    "<p><b>Contact</b></p>"
    "<p>Website: <a href=\"https://sorvane-scanner.example/\">sorvane-scanner.example</a><br>"
    "Forum: <a href=\"https://sorvane-scanner.example/forum\">sorvane-scanner.example/forum</a>"
    "<br>Support: support@sorvane-scanner.example</p>";

// Shows the window centred on the work area by the given half sizes.
void ShowCentred(Fl_Double_Window* window, int half_width, int half_height) {
  // Without a point, Fl::screen_work_area uses the screen the mouse pointer is on. For example, on
  // a 1920×1040 work area at (0, 0), an About window with half sizes 379 and 300 goes to (581,
  // 220).
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_work_area(x, y, w, h);
  window->position(x + w / 2 - half_width, y + h / 2 - half_height);
  // A non-modal window stays above the program's other windows but does not block input to them.
  window->set_non_modal();
  window->show();
}

// A null pointer is a no-op, so closing twice is harmless. Fl::delete_widget defers the delete
// until the toolkit returns to its event loop. That is needed because this runs from a callback of
// a widget inside the window.
void CloseWindow(Fl_Double_Window*& window) {
  if (!window) return;
  window->hide();
  Fl::delete_widget(window);
  window = nullptr;
}

// A return button also fires on the Enter key. The caller's callback closes the window, so Enter
// acts as OK.
Fl_Return_Button* MakeOkButton(int x, int y, int w, int h, int label_size, const char* label,
                               Fl_Callback* callback) {
  auto* ok = new Fl_Return_Button(x, y, w, h, label);
  ok->box(FL_THIN_UP_BOX);
  ok->color(kLightGrey);
  ok->labelsize(label_size);
  ok->callback(callback);
  return ok;
}

// The panel copies the HTML it is given; the constant texts are passed here.
Fl_Help_View* MakeTextPanel(int x, int y, int w, int h, const char* html) {
  auto* panel = new Fl_Help_View(x, y, w, h);
  panel->box(FL_FLAT_BOX);
  panel->color(kLightGrey);
  panel->textcolor(FL_BLACK);
  panel->textfont(FL_HELVETICA);
  panel->textsize(14);
  panel->value(html);
  // The contact links open in the browser; the panel itself reads only files.
  panel->link([](Fl_Widget*, const char* uri) -> const char* {
    if (uri && std::strncmp(uri, "http", 4) == 0) fl_open_uri(uri, nullptr, 0);
    return nullptr;
  });
  return panel;
}

// A box showing a PNG file; empty when the file is missing or unreadable.
Fl_Box* MakePictureBox(int x, int y, int w, int h, Fl_Boxtype box, const std::string& path) {
  // The box is added to the group currently open, here the window being built.
  auto* b = new Fl_Box(x, y, w, h);
  b->box(box);
  b->color(FL_BACKGROUND2_COLOR);
  // A PNG that fails to read is deleted at once, and the box is left empty with no image.
  auto* png = new Fl_PNG_Image(path.c_str());
  if (png->w() > 0 && png->h() > 0 && png->fail() == 0)
    b->image(png);
  else
    delete png;
  return b;
}

// A box does not own its image: the PNG read for the window is deleted with
// the window.
void ReleasePicture(Fl_Double_Window* window) {
  // Only the window's direct children are searched, and the picture boxes are made there. The
  // About window's logo and banner are RGB images, not PNGs, so the cast skips them and their
  // static images survive closing.
  for (int i = 0; window && i < window->children(); ++i)
    if (auto* box = dynamic_cast<Fl_Box*>(window->child(i)))
      if (auto* png = dynamic_cast<Fl_PNG_Image*>(box->image())) {
        // The image is detached before the delete, so the box never points at freed memory while
        // the window is waiting to be deleted.
        box->image(nullptr);
        delete png;
      }
}

// The group is left open, so the fields made after it become its children. Each builder must call
// Fl_Group::current()->end() before starting the next group. The fixed x 10 and width 580 fit the
// 600-wide System Information window.
Fl_Group* MakeGroup(int y, int h, const char* title) {
  auto* g = new Fl_Group(10, y, 580, h, title);
  g->box(FL_DOWN_BOX);
  g->color(kLightGrey);
  g->labeltype(FL_ENGRAVED_LABEL);
  g->labelfont(FL_HELVETICA_BOLD_ITALIC);
  g->labelsize(11);
  g->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  return g;
}

// The label is drawn to the left of the field, so the field's x leaves room for it. Fields are 20
// pixels high.
void MakeField(int x, int y, int w, const char* label, const std::string& value) {
  auto* f = new Fl_Output(x, y, w, 20, label);
  f->box(FL_FLAT_BOX);
  f->color(kLightGrey);
  f->textsize(11);
  f->labelsize(11);
  f->value(value.c_str());
}

// glGetString gives null when the name is unknown or no context is current; that shows as an empty
// field.
std::string GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// On an unknown enum, glGetIntegerv leaves `value` as it was, so an unsupported limit shows as
// "0".
std::string GlInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return std::to_string(value);
}

}  // namespace

// The picture is released before CloseWindow nulls the only pointer to the window.
void CloseAboutCallback(Fl_Widget*, void*) {
  ReleasePicture(AboutWindow);
  CloseWindow(AboutWindow);
}
void CloseKeyboardShortcutsCallback(Fl_Widget*, void*) {
  ReleasePicture(KeyboardShortcutsWindow);
  CloseWindow(KeyboardShortcutsWindow);
}
void CloseMouseControlsCallback(Fl_Widget*, void*) {
  ReleasePicture(MouseControlsWindow);
  CloseWindow(MouseControlsWindow);
}
// These two windows hold no PNG pictures, so closing them only deletes the window.
void CloseSystemInformationCallback(Fl_Widget*, void*) { CloseWindow(SystemInformationWindow); }
void CloseDocumentationCallback(Fl_Widget*, void*) { CloseWindow(DocumentationWindow); }

// Made at 759×600; ShowAboutDialog centres it with half sizes 379 and 300.
Fl_Double_Window* BuildAboutWindow() {
  auto* w = new Fl_Double_Window(759, 600, "About");
  w->color(kLightGrey);
  // Two sunken frames from the same top-left corner: the outer one around the whole content (580
  // high) and the inner one around the upper part (435 high).
  for (int h : {580, 435}) {
    auto* frame = new Fl_Box(10, 10, 740, h);
    frame->box(FL_THIN_DOWN_BOX);
    frame->color(kLightGrey);
  }
  auto* logo = new Fl_Box(20, 20, 256, 256);
  // Box::image takes a non-const pointer; the shared static image is only drawn, never changed or
  // deleted.
  logo->image(const_cast<Fl_RGB_Image*>(AboutLogoImage()));
  auto* banner = new Fl_Box(26, 470, 242, 100);
  banner->image(const_cast<Fl_RGB_Image*>(AboutBannerImage()));
  // Intro at the upper right, version under the logo, contact under the intro.
  MakeTextPanel(290, 20, 450, 415, kIntroText);
  MakeTextPanel(20, 285, 260, 150, kVersionText);
  MakeTextPanel(290, 450, 450, 135, kContactText);
  MakeOkButton(680, 570, 70, 20, 12, "OK", CloseAboutCallback);
  w->end();
  return w;
}

// Both picture windows read their PNG from the user data folder at every build; a missing file
// leaves a blank box.
Fl_Double_Window* BuildKeyboardShortcutsWindow() {
  auto* w = new Fl_Double_Window(820, 594, "Keyboard Shortcuts");
  w->box(FL_UP_BOX);
  w->color(FL_BACKGROUND2_COLOR);
  auto* frame = new Fl_Box(8, 8, 802, 536);
  frame->box(FL_DOWN_FRAME);
  frame->color(FL_BACKGROUND2_COLOR);
  // The picture box sits two pixels inside the frame drawn just before it.
  MakePictureBox(10, 10, 800, 534, FL_DOWN_BOX,
                 platform::UserDataFolder() + "Images/KeyboardShortcuts.png");
  MakeOkButton(710, 562, 100, 24, 12, "OK", CloseKeyboardShortcutsCallback);
  w->end();
  return w;
}

Fl_Double_Window* BuildMouseControlsWindow() {
  auto* w = new Fl_Double_Window(372, 342, "Mouse Controls");
  w->color(FL_BACKGROUND2_COLOR);
  auto* frame = new Fl_Box(8, 8, 354, 324);
  frame->box(FL_DOWN_FRAME);
  frame->color(FL_BACKGROUND2_COLOR);
  MakePictureBox(10, 10, 352, 261, FL_FLAT_BOX,
                 platform::UserDataFolder() + "Images/MouseControls.png");
  MakeOkButton(292, 310, 70, 22, 12, "OK", CloseMouseControlsCallback);
  w->end();
  return w;
}

// Memory figures are read once at build time, so the window shows a snapshot; reopening it reads
// them again.
Fl_Double_Window* BuildSystemInformationWindow() {
  platform::MemoryStatus memory;
  platform::GetMemoryStatus(memory);
  char load[16];
  // For example, a load of 42 gives "42%"; 16 bytes hold any int with its sign and the '%'.
  std::snprintf(load, sizeof load, "%d%%", memory.load_percent);

  // The OpenGL values come from the 3D view's context.
  std::string vendor, renderer, version, glsl;
  std::string samples, sample_buffers, texture_size, texture_units, anisotropy, vertex_units;
  // The GL values are read only while this view is a shown OpenGL window; otherwise every GPU and
  // extension field stays empty. make_current switches to its context so that the queries apply to
  // it.
  if (auto* view = dynamic_cast<Fl_Gl_Window*>(GlutView); view && view->shown()) {
    view->make_current();
    vendor = GlString(GL_VENDOR);
    renderer = GlString(GL_RENDERER);
    version = GlString(GL_VERSION);
    glsl = GlString(GL_SHADING_LANGUAGE_VERSION);
    samples = GlInteger(GL_SAMPLES);
    sample_buffers = GlInteger(GL_SAMPLE_BUFFERS);
    texture_size = GlInteger(GL_MAX_TEXTURE_SIZE);
    texture_units = GlInteger(GL_MAX_TEXTURE_UNITS);
    anisotropy = GlInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    vertex_units = GlInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    // Queries this context does not support raise GL error flags. They are all cleared here so
    // that the view's own later glGetError checks do not pick them up.
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  auto* w = new Fl_Double_Window(600, 490, "System Information");
  w->color(kLightGrey);
  auto* frame = new Fl_Box(5, 5, 590, 480);
  frame->box(FL_THIN_DOWN_BOX);
  frame->color(kLightGrey);

  // Each group is closed with end() after its last field, so the next group becomes a child of the
  // window and not of this group.
  MakeGroup(10, 75, "CPU");
  MakeField(115, 35, 470, "Processor:              ", platform::GetCpuBrand());
  MakeField(115, 60, 470, "Vendor:                  ", platform::GetCpuVendor());
  Fl_Group::current()->end();

  MakeGroup(90, 125, "System");
  // Fields in two columns, the left at x 115 and the right at x 435, each 150 wide.
  MakeField(115, 115, 150, "Memory in use:        ", load);
  MakeField(435, 115, 150, "Memory used by KvqS:       ",
            platform::FormatMegabytes(platform::GetProcessWorkingSetBytes()));
  MakeField(115, 140, 150, "Total memory:          ", platform::FormatMegabytes(memory.total_physical));
  MakeField(435, 140, 150, "Available memory:               ",
            platform::FormatMegabytes(memory.available_physical));
  MakeField(115, 165, 150, "Page file memory:    ", platform::FormatMegabytes(memory.total_page_file));
  MakeField(435, 165, 150, "Available page file memory:",
            platform::FormatMegabytes(memory.available_page_file));
  MakeField(115, 190, 150, "MAC Address:         ", platform::GetMacAddress());
  Fl_Group::current()->end();

  MakeGroup(220, 125, "GPU");
  MakeField(115, 245, 470, "Vendor:                   ", vendor);
  MakeField(115, 270, 470, "Renderer:                ", renderer);
  MakeField(115, 295, 470, "OpenGL version:     ", version);
  MakeField(115, 320, 470, "GLSL:                      ", glsl);
  Fl_Group::current()->end();

  // The extension fields sit further right than the others (x 240 and 535) to leave room for their
  // long labels.
  MakeGroup(350, 100, "Extensions:");
  MakeField(240, 375, 50, "GL_SAMPLES:                                                  ", samples);
  MakeField(535, 375, 50, "GL_SAMPLE_BUFFERS:                                       ", sample_buffers);
  // These four at x 246 and 546, not 240 and 535, the right ones 42 wide,
  // not 50: their labels, blanks included, would cross the group's left line
  // or run into the field left of them.
  MakeField(246, 400, 50, "GL_MAX_TEXTURE_SIZE:                                ", texture_size);
  MakeField(546, 400, 42, "GL_MAX_TEXTURE_UNITS:                                 ", texture_units);
  MakeField(246, 425, 50, "GL_MAX_TEXTURE_MAX_ANISOTROPY:       ", anisotropy);
  MakeField(546, 425, 42, "GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS:     ", vertex_units);
  Fl_Group::current()->end();

  // Made after the last group has ended, so the button belongs to the window directly.
  MakeOkButton(530, 455, 60, 25, 11, "OK", CloseSystemInformationCallback);
  w->end();
  return w;
}

void ShowAboutDialog() {
  // While the window exists, Quorvel::ActivateIfOpen is asked first; when it returns true, no
  // second window is built.
  if (Quorvel::ActivateIfOpen(AboutWindow)) return;
  AboutWindow = BuildAboutWindow();
  // The title-bar close runs the same callback as OK, so the pointer is reset and the picture
  // freed either way.
  AboutWindow->callback(CloseAboutCallback);
  ShowCentred(AboutWindow, 379, 300);
}

void ShowKeyboardShortcuts() {
  if (Quorvel::ActivateIfOpen(KeyboardShortcutsWindow)) return;
  KeyboardShortcutsWindow = BuildKeyboardShortcutsWindow();
  KeyboardShortcutsWindow->callback(CloseKeyboardShortcutsCallback);
  ShowCentred(KeyboardShortcutsWindow, 410, 297);
}

void ShowMouseControls() {
  if (Quorvel::ActivateIfOpen(MouseControlsWindow)) return;
  MouseControlsWindow = BuildMouseControlsWindow();
  MouseControlsWindow->callback(CloseMouseControlsCallback);
  ShowCentred(MouseControlsWindow, 186, 171);
}

void ShowSystemInformation() {
  if (Quorvel::ActivateIfOpen(SystemInformationWindow)) return;
  SystemInformationWindow = BuildSystemInformationWindow();
  SystemInformationWindow->callback(CloseSystemInformationCallback);
  // The whole window is the resizable area, so all groups and fields scale with it.
  SystemInformationWindow->resizable(SystemInformationWindow);
  ShowCentred(SystemInformationWindow, 300, 245);
}

void ShowDocumentation() {
  if (Quorvel::ActivateIfOpen(DocumentationWindow)) return;
  // Built inline, with no Build function of its own. The browser shows ReadMe.txt from the
  // application folder line by line.
  auto* w = new Fl_Double_Window(640, 640, "Documentation");
  w->color(kLightGrey);
  auto* browser = new Fl_Browser(15, 15, 610, 570);
  browser->color(kLightGrey);
  browser->has_scrollbar(Fl_Browser_::BOTH_ALWAYS);
  browser->textcolor(FL_BLACK);
  browser->textsize(13);
  browser->load((platform::ApplicationFolder() + "ReadMe.txt").c_str());
  auto* ok = MakeOkButton(265, 600, 130, 24, 12, "Ok", CloseDocumentationCallback);
  // This OK button gets a raised box instead of the thin one MakeOkButton gives.
  ok->box(FL_UP_BOX);
  w->end();
  w->resizable(w);
  w->callback(CloseDocumentationCallback);
  // The pointer is set before ShowCentred, so a later call finds the window open.
  DocumentationWindow = w;
  ShowCentred(DocumentationWindow, 320, 320);
}

// The folder is handed to xdg-open as a separate argument, not through a shell command line.
void OpenFolderInFileManager(const std::string& folder) {
  platform::LaunchProgram({"xdg-open", folder});
}

void OpenOnlineDocumentationCallback() { fl_open_uri(kOnlineDocumentationUrl, nullptr, 0); }
void OpenHomePageCallback() { fl_open_uri(kHomePageUrl, nullptr, 0); }
void OpenVideoTutorialsCallback() { fl_open_uri(kVideoTutorialsUrl, nullptr, 0); }
void OpenHelpForumCallback() { fl_open_uri(kHelpForumUrl, nullptr, 0); }
// The three folder commands all open subfolders of the user data folder.
void OpenCapturedImagesFolderCallback() {
  OpenFolderInFileManager(platform::UserDataFolder() + "CapturedImages");
}
void OpenCapturedVideosFolderCallback() {
  OpenFolderInFileManager(platform::UserDataFolder() + "CapturedVideos");
}
void OpenSampleFilesFolderCallback() {
  OpenFolderInFileManager(platform::UserDataFolder() + "Samples");
}

// Menus and shortcuts find these by name, so each string must match the name used where the
// command is run.
void RegisterHelpCommands() {
  RegisterCommand("ShowKeyboardShortcuts", ShowKeyboardShortcuts);
  RegisterCommand("ShowMouseControls", ShowMouseControls);
  RegisterCommand("ShowSystemInformation", ShowSystemInformation);
  RegisterCommand("ShowDocumentation", ShowDocumentation);
  RegisterCommand("OpenOnlineDocumentationCallback", OpenOnlineDocumentationCallback);
  RegisterCommand("OpenCapturedImagesFolderCallback", OpenCapturedImagesFolderCallback);
  RegisterCommand("OpenCapturedVideosFolderCallback", OpenCapturedVideosFolderCallback);
  RegisterCommand("OpenSampleFilesFolderCallback", OpenSampleFilesFolderCallback);
  RegisterCommand("OpenHomePageCallback", OpenHomePageCallback);
  RegisterCommand("OpenVideoTutorialsCallback", OpenVideoTutorialsCallback);
  RegisterCommand("OpenHelpForumCallback", OpenHelpForumCallback);
  RegisterCommand("ShowAboutDialog", ShowAboutDialog);

  // The updater reports on the GUI thread, through the wake-up queue.
  RegisterCommand("win_sparkle_init", [] {
    platform::UpdaterConfig config = platform::DefaultUpdaterConfig();
    // The updater calls `post` from its own thread. The work is moved into a heap-allocated
    // std::function and queued with Fl::awake. On the GUI thread the callback takes ownership
    // through unique_ptr, runs the work, and deletes the std::function even if the work throws.
    config.post = [](std::function<void()> work) {
      Fl::awake(
          [](void* data) {
            std::unique_ptr<std::function<void()>> w(static_cast<std::function<void()>*>(data));
            (*w)();
          },
          new std::function<void()>(std::move(work)));
    };
    // The configuration, `post` included, is set before win_sparkle_init.
    win_sparkle_set_config(config);
    win_sparkle_init();
  });
  RegisterCommand("win_sparkle_check_update_with_ui", win_sparkle_check_update_with_ui);
  // win_sparkle_cleanup runs as the "updater" step when the program shuts down.
  RegisterShutdownStep("updater", win_sparkle_cleanup);
}
