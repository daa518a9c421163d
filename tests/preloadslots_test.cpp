#include "preloadslots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cmyfile.h"
#include "holdsrecords.h"
#include "loadsource.h"
#include "recordingtoolkit.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;
using Outcome = SlotPreloader::Outcome;

constexpr std::size_t kPiece = SlotPreloader::kPieceBytes;

// A text of random lines that runs over several pieces, with a LF as the last
// byte of a piece, a CR LF split between two pieces and a line that spans one.
std::string AcrossPieces() {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 3 * kPiece + 1000) {
    const std::size_t length = random() % 90;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>('a' + random() % 26));
    text += random() % 5 == 0 ? "\r\n" : "\n";
  }
  text[kPiece - 1] = '\n';
  text[2 * kPiece - 1] = '\r';
  text[2 * kPiece] = '\n';
  for (std::size_t i = 3 * kPiece - 200; i < 3 * kPiece + 200; ++i)
    text[i] = 'x';
  return text;
}

// The slot as it is once loaded, to compare: data and zeros behind it, the
// line table, the counts.
struct Loaded {
  std::string bytes;
  std::vector<std::uint32_t> lines;
  std::size_t length;
  std::int32_t nBuff;
  bool operator==(const Loaded& other) const {
    return bytes == other.bytes && lines == other.lines && length == other.length &&
           nBuff == other.nBuff;
  }
};
Loaded Of(const SourceSlot& slot) {
  Loaded loaded{{}, {}, slot.length, slot.nBuff};
  if (slot.buffer) loaded.bytes.assign(slot.buffer.get(), slot.length + kBufferTail);
  loaded.lines.assign(slot.LineTable.begin(), slot.LineTable.begin() + slot.nBuff);
  return loaded;
}

// Each file preloaded into a slot equals the same file loaded by LoadSource:
// every line end, empty files and files of several pieces, any of the five
// slots at once.
TEST(SlotPreloader, EachFile_LoadsAsLoadSourceLoadsIt) {
  const std::vector<std::string> texts = {
      "a\r\nb\r\n",
      "a\nb",
      "a\n\nb\n",
      "\n",
      "",
      "a\rb\n",
      "a\rb\rc\r",
      std::string("a\0b\nc", 5),
      AcrossPieces(),
      std::string(kPiece, 'q') + "\n",
  };
  TempDir dir;
  SlotPreloader preloader(3);
  for (std::size_t first = 0; first < texts.size(); first += kSlotCount) {
    SourceSlots preloaded;
    SourceSlots loaded;
    std::array<bool, kSlotCount> wanted{};
    std::array<Outcome, kSlotCount> expected{};
    for (int slot = 1; slot <= kSlotCount && first + slot - 1 < texts.size(); ++slot) {
      const std::string path = dir / ("source" + std::to_string(first + slot));
      WriteFile(path, texts[first + slot - 1]);
      preloaded[slot].path = loaded[slot].path = path;
      wanted[slot - 1] = true;
      expected[slot - 1] = Outcome::kLoaded;
    }
    EXPECT_EQ(preloader.Preload(preloaded, wanted), expected);
    RecordingToolkit toolkit;
    for (int slot = 1; slot <= kSlotCount && wanted[slot - 1]; ++slot) {
      SCOPED_TRACE(first + slot);
      LoadSource(loaded[slot], toolkit);
      EXPECT_TRUE(Of(preloaded[slot]) == Of(loaded[slot]));
      EXPECT_EQ(preloaded[slot].nBuff, loaded[slot].nBuff);
    }
    EXPECT_TRUE(toolkit.boxes.empty());
  }
}

// What the pass would report is left to the pass: the slot stays as it was.
TEST(SlotPreloader, FilesThatCannotBeLoaded_AndSlotsNotAsked_StayAsTheyWere) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = dir / "good";
  WriteFile(good, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n");
  SourceSlots slots;
  slots[1].path = dir / "missing";
  slots[2].path = dir.path();  // a folder
  slots[3].path = fifo;
  slots[4].path = "";
  slots[5].path = good;
  SlotPreloader preloader;
  EXPECT_EQ(preloader.Preload(slots, {true, true, true, true, false}),
            (std::array<Outcome, kSlotCount>{Outcome::kNotLoaded, Outcome::kNotLoaded,
                                             Outcome::kNotLoaded, Outcome::kNotLoaded,
                                             Outcome::kNotAsked}));
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    EXPECT_EQ(slots[slot].nBuff, 0) << slot;
    EXPECT_EQ(slots[slot].buffer, nullptr) << slot;
  }
}

TEST(HoldsRecords, OnlyALineOfARecordCounts) {
  struct Case {
    const char* name;
    std::string text;
    bool holds;
  };
  const Case cases[] = {
      {"a record", "2|apnic|20261231|1|19830101|20261230|+0000\napnic|JP|ipv4|1.0.16.0|4096|x\n",
       true},
      {"an IPv6 record", "apnic|CN|ipv6|2001:250::|35\n", true},
      {"an AS number", "arin|US|asn|1|1|19840201|assigned\n", true},
      {"a record of no country", "ripencc||ipv4|2.0.0.0|256|20100712|reserved\n", true},
      {"header and summaries alone",
       "2|afrinic|20261231|3|19830101|20261230|+0000\n"
       "afrinic|*|ipv4|*|2|summary\n",
       false},
      {"four fields", "apnic|CN|ipv4|1.0.1.0\n", false},
      {"binary junk",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0|\xff|ipv",
                   16) +
           "\n\x01\x02",
       false},
      {"an empty file", "", false},
      {"a type of no record", "apnic|CN|ipv5|1.0.1.0|256\n", false},
  };
  TempDir dir;
  RecordingToolkit toolkit;
  for (const Case& c : cases) {
    SourceSlot slot;
    slot.path = dir / "source";
    WriteFile(slot.path, c.text);
    LoadSource(slot, toolkit);
    EXPECT_EQ(HoldsRecords(slot), c.holds) << c.name;
  }
  EXPECT_TRUE(toolkit.boxes.empty());
}

}  // namespace
}  // namespace zelvan
