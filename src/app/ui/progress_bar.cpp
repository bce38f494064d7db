#include "app/ui/progress_bar.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"

namespace {

// Draws what is damaged in the bar's window now, without dispatching events.
void RepaintBarNow() {
  if (!ProgressBar) return;
  ProgressBar->redraw();
  Fl_Window* window = ProgressBar->window();
  if (!window || !window->shown() || !MainWindow || window != MainWindow) return;
  MainWindow->Fl_Double_Window::flush();
  MainWindow->clear_damage();
  // A round trip: the bar is on the screen when the update returns.
  if (fl_display) XSync(fl_display, False);
}

}  // namespace

void FltkProgressSink::Begin() {
  // Lighting and texturing off in whatever context is current.
  if (glXGetCurrentContext()) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
  }
  if (!ProgressBar) return;
  ProgressBar->label("Waiting...");
  ProgressBar->value(0.0f);
  ProgressBar->labelcolor(FL_WHITE);
  ProgressBar->redraw();
}

void FltkProgressSink::Show(float fraction, const std::string& label) {
  if (!ProgressBar) return;
  ProgressBar->value(fraction);
  ProgressBar->copy_label(label.c_str());
  RepaintBarNow();
}

void FltkProgressSink::End() {
  if (!ProgressBar) return;
  // Above the maximum of 1: the bar draws full.
  ProgressBar->value(100.0f);
  ProgressBar->label("");
  ProgressBar->labelcolor(FL_WHITE);
  ProgressBar->redraw();
}

void InstallProgressBarSink() {
  static FltkProgressSink sink;
  InstallProgressSink(&sink);
}
