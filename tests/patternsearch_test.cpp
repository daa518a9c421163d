#include "patternsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace zelvan {
namespace {

TEST(PatternSearchTest, FindsTheFirstOccurrence) {
  const std::string text = "apnic|KR|ipv4|1.0.0.0|256|x\napnic|CN|ipv4|1.0.1.0|256|CN|ipv4|\n";
  const char* begin = text.data();
  const char* end = begin + text.size();

  EXPECT_EQ(PatternSearch("|CN|ipv4|").Find(begin, end) - begin, 33);
  EXPECT_EQ(PatternSearch("|cn|ipv4|").Find(begin, end), nullptr);
  EXPECT_EQ(PatternSearch("|JP|ipv4|").Find(begin, end), nullptr);
  EXPECT_EQ(PatternSearch("\n").Find(begin, end) - begin, 27);
  EXPECT_EQ(PatternSearch("").Find(begin, end), begin);
  EXPECT_EQ(PatternSearch("|CN|ipv4|").Find(begin, begin + 40), nullptr);
}

// Every vector level must find what a plain search finds, also near the ends
// of the text, where a round would read past them.
TEST(PatternSearchTest, EveryVectorLevel_FindsWhatAPlainSearchFinds) {
  std::mt19937 random(11);
  const char alphabet[] = {'|', 'C', 'N', 'i', 'p', 'v', '4', 'x'};
  const std::string patterns[] = {"|CN|ipv4|", "||ipv4|", "|C", "NN", "|CNN|ipv4|"};
  for (const SimdLevel level : {SimdLevel::kNone, SimdLevel::kSse2, SimdLevel::kAvx2}) {
    if (level > BestSimdLevel()) continue;
    for (const std::string& pattern : patterns) {
      const PatternSearch search(pattern, level);
      for (int round = 0; round < 400; ++round) {
        std::string text(random() % 300, 'x');
        for (char& c : text)
          c = alphabet[random() % sizeof alphabet];
        // Plant the pattern now and then, at either end too.
        if (round % 3 == 0 && text.size() >= pattern.size())
          text.replace(round % 2 ? 0 : text.size() - pattern.size(), pattern.size(), pattern);
        const std::size_t from = text.empty() ? 0 : random() % text.size();
        // A block of the text's exact size, so that the sanitizers see a read past it.
        const std::unique_ptr<char[]> block(new char[text.size()]);
        std::copy(text.begin(), text.end(), block.get());

        const char* hit = search.Find(block.get() + from, block.get() + text.size());

        const std::size_t expected = std::string_view(text).find(pattern, from);
        if (expected == std::string_view::npos) {
          ASSERT_EQ(hit, nullptr) << pattern << " in " << text;
        } else {
          ASSERT_EQ(hit - block.get(), static_cast<std::ptrdiff_t>(expected))
              << pattern << " in " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelvan
