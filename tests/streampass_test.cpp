#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmyfile.h"
#include "denylist.h"
#include "linepieces.h"
#include "loadsource.h"
#include "passoptions.h"
#include "recordingtoolkit.h"
#include "recordowner.h"
#include "recordselection.h"
#include "resource.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

// Delegation-like text with the line ends, NUL bytes, quotes and long lines
// that a file may hold, and records of the codes CN and KR.
std::string RandomSource(std::mt19937& random, std::size_t lines) {
  const char* pieces[] = {"apnic|CN|ipv4|1.0.",
                          "apnic|KR|ipv4|9.",
                          "|CN|ipv6|2400:db8::|32|x",
                          "ripencc|CN|ipv4|5.",
                          "\r",
                          "",  // stands for a NUL byte
                          "\"|CN|ipv4|\"",
                          "|256|20110414|x",
                          "|1024|",
                          "0.0|768|x",
                          "|CN|ipv",
                          "CN"};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    const int parts = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < parts; ++p) {
      const std::size_t which = random() % std::size(pieces);
      if (which == 5) {
        text.push_back('\0');
      } else {
        text += pieces[which];
      }
    }
    if (random() % 50 == 0) text += std::string(300000, 'x');  // longer than a part
    if (random() % 7 != 0) text += std::to_string(random() % 256);
    text.push_back('\n');
  }
  if (random() % 2 == 0) text.pop_back();  // a last line without LF
  return text;
}

// The lines of every piece of the file, joined in the file's order.
std::string JoinedPieces(const std::string& path, std::size_t pieceSize, RecordingToolkit& toolkit,
                         const std::function<void(char* begin, char* end)>& look = {}) {
  CMyFile source(path, toolkit);
  std::optional<LinePieces> file = source.OpenInPieces(path.c_str());
  std::string joined;
  PieceBuffer buffer;
  for (std::size_t i = 0; file && i < file->Count(pieceSize); ++i) {
    char* begin = nullptr;
    char* end = nullptr;
    std::string reason;
    EXPECT_TRUE(file->Read(i, pieceSize, buffer, begin, end, reason)) << reason;
    joined.append(begin, end);
    if (look) look(begin, end);
  }
  return joined;
}

