#include "setform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "denylist.h"
#include "ipv6record.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "tempdir.h"
#include "workerpool.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

const std::string kTable = "zelvan";
const std::string kZz = "ZZ";

Ipv4Range Range4(std::uint32_t first, std::uint32_t last) {
  Ipv4Range range;
  range.first = first;
  range.last = last;
  return range;
}

// The loader text of sets that the form can take.
std::string TextOf(LineForm form, const std::string& code, Family family, SetRanges& ranges,
                   WorkerPool* pool = nullptr) {
  std::string text;
  std::string err;
  EXPECT_TRUE(SetLoaderText(form, SetsRequest{kTable, code, family, ranges, pool}, text, &err))
      << err;
  return text;
}

TEST(SetFormTest, NftFile_DeclaresFlushesAndAddsTheMergedBlocks) {
  SetRanges ranges;
  // Overlapping and touching, as records of two registries can be.
  ranges.ipv4 = {{Range4(0x0A000100, 0x0A0001FF)},
                 {Range4(0x0A000000, 0x0A0000FF), Range4(0x0A000080, 0x0A0000FF)}};
  const std::string text = TextOf(LineForm::kNft, "CN", Family::kBoth, ranges);
  EXPECT_EQ(text,
            "add table inet zelvan\n"
            "add set inet zelvan CN_v4 { type ipv4_addr; flags interval; auto-merge; }\n"
            "flush set inet zelvan CN_v4\n"
            "add element inet zelvan CN_v4 { 10.0.0.0/23 }\n"
            "add table inet zelvan\n"
            "add set inet zelvan CN_v6 { type ipv6_addr; flags interval; auto-merge; }\n"
            "flush set inet zelvan CN_v6\n");
}

TEST(SetFormTest, IpsetFile_FillsANewSetAndSwapsItIn_WithNoZeroPrefix) {
  SetRanges ranges;
  ranges.ipv6 = {std::vector<Ipv6Range>{{0, ~Uint128{0}}}};
  const std::string text = TextOf(LineForm::kIpset, "ZZ", Family::kIpv6, ranges);
  EXPECT_EQ(text,
            "create ZZ_v6 hash:net family inet6 maxelem 1048576 -exist\n"
            "create ZZ_v6-new hash:net family inet6 maxelem 1048576 -exist\n"
            "flush ZZ_v6-new\n"
            "add ZZ_v6-new ::/1\n"
            "add ZZ_v6-new 8000::/1\n"
            "swap ZZ_v6-new ZZ_v6\n"
            "destroy ZZ_v6-new\n");
}

// Sets of thousands of blocks are formatted in pieces on the workers; the
// pieces join into the same one command, or lines, as a single piece.
TEST(SetFormTest, LargeSetsFormattedByWorkers_ListEveryBlockOnceInOrder) {
  SetRanges ranges;
  std::string nftElements;
  std::string ipsetLines;
  constexpr int kBlocks = 2600;  // more than two pieces
  // In lists of a hundred ranges, as pieces of a file give them.
  const auto add = [](auto& lists, const auto& range) {
    if (lists.empty() || lists.back().size() == 100) lists.emplace_back();
    lists.back().push_back(range);
  };
  for (int i = kBlocks - 1; i >= 0; --i) {
    // Every other /24 of 10.0.0.0/8, given in descending order.
    const auto first = static_cast<std::uint32_t>(0x0A000000 + i * 512);
    add(ranges.ipv4, Range4(first, first + 255));
  }
  for (int i = 0; i < kBlocks; ++i) {
    const std::string block =
        "10." + std::to_string(i * 2 / 256) + "." + std::to_string(i * 2 % 256) + ".0/24";
    nftElements += (i == 0 ? "" : ", ") + block;
    ipsetLines += "add CN_v4-new " + block + "\n";
  }
  for (int i = 0; i < 1500; ++i) {
    const Uint128 first = (Uint128{0x2400} << 112) + (Uint128{static_cast<unsigned>(i) * 2} << 80);
    add(ranges.ipv6, Ipv6Range{first, first + ((Uint128{1} << 80) - 1)});
  }

  for (const LineForm form : {LineForm::kNft, LineForm::kIpset}) {
    SetRanges alone = ranges;
    SetRanges shared = ranges;
    WorkerPool pool(4);
    // The sets go only to threads that run already, as after a read.
    pool.Run(4, [](std::size_t, unsigned) {});
    const std::string text = TextOf(form, "CN", Family::kBoth, alone);
    EXPECT_EQ(TextOf(form, "CN", Family::kBoth, shared, &pool), text);
    if (form == LineForm::kNft) {
      EXPECT_NE(text.find("add element inet zelvan CN_v4 { " + nftElements + " }\n"),
                std::string::npos);
      EXPECT_NE(text.find("add element inet zelvan CN_v6 { 2400::/48, 2400:0:2::/48, "),
                std::string::npos);
    } else {
      EXPECT_NE(text.find("flush CN_v4-new\n" + ipsetLines + "swap CN_v4-new CN_v4\n"),
                std::string::npos);
      std::size_t lines = 0;
      for (std::size_t at = 0; (at = text.find("add CN_v6-new ", at)) != std::string::npos; ++at)
        ++lines;
      EXPECT_EQ(lines, 1500u);
    }
  }
}

