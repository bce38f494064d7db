/*
 * Applies widget themes and the background-derived widget colour to the shell's globals, skipping
 * any widget not yet built. The four theme commands are thin wrappers that call SetTheme with 0 to
 * 3.
 */
#include "app/ui/themes.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Value_Slider.H>

#include "model/command_registry.h"
#include "settings/state.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"

void SetWidgetsBackgroundColor(float r, float g, float b) {
  const float rgb[3] = {r, g, b};
  // One colour, derived from the three floats, is shared by the bar's fill, the slider and the
  // window.
  const Fl_Color colour = BackgroundWidgetColor(rgb);
  if (ProgressBar) ProgressBar->selection_color(colour);
  if (DetailSlider) DetailSlider->color(colour);
  if (MainWindow) {
    MainWindow->color(colour);
    MainWindow->redraw();
  }
}

void SetTheme(int theme) {
  ApplyStartupTheme(theme);
  if (ProgressBar) ProgressBar->redraw();
  if (DetailSlider) DetailSlider->redraw();
  if (MenuBar) MenuBar->redraw();
  // Recorded after the redraws; every theme, 0 included, is stored.
  Settings.StartupTheme = theme;
}

void SetThemeNone() { SetTheme(0); }
void SetThemeGtk() { SetTheme(1); }
void SetThemePlastic() { SetTheme(2); }
void SetThemeGleam() { SetTheme(3); }

void RegisterThemeCommands() {
  RegisterCommand("SetThemeNone", SetThemeNone);
  RegisterCommand("SetThemeGtk", SetThemeGtk);
  RegisterCommand("SetThemePlastic", SetThemePlastic);
  RegisterCommand("SetThemeGleam", SetThemeGleam);
}
