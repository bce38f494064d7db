#pragma once
// The two ways commands ask for files, both through the dialog seam:
// - ChooseFiles / ChosenFile: the shared multi-file chooser of File > Import
//   and the batch imports; it remembers the filter entry the user ended on for
//   as long as the same filter is asked for again.
// - FileDialogRecord: one shared single-file open/save request that every
//   single-file dialog resets (ResetFileDialog) and then fills with its own
//   filter, title and start folder before showing it.
#include <functional>
#include <string>
#include <vector>

// One entry of a file-type list, written as the commands name them: a
// description ("ply (*.ply)") and one or more patterns separated by ';'
// ("*.ply" or "*.stl;*.STL").
struct FileType {
  std::string description;
  std::string pattern;
};

// The chooser's filter text for a file-type list: one "description\tpattern"
// line per entry, ';' lists turned into the "*.{a,b}" form and "*.*" into "*".
std::string FileTypeFilter(const std::vector<FileType>& types);

// Shows the multi-file chooser (existing files only) with the filter (chooser
// syntax), the title and a start folder (empty: the working folder).
// Returns the number of files picked; 0 on cancel or error.
int ChooseFiles(const std::string& filter, const std::string& title,
                const std::string& directory = std::string());

// The n-th (1-based) file of the last ChooseFiles pick; empty when there is no
// such file (also before the first ChooseFiles and after a cancel).
std::string ChosenFile(int n);

// The screen recorder's save chooser: as ChooseFiles, but a save dialog with
// a memory of its own (the filter last asked for and the entry the user ended
// on are kept apart from ChooseFiles'). Returns 1 when a file was confirmed,
// 0 on cancel or error; the name is then ChosenSaveFile().
int ChooseSaveFile(const std::string& filter, const std::string& title,
                   const std::string& directory = std::string());
// The file of the last confirmed ChooseSaveFile; empty after a cancel.
std::string ChosenSaveFile();

// Work to do after every chooser closes; the GUI installs the clearing of the
// toolkit's held keys and mouse buttons, so that a button released while the
// chooser was up does not stay pressed in the 3D view.
void SetFileChooserCleanup(std::function<void()> cleanup);

// The shared single-file dialog request.
struct FileDialogRecordState {
  std::string Title = "Open File";
  std::string Filter;            // chooser syntax (see FileTypeFilter)
  std::string InitialDirectory;  // empty: the working folder
  std::string PresetFile;        // proposed name for a save dialog
  // In: the 1-based filter entry to start on (0 is the first). Out, after a
  // confirmed dialog: the 1-based entry the user chose.
  int FilterIndex = 0;
  std::string Path;  // out: the picked path, empty when none was picked
};
extern FileDialogRecordState FileDialogRecord;

// Resets FileDialogRecord to the state above ("Open File", no filter, no
// start folder, no path).
void ResetFileDialog();

// Show the open (an existing file) or save dialog with FileDialogRecord;
// true when a file was confirmed, its path then in FileDialogRecord.Path.
bool ShowOpenFileDialog();
bool ShowSaveFileDialog();
