/*
 * Table tests for the path helpers: folder and file-name parts, absolute paths taken against the
 * working folder, case-blind extension checks, a split into folder, name and extension, numbered
 * file-name series, and the documents folder read from the environment.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(Paths, DirectoryAndFileName) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file_name;
  };
  // PathDirectory keeps everything up to and including the last '/', or nothing if there is none.
  // PathFileName also cuts at '\', so "C:\\scans\\cup.ply" has no folder but still yields
  // "cup.ply".
  const Case cases[] = {
      {"/a/b.obj", "/a/", "b.obj"},
      {"b.obj", "", "b.obj"},
      {"/scan.ply", "/", "scan.ply"},
      {"models/", "models/", ""},
      {"", "", ""},
      // A name typed by hand with Windows separators: only the file-name
      // helper cuts there.
      {"C:\\scans\\cup.ply", "", "cup.ply"},
      {"/home/u/old\\cup.ply", "/home/u/", "cup.ply"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(PathFileName(c.path), c.file_name) << c.path;
  }
}

// Taken against the working folder; its folder never an empty name.
TEST(Paths, AbsolutePathTakesARelativeNameInTheWorkingFolder) {
  char kept[4096];
  ASSERT_NE(getcwd(kept, sizeof kept), nullptr);
  struct Case {
    const char* working_folder;
    const char* path;
    const char* absolute;
  };
  // "./" and repeated separators are dropped while ".." is kept as written; "." gives the working
  // folder with a trailing '/'; an absolute path and an empty one come back unchanged.
  const Case cases[] = {
      {"/tmp", "slice03.dcm", "/tmp/slice03.dcm"}, {"/tmp", "./slice03.dcm", "/tmp/slice03.dcm"},
      {"/tmp", ".//./a/b.obj", "/tmp/a/b.obj"},    {"/tmp", "../b.obj", "/tmp/../b.obj"},
      {"/", "b.obj", "/b.obj"},                    {"/tmp", ".", "/tmp/"},
      {"/tmp", "/m/b.obj", "/m/b.obj"},            {"/tmp", "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(c.working_folder), 0);
    const std::string absolute = AbsolutePath(c.path);
    EXPECT_EQ(absolute, c.absolute) << c.working_folder << " : " << c.path;
    if (*c.path) EXPECT_FALSE(PathDirectory(absolute).empty()) << c.path;
  }
  // Restores the working folder so later tests are not run from /tmp or /.
  ASSERT_EQ(chdir(kept), 0);
}

TEST(Paths, HasExtensionComparesTheTailWithoutCase) {
  struct Case {
    const char* path;
    const char* extension;
    bool expected;
  };
  // Only the tail is compared, so no dot is needed: "/x/scanxply" matches "ply", while "py" is
  // shorter than the extension and does not.
  const Case cases[] = {
      {"SCAN.PLY", "ply", true},     {"/x/plyfile", "ply", false}, {"ply", "ply", true},
      {"/x/scanxply", "ply", true},  {"py", "ply", false},         {"/m/Cow.Dae", "DAE", true},
      {"/m/cow.dae.bak", "dae", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasExtension(c.path, c.extension), c.expected) << c.path << " / " << c.extension;
}

TEST(Paths, SplitPath) {
  struct Case {
    const char* path;
    PathParts expected;
  };
  // A name with several dots splits at the last one, so "scan.tar.gz" gives "scan.tar" and ".gz".
  const Case cases[] = {
      {"/scans/o_1000000.bmp", {"/scans/", "o_1000000", ".bmp"}},
      {".ply", {"", ".ply", ""}},                      // a leading dot is no extension
      {"/data.old/scan", {"/data.old/", "scan", ".old/scan"}},  // dot inside the folder
      {"scan", {"", "scan", ""}},
      {"scan.tar.gz", {"", "scan.tar", ".gz"}},
      {"/o_1000000.bmp", {"/", "o_1000000", ".bmp"}},  // a file in the root folder
      {"images/", {"images/", "", ""}},
  };
  for (const Case& c : cases) {
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.directory, c.expected.directory) << c.path;
    EXPECT_EQ(p.name, c.expected.name) << c.path;
    EXPECT_EQ(p.extension, c.expected.extension) << c.path;
  }
}

TEST(Paths, NumberedFileNamesStartAtOneMillionWhateverTheGivenCounter) {
  const std::vector<std::string> expected = {"/x/step3_1000000.bmp", "/x/step3_1000001.bmp",
                                             "/x/step3_1000002.bmp"};
  // The last seven characters of the name are the counter, so "step3_1000005" loses "1000005" and
  // the series restarts at 1000000.
  EXPECT_EQ(MakeNumberedFileNames("/x/step3_1000000.bmp", 3), expected);
  EXPECT_EQ(MakeNumberedFileNames("/x/step3_1000005.bmp", 3), expected);

  // Nine names run from 1000000 to 1000008.
  const auto nine = MakeNumberedFileNames("/cap/o_1000000.bmp", 9);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(nine.back(), "/cap/o_1000008.bmp");

  // A name without an extension is numbered the same way.
  EXPECT_EQ(MakeNumberedFileNames("/x/img1000000", 2),
            (std::vector<std::string>{"/x/img1000000", "/x/img1000001"}));
  // A dot in a folder name is not mistaken for the extension.
  EXPECT_EQ(MakeNumberedFileNames("/a.b/step4_1000000", 1),
            std::vector<std::string>{"/a.b/step4_1000000"});
  // A name shorter than the counter is replaced as a whole.
  EXPECT_EQ(MakeNumberedFileNames("/x/ab.png", 1), std::vector<std::string>{"/x/1000000.png"});

  // A count of zero or below gives no names.
  EXPECT_TRUE(MakeNumberedFileNames("/x/step3_1000000.bmp", 0).empty());
  EXPECT_TRUE(MakeNumberedFileNames("/x/step3_1000000.bmp", -4).empty());
}

TEST(Paths, DocumentsFolderHasNoTrailingSeparator) {
  // The old value is saved so it can be put back, or the variable unset if it was absent.
  const char* saved = getenv("XDG_DOCUMENTS_DIR");
  const std::string old = saved ? saved : "";
  setenv("XDG_DOCUMENTS_DIR", "/tmp/some docs/", 1);
  // The trailing '/' is removed and the space in the folder name is kept.
  EXPECT_EQ(GetDocumentsFolder(), "/tmp/some docs");
  saved ? setenv("XDG_DOCUMENTS_DIR", old.c_str(), 1) : unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
