/*
 * Tests the chooser helpers built on the platform dialog service: turning file-type lists into
 * filter text, picking several files and reading them back by a one-based index, and remembering
 * the filter entry while the filter text stays the same. It also covers a cleanup run after each
 * chooser, the shared single-file record and its reset, and a save chooser whose memory is
 * separate from the multi-file one. Every test records its boxes through a scripted service.
 */
#include "platform/file_choosers.h"

#include <gtest/gtest.h>

#include "support/scripted_dialogs.h"

namespace {

using platform::FileDialogKind;
using testing_support::RecordedBox;

// Entries are separated by newlines, and each entry's label is separated from its pattern by a
// tab.
const char* const kMeshFilter = "ply (*.ply)\t*.ply\nobj (*.obj)\t*.obj\nstl (*.stl)\t*.stl";

TEST(FileChoosers, FileTypeListsBecomeChooserFilters) {
  // Patterns are rewritten: "*.stl;*.obj" becomes "*.{stl,obj}", "*.*" becomes "*", and patterns
  // that do not share a "*." prefix become a brace list of whole patterns.
  EXPECT_EQ(FileTypeFilter({{"ply (*.ply)", "*.ply"},
                            {"Meshes (*.stl;*.obj)", "*.stl;*.obj"},
                            {"All Files (*.*)", "*.*"},
                            {"Series", "step*.bmp;o_*.bmp"}}),
            "ply (*.ply)\t*.ply\n"
            "Meshes (*.stl;*.obj)\t*.{stl,obj}\n"
            "All Files (*.*)\t*\n"
            "Series\t{step*.bmp,o_*.bmp}");
  EXPECT_EQ(FileTypeFilter({}), "");
}

TEST(FileChoosers, ChooseFilesCountsThePickAndChosenFileIsOneBased) {
  testing_support::ScopedScriptedDialogs dialogs;
  // Nothing chosen before the first call.
  EXPECT_EQ(ChosenFile(1), "");

  dialogs->file_answers = {{"/m/a.ply", "/m/b.obj"}};
  // The return value is the number of files picked.
  EXPECT_EQ(ChooseFiles(kMeshFilter, "Open File(s)", "/m"), 2);
  EXPECT_EQ(ChosenFile(1), "/m/a.ply");
  EXPECT_EQ(ChosenFile(2), "/m/b.obj");
  // Index 0 and indexes past the pick both give an empty name.
  EXPECT_EQ(ChosenFile(0), "");
  EXPECT_EQ(ChosenFile(3), "");

  ASSERT_EQ(dialogs->boxes.size(), 1u);
  const platform::FileRequest& r = dialogs->boxes[0].request;
  EXPECT_EQ(dialogs->boxes[0].kind, RecordedBox::FileChooser);
  EXPECT_EQ(r.kind, FileDialogKind::OpenMultiple);
  EXPECT_EQ(r.title, "Open File(s)");
  EXPECT_EQ(r.filter, kMeshFilter);
  EXPECT_EQ(r.directory, "/m");

  // A cancel picks nothing and forgets the last pick.
  EXPECT_EQ(ChooseFiles(kMeshFilter, "Open File(s)"), 0);
  EXPECT_EQ(ChosenFile(1), "");
}

TEST(FileChoosers, TheFilterEntryIsRememberedWhileTheFilterStaysTheSame) {
  testing_support::ScopedScriptedDialogs dialogs;
  // Each number is the entry the scripted user ends on in one dialog, taken in order.
  dialogs->filter_answers = {2, 1, 0, 0};
  ChooseFiles(kMeshFilter, "Import");            // starts on 0, user ends on 2
  ChooseFiles(kMeshFilter, "Import");            // starts on 2, user ends on 1
  ChooseFiles("png (*.png)\t*.png", "Import");   // new filter: starts on 0
  // Only the last filter text is compared, so switching back to the mesh filter does not restore
  // entry 1.
  ChooseFiles(kMeshFilter, "Import");            // changed again: starts on 0
  ASSERT_EQ(dialogs->boxes.size(), 4u);
  EXPECT_EQ(dialogs->boxes[0].request.filter_index, 0);
  EXPECT_EQ(dialogs->boxes[1].request.filter_index, 2);
  EXPECT_EQ(dialogs->boxes[2].request.filter_index, 0);
  EXPECT_EQ(dialogs->boxes[3].request.filter_index, 0);
}

TEST(FileChoosers, CleanupRunsAfterEveryChooser) {
  testing_support::ScopedScriptedDialogs dialogs;
  int cleanups = 0;
  SetFileChooserCleanup([&] { ++cleanups; });
  ChooseFiles(kMeshFilter, "Import");
  ResetFileDialog();
  ShowOpenFileDialog();
  // Two choosers ran, ChooseFiles and ShowOpenFileDialog; ResetFileDialog opens none.
  EXPECT_EQ(cleanups, 2);
  SetFileChooserCleanup(nullptr);
}

TEST(FileChoosers, SharedSingleFileRecord) {
  testing_support::ScopedScriptedDialogs dialogs;
  ResetFileDialog();
  EXPECT_EQ(FileDialogRecord.Title, "Open File");
  EXPECT_EQ(FileDialogRecord.Filter, "");
  EXPECT_EQ(FileDialogRecord.FilterIndex, 0);

  // A save dialog with a file-type list; the user picks the third entry.
  FileDialogRecord.Title = "Save Image File As";
  FileDialogRecord.Filter = FileTypeFilter({{"png (*.png)", "*.png"},
                                            {"bmp (*.bmp)", "*.bmp"},
                                            {"tif (*.tif)", "*.tif"}});
  FileDialogRecord.InitialDirectory = "/shots";
  dialogs->file_answers = {{"/shots/frame"}};
  dialogs->filter_answers = {2};
  ASSERT_TRUE(ShowSaveFileDialog());
  EXPECT_EQ(FileDialogRecord.Path, "/shots/frame");
  EXPECT_EQ(FileDialogRecord.FilterIndex, 3);  // 1-based, as the commands count
  const platform::FileRequest& r = dialogs->boxes.back().request;
  EXPECT_EQ(r.kind, FileDialogKind::SaveFile);
  EXPECT_EQ(r.title, "Save Image File As");
  EXPECT_EQ(r.directory, "/shots");
  // The reset FilterIndex of 0 reaches the request as entry 0.
  EXPECT_EQ(r.filter_index, 0);

  // The next dialog resets everything the last one set.
  ResetFileDialog();
  EXPECT_EQ(FileDialogRecord.Title, "Open File");
  EXPECT_EQ(FileDialogRecord.InitialDirectory, "");
  EXPECT_EQ(FileDialogRecord.Path, "");
  FileDialogRecord.FilterIndex = 2;  // start on the second entry
  EXPECT_FALSE(ShowOpenFileDialog());  // cancelled
  EXPECT_EQ(FileDialogRecord.Path, "");
  EXPECT_EQ(dialogs->boxes.back().request.kind, FileDialogKind::OpenFile);
  EXPECT_EQ(dialogs->boxes.back().request.filter_index, 1);
}

}  // namespace