// ipset stops filling a set at its maxelem and leaves the new set behind:
// a set of one block more is refused whole, with the reason, and one of
// exactly the bound is written. nft has no such bound.
TEST(SetFormTest, IpsetSetOfMoreBlocksThanItsBound_IsRefusedAndOfExactlyTheBoundWritten) {
  struct Case {
    LineForm form;
    std::size_t blocks;
    bool written;
  };
  const Case cases[] = {
      {LineForm::kIpset, kIpsetMaxElements, true},
      {LineForm::kIpset, kIpsetMaxElements + 1, false},
      {LineForm::kNft, kIpsetMaxElements + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blocks) + (c.form == LineForm::kNft ? " nft" : " ipset"));
    // Every other address: no two blocks merge.
    SetRanges ranges;
    ranges.ipv4.emplace_back();
    for (std::size_t i = 0; i < c.blocks; ++i)
      ranges.ipv4.back().push_back(Range4(static_cast<std::uint32_t>(0x0A000000 + 2 * i),
                                          static_cast<std::uint32_t>(0x0A000000 + 2 * i)));
    WorkerPool pool(2);
    pool.Run(2, [](std::size_t, unsigned) {});
    std::string text = "before";
    std::string err;
    const bool written =
        SetLoaderText(c.form, SetsRequest{kTable, kZz, Family::kBoth, ranges, &pool}, text, &err);
    EXPECT_EQ(written, c.written) << err;
    if (!c.written) {
      EXPECT_EQ(err,
                "the set ZZ_v4 would hold 1048577 blocks, more than the 1048576 that an "
                "ipset set of this form can hold");
      EXPECT_EQ(text, "before");
      continue;
    }
    std::size_t elements = 0;
    const std::string element = c.form == LineForm::kIpset ? "add ZZ_v4-new " : "/32";
    for (std::size_t at = 0; (at = text.find(element, at)) != std::string::npos; ++at)
      ++elements;
    EXPECT_EQ(elements, c.blocks);
  }
}

TEST(SetFormTest, SetNameProblem_NamesWhatEachFormCannotTake) {
  struct Case {
    LineForm form;
    std::string code;
    const char* problem;
  };
  const Case cases[] = {
      {LineForm::kNft, "CN", nullptr},
      {LineForm::kNft, "_x", nullptr},
      // CODE_v4 is no word of nft's, whatever the code.
      {LineForm::kNft, "counter", nullptr},
      {LineForm::kNft, "1A", kNftDigitFirst},
      {LineForm::kNft, "00", kNftDigitFirst},
      {LineForm::kIpset, "1A", nullptr},
      {LineForm::kNft, "C N", kNoSetName},
      {LineForm::kIpset, std::string(25, 'A'), kNoSetName},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(FormOf(c.form).nameProblem(c.code), c.problem)
        << c.code << (c.form == LineForm::kNft ? " nft" : " ipset");
}

TEST(SetFormTest, SetNames_AreLettersDigitsAndUnderscoreThatFitIpset) {
  EXPECT_TRUE(IsSetName("CN"));
  EXPECT_TRUE(IsSetName("my_table1"));
  EXPECT_TRUE(IsSetName(std::string(24, 'A')));
  EXPECT_FALSE(IsSetName(std::string(25, 'A')));
  EXPECT_FALSE(IsSetName(""));
  EXPECT_FALSE(IsSetName("C N"));
  EXPECT_FALSE(IsSetName("CN;"));
}

// The sets take every registry's records of the code, merged across the
// registries; the sum lines still tell each registry's part; --all writes
// each code's file as the code alone does.
TEST(SetFormTest, SetsOverFiveRegistries_AreMergedAcrossThemAndAllWritesTheSame) {
  const std::string apnic = "apnic|US|ipv4|167.220.248.0|2048|20000101|allocated\n";
  const std::string arin = "arin|US|ipv4|167.208.0.0|1048576|19920101|assigned\n";
  for (const LineForm form : {LineForm::kNft, LineForm::kIpset}) {
    TempDir one;
    TempDir all;
    for (const TempDir* dir : {&one, &all}) {
      WriteFile(*dir / "delegated-apnic-extended-latest", apnic);
      WriteFile(*dir / "delegated-arin-extended-latest", arin);
    }
    PassOptions options;
    options.form = form;
    RecordingToolkit toolkit;
    SourceSlots slots;
    PointSlotsAt(one, slots);
    ShownDenyList(slots, toolkit, options).WriteCommand("US");
    SourceSlots allSlots;
    PointSlotsAt(all, allSlots);
    ShownDenyList(allSlots, toolkit, options).WriteAll();

    const std::string name = form == LineForm::kNft ? "_US.nft" : "_US.ipset";
    const std::string text = ReadFile(one / name);
    EXPECT_EQ(text.rfind("#  Sum is 0\n#  Sum is 2048\n#  Sum is 1050624\n#  Sum is 1050624\n"
                         "#  Sum is 1050624\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("167.208.0.0/12"), std::string::npos) << text;
    EXPECT_EQ(text.find("167.220.248.0"), std::string::npos) << "not merged: " << text;
    EXPECT_EQ(ReadFile(all / name), text);
  }
}

}  // namespace
}  // namespace zelvan
