#include "partmaker.h"
#include "passoptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {
namespace {

Part WithText(std::vector<std::string> earlier, std::string lines, std::int64_t sum) {
  Part part;
  part.earlier = std::move(earlier);
  part.lines = std::move(lines);
  part.sum = sum;
  return part;
}

std::string TextOf(const Part& part) {
  std::string text;
  for (const std::string_view piece : part.Text())
    text += piece;
  return text;
}

// Parts put together from pieces, and from parts that were put together
// themselves, hold the pieces' texts in order, and their sums.
TEST(PartTest, Append_KeepsTheTextsInOrder_WhateverEachPartHolds) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"pieces", {}, "a\nb\nc\n"});
  cases.back().parts.push_back(WithText({}, "a\n", 1));
  cases.back().parts.push_back(WithText({}, "b\n", 2));
  cases.back().parts.push_back(WithText({}, "c\n", 3));
  cases.push_back({"empty pieces between", {}, "a\nc\n"});
  cases.back().parts.push_back(WithText({}, "", 0));
  cases.back().parts.push_back(WithText({}, "a\n", 1));
  cases.back().parts.push_back(WithText({}, "", 2));
  cases.back().parts.push_back(WithText({}, "c\n", 3));
  cases.push_back({"parts of pieces", {}, "a\nb\nc\nd\ne\n"});
  cases.back().parts.push_back(WithText({"a\n"}, "b\n", 1));
  cases.back().parts.push_back(WithText({"c\n", "d\n"}, "", 2));
  cases.back().parts.push_back(WithText({}, "e\n", 3));
  for (Case& c : cases) {
    Part whole;
    std::int64_t sum = 0;
    for (Part& part : c.parts) {
      sum += part.sum;
      whole.Append(std::move(part));
    }
    EXPECT_EQ(TextOf(whole), c.text) << c.name;
    EXPECT_EQ(whole.TextSize(), c.text.size()) << c.name;
    EXPECT_EQ(whole.sum, sum) << c.name;
    whole.Clear();
    EXPECT_EQ(whole.TextSize(), 0u) << c.name;
    EXPECT_EQ(TextOf(whole), "") << c.name;
  }
}

// Parts taken all at once hold what the same parts taken one by one hold:
// the texts and the ranges in order, whatever room the ranges had.
TEST(PartTest, AppendOfManyParts_IsAppendOfEachInTurn) {
  const auto parts = [] {
    std::vector<Part> made;
    for (std::uint32_t i = 0; i < 5; ++i) {
      Part part = WithText({}, std::to_string(i) + "\n", i);
      for (std::uint32_t r = 0; r < i; ++r)
        part.ranges4.push_back({i * 100 + r, i * 100 + r});
      part.ranges6.push_back({Uint128{i}, Uint128{i} + 1});
      made.push_back(std::move(part));
    }
    return made;
  };
  Part oneByOne;
  std::vector<Part> each = parts();
  for (Part& part : each)
    oneByOne.Append(std::move(part));
  for (const bool roomFirst : {false, true}) {
    Part atOnce;
    atOnce.ranges4.push_back({7, 9});
    if (roomFirst) atOnce.ranges4.reserve(64);
    atOnce.ranges4.clear();
    std::vector<Part> later = parts();
    atOnce.Append(later);
    EXPECT_EQ(TextOf(atOnce), TextOf(oneByOne));
    EXPECT_EQ(atOnce.sum, oneByOne.sum);
    ASSERT_EQ(atOnce.ranges4.size(), oneByOne.ranges4.size());
    for (std::size_t i = 0; i < atOnce.ranges4.size(); ++i)
      EXPECT_EQ(atOnce.ranges4[i].first, oneByOne.ranges4[i].first) << i;
    ASSERT_EQ(atOnce.ranges6.size(), 5u);
    for (std::size_t i = 0; i < atOnce.ranges6.size(); ++i)
      EXPECT_TRUE(atOnce.ranges6[i].first == Uint128{i}) << i;
  }
}

// A long text, taken record by record, is all the block lines in order,
// however the part holds it; moved out, it leaves the part with no text.
// A part's sum lines, and the reader of a list's sums and provenance, go by
// the comment syntax of every form that has no way of its own.
TEST(PartMakerTest, EveryFormWithoutComments_IsADocumentThatTellsItsSumsItsOwnWay) {
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.name);
    EXPECT_EQ(form.commentStart == nullptr, form.commentEnd == nullptr);
    if (form.commentStart != nullptr) continue;
    EXPECT_EQ(form.kind, FormKind::kDocument);
    EXPECT_NE(form.sumsOf, nullptr);
    EXPECT_NE(form.provenanceLength, nullptr);
  }
}

TEST(PartMakerTest, LongText_HoldsEveryLineInOrder_AndMovesOutWhole) {
  PassOptions options;
  PartMaker maker(options);
  Part part;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string block = std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0";
    ASSERT_TRUE(
        maker.TakeRecord("apnic|JP|ipv4|41." + block + "|256|20110414|allocated", false, part));
    expected += "    Deny from 41." + block + "/24\n";
  }
  EXPECT_EQ(TextOf(part), expected);
  EXPECT_EQ(part.TextSize(), expected.size());
  EXPECT_EQ(part.blocks, 20000u);

  std::vector<std::string> texts{"before\n"};
  part.MoveTextTo(texts);
  std::string moved;
  for (const std::string& text : texts)
    moved += text;
  EXPECT_EQ(moved, "before\n" + expected);
  EXPECT_EQ(part.TextSize(), 0u);
  EXPECT_EQ(TextOf(part), "");
  EXPECT_EQ(part.sum, 20000 * 256);  // the sums stay
}

}  // namespace
}  // namespace zelvan