TEST(LinePiecesRandomTest, PiecesHoldTheWholeFileInWholeLines) {
  std::mt19937 random(11);
  TempDir dir;
  RecordingToolkit toolkit;
  for (const std::size_t pieceSize : {std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
    const std::string text = RandomSource(random, 400);
    WriteFile(dir / "f", text);

    const std::string joined =
        JoinedPieces(dir / "f", pieceSize, toolkit, [](char* begin, char* end) {
          // Every piece ends after a LF, but the last, which is terminated.
          if (begin < end && end[-1] != '\n') {
            EXPECT_EQ(*end, '\0');
          }
        });

    EXPECT_EQ(joined, text) << pieceSize;
  }
  EXPECT_TRUE(toolkit.boxes.empty());
}

// Reading in pieces takes the same records, with the same texts and
// families, as the search over a loaded slot, wherever the pieces end.
TEST(LinePiecesRandomTest, RecordsOverPieces_AreTheSlotsRecords) {
  std::mt19937 random(5);
  TempDir dir;
  RecordingToolkit toolkit;
  for (int round = 0; round < 20; ++round) {
    const std::string text = RandomSource(random, 300);
    WriteFile(dir / "f", text);
    SourceSlot slot;
    slot.path = dir / "f";
    LoadSource(slot, toolkit);
    for (const char* code : {"CN", "KR", ""}) {
      for (const Family family : {Family::kIpv4, Family::kIpv6, Family::kBoth}) {
        const std::string pattern = family == Family::kBoth   ? "|" + std::string(code) + "|ipv"
                                    : family == Family::kIpv6 ? SelectionPattern(code, "ipv6")
                                                              : SelectionPattern(code, "ipv4");
        std::vector<std::pair<std::string, bool>> fromSlot;
        ForEachSelectedLine(slot, pattern, [&](const char* line) {
          const Owned owned = OwnedBy(line, code, family);
          if (owned != Owned::kNot) fromSlot.emplace_back(line, owned == Owned::kIpv6);
          return true;
        });
        std::vector<std::pair<std::string, bool>> fromPieces;
        const PatternSearch search(pattern);
        JoinedPieces(slot.path, 1 + random() % 5000, toolkit, [&](char* begin, char* end) {
          ForEachOwnedLineIn(begin, end, search, code, family,
                             [&](std::string_view record, bool ipv6) {
                               fromPieces.emplace_back(std::string(record), ipv6);
                             });
        });

        ASSERT_EQ(fromPieces, fromSlot) << pattern << " in round " << round;
      }
    }
  }
  EXPECT_TRUE(toolkit.boxes.empty());
}

// A pass that reads its file in pieces writes what a pass over the loaded
// slot writes, and reports the same, for every family, with merging, and
// for pieces of any size.
TEST(StreamPassTest, EveryFamily_WritesAndReportsAsThePassOverTheSlot) {
  std::mt19937 random(3);
  for (const Family family : {Family::kIpv4, Family::kIpv6, Family::kBoth}) {
    for (const bool merge : {false, true}) {
      const std::size_t pieceSize = merge ? 97 : kPieceSize;
      TempDir loaded;
      TempDir streamed;
      for (const SlotInfo& info : kSlotInfo) {
        const std::string text = RandomSource(random, 700);
        WriteFile(loaded / info.fileName, text);
        WriteFile(streamed / info.fileName, text);
      }
      std::string files[2];
      std::string logs[2];
      for (const bool stream : {false, true}) {
        const TempDir& dir = stream ? streamed : loaded;
        RecordingToolkit toolkit;
        SourceSlots slots;
        PointSlotsAt(dir, slots);
        PassOptions options;
        options.family = family;
        options.merge = merge;
        options.stream = stream;
        options.pieceSize = pieceSize;
        ShownDenyList denyList(slots, toolkit, options);
        denyList.WriteCommand("CN");
        denyList.WriteCommand("CN");
        files[stream] = ReadFile(dir / "_CN.deny");
        logs[stream] = toolkit.items[kItemLog];
        EXPECT_TRUE(toolkit.boxes.empty());
        EXPECT_EQ(slots[2].nBuff, stream ? 0 : 700) << "a streamed slot stays empty";
        std::string log = logs[stream];
        for (std::size_t at; (at = log.find(dir.path())) != std::string::npos;)
          log.replace(at, dir.path().size(), "DIR");
        logs[stream] = log;
      }
      EXPECT_NE(files[0].find("    Deny from "), std::string::npos);
      EXPECT_EQ(files[1], files[0]) << static_cast<int>(family) << merge;
      EXPECT_EQ(logs[1], logs[0]) << static_cast<int>(family) << merge;
    }
  }
}

TEST(StreamPassTest, SourceThatCannotBeRead_GivesOnlyTheSumLinesAsALoadFailureDoes) {
  TempDir dir;
  WriteFile(dir / "delegated-apnic-extended-latest", "apnic|CN|ipv4|1.0.1.0|256|x\n");
  RecordingToolkit toolkit;
  SourceSlots slots;
  PointSlotsAt(dir, slots);
  // Slot 3 is a folder: "I failed in file opening.".
  std::filesystem::create_directory(slots[3].path);
  PassOptions options;
  options.stream = true;

  ShownDenyList(slots, toolkit, options).WriteCommand("CN");

  EXPECT_EQ(ReadFile(dir / "_CN.deny"),
            "#  Sum is 0\n    Deny from 1.0.1.0/24\n#  Sum is 256\n#  Sum is 256\n#  Sum is 256\n"
            "#  Sum is 256\n");
  ASSERT_EQ(toolkit.boxes.size(), 4u);  // slots 1, 3, 4 and 5
  EXPECT_EQ(toolkit.boxes[1].text, slots[3].path + "\r\n\r\nI failed in file opening.");
}

}  // namespace
}  // namespace zelvan
