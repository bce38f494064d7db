#pragma once
// The Quorvel framework's message window: an icon for the kind of message,
// the message as formatted (HTML) text and an "OK" button. It does not wait:
// the constructor shows the window and returns, "OK" only hides it, and the
// owner deletes it when it wants to.
#include <FL/Fl_Double_Window.H>

class Fl_Widget;

namespace Quorvel {

class VXE_MessageBox : public Fl_Double_Window {
 public:
  // type: 1 or less information, 2 warning, 3 or more error. recentre moves
  // the finished window to the middle of the work area again. icon is the
  // icon resource id used as the window's own icon. The title and the message
  // are copied.
  VXE_MessageBox(const char* title, const char* message, int type, bool recentre, int icon);
  ~VXE_MessageBox() override;

 private:
  static void ExitCallback(Fl_Widget* widget, void* data);
};

}  // namespace Quorvel