namespace {

// The recorder's save chooser keeps a memory apart from ChooseFiles'.
TEST(FileChoosers, TheSaveChooserHasAMemoryOfItsOwn) {
  testing_support::ScopedScriptedDialogs dialogs;
  const char* const avi = "All Supported Formats\t*.{avi}\n";
  // Answers are used in order: the first save, the import, an empty pick for the cancelled save,
  // and the last save.
  dialogs->file_answers = {{"/v/take"}, {"/m/a.ply"}, {}, {"/v/second"}};
  dialogs->filter_answers = {1, 2};
  // A save chooser returns 1 for a picked file.
  EXPECT_EQ(ChooseSaveFile(avi, "Save File"), 1);
  EXPECT_EQ(ChosenSaveFile(), "/v/take");
  EXPECT_EQ(ChooseFiles(kMeshFilter, "Import"), 1);
  EXPECT_EQ(ChosenSaveFile(), "/v/take") << "ChooseFiles leaves the save chooser alone";
  EXPECT_EQ(ChooseSaveFile(avi, "Save File"), 0) << "cancelled";
  EXPECT_EQ(ChosenSaveFile(), "");
  EXPECT_EQ(ChooseSaveFile(avi, "Save File", "/v"), 1);
  EXPECT_EQ(ChosenSaveFile(), "/v/second");

  ASSERT_EQ(dialogs->boxes.size(), 4u);
  EXPECT_EQ(dialogs->boxes[0].request.kind, platform::FileDialogKind::SaveFile);
  EXPECT_EQ(dialogs->boxes[0].request.title, "Save File");
  EXPECT_EQ(dialogs->boxes[0].request.filter, avi);
  // The save chooser starts where its own last dialog ended (entry 1), not
  // where the import chooser did.
  EXPECT_EQ(dialogs->boxes[2].request.filter_index, 1);
  // The directory given as the third argument reaches the request.
  EXPECT_EQ(dialogs->boxes[3].request.directory, "/v");
}

}  // namespace
