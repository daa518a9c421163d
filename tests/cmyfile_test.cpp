#include "cmyfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "recordingtoolkit.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

class ReadWholeFileTest : public ::testing::Test {
 protected:
  // Reads `path` into a buffer that held a marker before.
  std::size_t Read(const std::string& path) {
    buffer.reset(static_cast<char*>(std::malloc(1)));
    previous = buffer.get();
    CMyFile file(path, toolkit);
    return file.ReadWholeFile(path.c_str(), buffer);
  }

  void ExpectOneBox(const std::string& path, const char* message) {
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, path + "\r\n\r\n" + message);
    EXPECT_EQ(toolkit.boxes[0].caption, "file_read");
    EXPECT_EQ(toolkit.boxes[0].owner, BoxOwner::kNone);
  }

  TempDir dir;
  RecordingToolkit toolkit;
  SourceBuffer buffer;
  const char* previous = nullptr;
};

TEST_F(ReadWholeFileTest, File_IsFollowedByZeroBytes) {
  WriteFile(dir / "f", "abc");

  ASSERT_EQ(Read(dir / "f"), 3u);

  EXPECT_EQ(std::memcmp(buffer.get(), "abc", 3), 0);
  for (std::size_t i = 3; i < 3 + kBufferTail; ++i)
    EXPECT_EQ(buffer[i], '\0') << i;
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(ReadWholeFileTest, EmptyFile_ReadsNothingAndShowsNoBox) {
  WriteFile(dir / "empty", "");

  EXPECT_EQ(Read(dir / "empty"), 0u);
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(ReadWholeFileTest, UnopenableFiles_ShowTheOpenFailureAndKeepTheBuffer) {
  for (const std::string& path : {dir / "missing", dir.path(), std::string()}) {
    toolkit.boxes.clear();
    EXPECT_EQ(Read(path), 0u) << path;
    ExpectOneBox(path, "I failed in file opening.");
    EXPECT_EQ(buffer.get(), previous);
  }
}

TEST_F(ReadWholeFileTest, Fifo_ShowsTheSizeFailureWithoutWaitingForAWriter) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(Read(fifo), 0u);
  ExpectOneBox(fifo, "I failed in the file size acquisition!");
  EXPECT_EQ(buffer.get(), previous);
}

TEST_F(ReadWholeFileTest, FilesTooLargeToHold_ShowTheReadFailure) {
  // Sparse files: 4 GiB + 10 bytes would read as 10 bytes if only the low 32
  // bits of the size were taken.
  for (const off_t size : {off_t{0x80000000}, off_t{0x10000000A}}) {
    toolkit.boxes.clear();
    const std::string path = dir / "huge";
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);

    EXPECT_EQ(Read(path), 0u) << size;
    ExpectOneBox(path, "I failed in file reading.");
    EXPECT_EQ(buffer, nullptr);
  }
}

TEST_F(ReadWholeFileTest, FileThatChangesSizeWhileRead_IsAReadFailure) {
  // Shrinking would cut the last record short; growing would drop what came in.
  const std::string path = dir / "f";
  for (const bool grow : {false, true}) {
    WriteFile(path, std::string(512 * 1024, 'x'));
    toolkit.boxes.clear();
    bool changed = false;
    CMyFile file(path, toolkit);

    const std::size_t read =
        file.ReadWholeFile(path.c_str(), buffer, [&](char*, char*, std::size_t) {
          if (!changed) {
            changed = true;
            if (grow) {
              WriteFile(path, std::string(600 * 1024, 'y'));
            } else {
              EXPECT_EQ(::truncate(path.c_str(), 200 * 1024), 0);
            }
          }
          return true;
        });

    EXPECT_EQ(read, 0u) << grow;
    EXPECT_FALSE(buffer) << grow;
    ExpectOneBox(path, "I failed in file reading.");
  }
}

TEST_F(ReadWholeFileTest, PartThatCannotBeWorkedOn_IsAReadFailure) {
  WriteFile(dir / "f", std::string(300 * 1024, 'x'));
  CMyFile file(dir / "f", toolkit);

  const std::size_t read = file.ReadWholeFile((dir / "f").c_str(), buffer,
                                              [](char*, char*, std::size_t) { return false; });

  EXPECT_EQ(read, 0u);
  EXPECT_FALSE(buffer);
  ExpectOneBox(dir / "f", "I failed in file reading.");
}

}  // namespace
}  // namespace zelvan
