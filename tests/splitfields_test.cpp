#include "splitfields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "findpattern.h"

namespace zelvan {
namespace {

using ::testing::ElementsAreArray;

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, SplitsOnSeparatorsOutsideQuotes) {
  std::vector<std::string_view> fields{"stale", "stale", "stale", "stale", "stale", "stale"};

  const std::int32_t n = SplitFields(GetParam().text, fields, '|');

  EXPECT_EQ(n, static_cast<std::int32_t>(GetParam().fields.size()));
  EXPECT_THAT(std::vector<std::string>(fields.begin(), fields.end()),
              ElementsAreArray(GetParam().fields));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitFieldsTest,
    ::testing::Values(SplitCase{"Record",
                                "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated",
                                {"apnic", "CN", "ipv4", "1.0.1.0", "256", "20110414", "allocated"}},
                      SplitCase{"EmptyText", "", {""}},
                      SplitCase{"TrailingSeparator", "a|b|", {"a", "b", ""}},
                      SplitCase{"EmptyFields", "||", {"", "", ""}},
                      SplitCase{"QuotedSeparator", "a|\"b|c\"|d", {"a", "\"b|c\"", "d"}},
                      SplitCase{"PairOfQuotesInsideARun", "\"x\"\"|y\"|z", {"\"x\"\"|y\"", "z"}},
                      SplitCase{"BackslashBeforeQuote", "\"x\\\"|y\"|z", {"\"x\\\"|y\"", "z"}},
                      SplitCase{"UnclosedRunLastsToTheEnd", "a|\"b|c", {"a", "\"b|c"}},
                      SplitCase{"QuoteInsideAField", "a\"b|c\"|d", {"a\"b|c\"", "d"}}),
    [](const auto& test) { return test.param.name; });

TEST(SplitFieldsTest, AfterTheLastStoredField_TheRestIsOneField) {
  std::string text(kMaxSplitFields + 2, '|');
  std::vector<std::string_view> fields;

  EXPECT_EQ(SplitFields(text, fields, '|'), static_cast<std::int32_t>(kMaxSplitFields + 1));
  EXPECT_EQ(fields.back(), "||");
}

struct FindCase {
  const char* text;
  const char* pattern;
  std::int32_t position;
};

TEST(FindPatternTest, GivesTheFirstOneBasedPositionOrZero) {
  const FindCase cases[] = {
      {"apnic|CN|ipv4|1.0.1.0|256", "|CN|ipv4|", 6},
      {"apnic|cn|ipv4|1.0.1.0|256", "|CN|ipv4|", 0},
      {"apnic|CN|ipv6|2001:db8::|32", "|CN|ipv4|", 0},
      {"x|CN|ipv4|y|CN|ipv4|", "|CN|ipv4|", 2},
      {"|CN|ipv4", "|CN|ipv4|", 0},
      {"abc", "", 1},
      {nullptr, "|", 0},
      {nullptr, "", 1},
  };
  for (const FindCase& c : cases)
    EXPECT_EQ(FindPattern(c.text, c.pattern), c.position)
        << (c.text ? c.text : "(null)") << " / " << c.pattern;
}

// The short way to fields 3 and 4 must give what the split gives, quotes,
// backslashes, short lines and empty fields included.
TEST(StartAndValueFieldsTest, GivesTheFieldsOfTheSplit) {
  std::mt19937 random(9);
  const char alphabet[] = {'|', '|', '|', 'a', '1', '.', '"', '\\', ' '};
  std::vector<std::string_view> fields;
  std::vector<std::string_view> scratch;
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 64, 'x');
    // Every other text has few marks, so that its fields span the sixteen
    // bytes the search looks at at a time.
    const bool sparse = round % 2 == 1;
    for (char& c : text)
      c = !sparse              ? alphabet[random() % sizeof alphabet]
          : random() % 10 == 0 ? '|'
          : random() % 40 == 0 ? '"'
                               : 'a';
    if (round % 3 == 0) text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    std::string_view start = "unset";
    std::string_view value = "unset";

    const bool found = StartAndValueFields(text, scratch, start, value);

    const bool expected = SplitFields(text, fields, '|') > 4;
    ASSERT_EQ(found, expected) << text;
    if (!expected) continue;
    ASSERT_EQ(start, fields[3]) << text;
    ASSERT_EQ(value, fields[4]) << text;
  }
}

}  // namespace
}  // namespace zelvan
