#pragma once
// Tools > Theme: the toolkit's widget scheme with the boxes of the bottom
// strip and the menu bar, recorded as the start-up theme; and the colour of
// the widgets below the view, which follows the background's bottom colour.

// The progress bar's fill, the detail slider and the main window take the
// widget colour of (r, g, b) (BackgroundWidgetColor); the window is redrawn.
void SetWidgetsBackgroundColor(float r, float g, float b);

// Applies the theme (0 "none", 1 "gtk+", 2 "plastic", 3 "gleam") with its
// boxes, redraws what changed and stores it as Settings.StartupTheme.
void SetTheme(int theme);
void SetThemeNone();     // "GTK"
void SetThemeGtk();      // "Red Hat"
void SetThemePlastic();  // "Aqua"
void SetThemeGleam();    // "Gleam"

// Registers the four theme commands under their names.
void RegisterThemeCommands();
