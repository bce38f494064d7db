#include "platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/read_only_folders.h"

namespace {

// Sets or clears environment variables for one test and restores them.
class EnvGuard {
 public:
  explicit EnvGuard(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = getenv(n);
      saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  ~EnvGuard() {
    for (auto& [n, v] : saved_) v ? setenv(n.c_str(), v->c_str(), 1) : unsetenv(n.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh folder under /tmp, removed with everything in it when the test ends.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/sorvane_folders_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(Folders, UserDataFolderFollowsXdgUserDirs) {
  EnvGuard env({"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"});
  TempDir temp;
  const std::string& home = temp.path;
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");

  struct Case {
    const char* user_dirs;  // nullptr: no file
    std::string expected;
  } cases[] = {
      {nullptr, home + "/Documents/SORVANE SCANNER/"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente/SORVANE SCANNER/"},
      {"# c\r\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\r\n", "/srv/docs/SORVANE SCANNER/"},
      // A Documents entry equal to $HOME means the folder is disabled.
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home + "/Documents/SORVANE SCANNER/"},
  };
  std::string config = home + "/.config";
  mkdir(config.c_str(), 0700);
  for (const auto& c : cases) {
    std::remove((config + "/user-dirs.dirs").c_str());
    if (c.user_dirs) std::ofstream(config + "/user-dirs.dirs") << c.user_dirs;
    EXPECT_EQ(platform::UserDataFolder(), c.expected) << (c.user_dirs ? c.user_dirs : "none");
  }
}

TEST(Folders, NoHomeGivesBareFolderName) {
  EnvGuard env({"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"});
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(platform::UserDataFolder(), "SORVANE SCANNER/");
}

TEST(Folders, ApplicationFolderIsTheExecutablesFolder) {
  std::string folder = platform::ApplicationFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(access((folder + "platform_test").c_str(), X_OK), 0) << folder;
}

// Missing and unwritable places for a file, and writable ones; nothing is
// made or changed by asking.
TEST(Folders, FileCanBeWrittenWithoutTouchingAnything) {
  TempDir dir;
  const std::string d = dir.path + "/";
  std::ofstream(d + "plain") << "x";
  std::filesystem::create_directory(d + "locked");
  std::ofstream(d + "locked/kept") << "y";
  std::filesystem::permissions(d + "locked", std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
  // Root with its override of file modes writes into a read-only folder.
  const bool root = !testing_support::ReadOnlyFoldersRefuse();
  const struct {
    std::string path;
    bool writable;
  } cases[] = {
      {d + "new.png", true},
      {d + "plain", true},
      {d + "missing/new.png", false},
      {d + "plain/new.png", false},  // under a regular file
      {d + "locked/new.png", root},
      {dir.path, false},  // a folder is no file
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FileCanBeWritten(c.path), c.writable) << c.path;
  EXPECT_FALSE(std::filesystem::exists(d + "new.png"));
  EXPECT_EQ(std::filesystem::file_size(d + "plain"), 1u);
  std::filesystem::permissions(d + "locked", std::filesystem::perms::owner_all);
}

}  // namespace
