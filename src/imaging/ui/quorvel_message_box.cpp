/*
 * Lays out the framework's message window at a fixed 458 by 132 size, centred on the work area: a
 * white panel with the icon for the message type on the left, the message in an HTML view on the
 * right, and an OK button whose callback only hides the window. The constructor ends by showing
 * the window.
 */
#include "imaging/ui/quorvel_message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Help_View.H>

#include <string>

#include "imaging/ui/quorvel_icons.h"

namespace Quorvel {

namespace {

constexpr int kWidth = 458;
constexpr int kHeight = 132;

// Centres against the work area rather than the whole screen: for a work area starting at x 0 with
// width 1920, x is 960 - 229 = 731.
int CentredX() { return Fl::x() + Fl::w() / 2 - kWidth / 2; }
int CentredY() { return Fl::y() + Fl::h() / 2 - kHeight / 2; }

}  // namespace

VXE_MessageBox::VXE_MessageBox(const char* title, const char* message, int type, bool recentre,
                               int icon)
    : Fl_Double_Window(CentredX(), CentredY(), kWidth, kHeight) {
  copy_label(title ? title : "");
  ApplyIconResource(this, icon);
  const Fl_Color grey = fl_rgb_color(240, 240, 240);
  color(grey);

  Fl_Box* panel = new Fl_Box(0, 0, 70, 84);
  panel->box(FL_FLAT_BOX);
  panel->color(FL_WHITE);

  Fl_Help_View* text = new Fl_Help_View(70, 0, 388, 84);
  text->box(FL_FLAT_BOX);
  text->color(FL_WHITE);
  text->textcolor(FL_BLACK);
  text->textfont(FL_HELVETICA);
  text->textsize(12);
  text->value((std::string("<p></p>") + (message ? message : "")).c_str());

  Fl_Button* ok = new Fl_Button(360, 96, 88, 24, "OK");
  ok->color(grey);
  ok->labelsize(12);
  ok->callback(ExitCallback, this);

  Fl_Box* picture = new Fl_Box(28, 14, 36, 36);
  picture->color(FL_WHITE);
  picture->image(MessageBoxIcon(type));
  picture->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

  end();
  if (recentre) position(CentredX(), CentredY());
  show();
}

VXE_MessageBox::~VXE_MessageBox() = default;

void VXE_MessageBox::ExitCallback(Fl_Widget*, void* data) {
  static_cast<VXE_MessageBox*>(data)->hide();
}

}  // namespace Quorvel
