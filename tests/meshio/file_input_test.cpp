// Bulk reads past the buffer, positions, and whole-file reads from a file
// and from a pipe.
#include "meshio/file_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class FileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-file-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::mt19937 random(7);
    bytes_.resize(3 * (1 << 20) + 12345);
    for (char& c : bytes_) c = char(random());
    path_ = dir_ + "/bytes";
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  void TearDown() override {
    std::remove(path_.c_str());
    std::remove((dir_ + "/pipe").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_, bytes_;
};

// Each step reads (or skips) a count; the bytes and the position follow the
// file whether the read goes through the buffer or around it.
TEST_F(FileInputTest, ReadsAndSkipsKeepBytesAndPosition) {
  const std::vector<std::vector<int64_t>> plans = {
      {10, 5 << 20},                  // a small read, then more than is left
      {1 << 20, 1 << 20, 1 << 20, 20000},  // whole buffers straight to the caller
      {3, -100, (2 << 20) + 7, -1, 50000},  // skips (negative) between large reads
      {0, 1, 1 << 21, 1},
  };
  for (const auto& plan : plans) {
    FileInput in;
    ASSERT_TRUE(in.Open(path_));
    int64_t at = 0;
    for (int64_t step : plan) {
      if (step < 0) {
        const bool skipped = in.Skip(-step);
        EXPECT_EQ(skipped, at - step <= int64_t(bytes_.size()));
        at = std::min<int64_t>(at - step, bytes_.size());
      } else {
        std::string out(size_t(step), '\0');
        const size_t got = in.Read(&out[0], out.size());
        const size_t expected = size_t(std::min<int64_t>(step, int64_t(bytes_.size()) - at));
        ASSERT_EQ(got, expected) << "at " << at;
        EXPECT_EQ(out.substr(0, got), bytes_.substr(size_t(at), got)) << "at " << at;
        at += int64_t(got);
      }
      EXPECT_EQ(in.Position(), at);
    }
  }
}

TEST_F(FileInputTest, ReadAllTakesTheWholeFileOrAPipe) {
  std::string text = "left over";
  ASSERT_TRUE(FileInput::ReadAll(path_, &text));
  EXPECT_TRUE(text == bytes_);
  // A pipe has no size: the text grows as it comes.
  const std::string pipe = dir_ + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes_.substr(0, 200000); });
  ASSERT_TRUE(FileInput::ReadAll(pipe, &text));
  writer.join();
  EXPECT_TRUE(text == bytes_.substr(0, 200000));
  EXPECT_FALSE(FileInput::ReadAll(dir_ + "/missing", &text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(FileInput::ReadAll(dir_, &text));  // a folder
}

}  // namespace
