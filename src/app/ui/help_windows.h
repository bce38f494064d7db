#pragma once
// The Help menu's windows and commands: About, Keyboard Shortcuts, Mouse
// Controls, System Information and Documentation (one window each, held in
// its pointer while open: a second pick brings it to the front with the
// focus, OK or the close box
// hide it and the next pick builds a fresh one), the maker's web pages and
// the program's data folders.
#include <string>

class Fl_Double_Window;
class Fl_Widget;

extern Fl_Double_Window* AboutWindow;
extern Fl_Double_Window* KeyboardShortcutsWindow;
extern Fl_Double_Window* MouseControlsWindow;
extern Fl_Double_Window* SystemInformationWindow;
extern Fl_Double_Window* DocumentationWindow;

// Menu callbacks.
void ShowAboutDialog();
void ShowKeyboardShortcuts();
void ShowMouseControls();
void ShowSystemInformation();
void ShowDocumentation();
void OpenOnlineDocumentationCallback();
void OpenCapturedImagesFolderCallback();
void OpenCapturedVideosFolderCallback();
void OpenSampleFilesFolderCallback();
void OpenHomePageCallback();
void OpenVideoTutorialsCallback();
void OpenHelpForumCallback();

// Builders: the window, not yet shown.
Fl_Double_Window* BuildAboutWindow();
Fl_Double_Window* BuildKeyboardShortcutsWindow();
Fl_Double_Window* BuildMouseControlsWindow();
Fl_Double_Window* BuildSystemInformationWindow();

// OK buttons and close boxes.
void CloseAboutCallback(Fl_Widget*, void*);
void CloseKeyboardShortcutsCallback(Fl_Widget*, void*);
void CloseMouseControlsCallback(Fl_Widget*, void*);
void CloseSystemInformationCallback(Fl_Widget*, void*);
void CloseDocumentationCallback(Fl_Widget*, void*);

// The pages the web items open (the implementer's addresses).
extern const char* const kOnlineDocumentationUrl;
extern const char* const kHomePageUrl;
extern const char* const kVideoTutorialsUrl;
extern const char* const kHelpForumUrl;

// Opens a folder in the desktop's file manager (xdg-open, the path as one
// argument); the result is not reported.
void OpenFolderInFileManager(const std::string& folder);

// Registers the commands of the Help menu.
void RegisterHelpCommands();
