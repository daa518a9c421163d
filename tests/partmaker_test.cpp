#include "partmaker.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelvan
