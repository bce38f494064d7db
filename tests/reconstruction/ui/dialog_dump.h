#pragma once
// The tool dialogs' widgets as lines of text, for the dialog tests in this
// process: label, place, range, step, shown text, sizes and tooltip.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <cstdio>
#include <string>
#include <vector>

namespace dialog_dump {

inline void Pump(double seconds) {
  for (double t = 0; t < seconds; t += 0.02) Fl::wait(0.02);
}

inline std::string Tip(const Fl_Widget* w) { return w->tooltip() ? w->tooltip() : ""; }

// One line per widget: label, place, range, step, shown text, sizes, tooltip.
inline std::vector<std::string> Dump(Fl_Double_Window* window) {
  std::vector<std::string> lines;
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* w = window->child(i);
    char line[512];
    if (auto* s = dynamic_cast<Fl_Spinner*>(w)) {
      std::snprintf(line, sizeof line, "%s (%d,%d,%d,%d) %s %g..%g step %g '%s' %d/%d tip '%s'",
                    w->label(), w->x(), w->y(), w->w(), w->h(),
                    s->type() == FL_INT_INPUT ? "whole" : "real", s->minimum(), s->maximum(),
                    s->step(), static_cast<Fl_Input*>(s->child(0))->value(), s->labelsize(),
                    s->textsize(), Tip(w).c_str());
    } else if (auto* c = dynamic_cast<Fl_Check_Button*>(w)) {
      std::snprintf(line, sizeof line, "check %s (%d,%d,%d,%d) %s tip '%s'", w->label(), w->x(),
                    w->y(), w->w(), w->h(), c->value() ? "on" : "off", Tip(w).c_str());
    } else if (dynamic_cast<Fl_Button*>(w)) {
      std::snprintf(line, sizeof line, "button %s (%d,%d,%d,%d)", w->label(), w->x(), w->y(),
                    w->w(), w->h());
    } else {
      // A labelled group box shows its label first.
      const std::string label = w->label() && *w->label() ? std::string(w->label()) + " " : "";
      std::snprintf(line, sizeof line, "%sframe (%d,%d,%d,%d)", label.c_str(), w->x(), w->y(),
                    w->w(), w->h());
    }
    lines.push_back(line);
  }
  return lines;
}

inline Fl_Button* Apply(Fl_Double_Window* w) {
  for (int i = 0; i < w->children(); ++i)
    if (auto* b = dynamic_cast<Fl_Button*>(w->child(i)); b && std::string(b->label()) == "Apply")
      return b;
  return nullptr;
}

}  // namespace dialog_dump
