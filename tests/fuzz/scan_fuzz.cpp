// Fuzzes the vector loops: the line splitter and the pattern search at every
// level this processor runs must give what the plain byte-by-byte loops give,
// and the codes that own a line must be those whose pattern its text holds.
// The texts lie in exact-size blocks, so the sanitizers see any over-read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "findpattern.h"
#include "fuzzcheck.h"
#include "loadsource.h"
#include "patternsearch.h"
#include "recordowner.h"
#include "simdlevel.h"
#include "sourceslot.h"

namespace zelvan::fuzz {
namespace {

constexpr SimdLevel kLevels[] = {SimdLevel::kNone, SimdLevel::kSse2, SimdLevel::kAvx2};

std::string LevelName(SimdLevel level) {
  return std::to_string(static_cast<int>(level));
}

// The data and one NUL behind it, in a block of exactly that size.
std::vector<char> Terminated(const std::uint8_t* data, std::size_t size) {
  std::vector<char> copy(size + 1, '\0');
  if (size > 0) std::memcpy(copy.data(), data, size);
  return copy;
}

void CheckSplitters(const std::uint8_t* data, std::size_t size) {
  const PlainSplit expected = SplitPlainly(reinterpret_cast<const char*>(data), size);
  // One table for every run, so that what an earlier split left in it must not matter.
  LineTable lines;
  // Parts of a size the input chooses, as the loader hands them over while it reads.
  const std::size_t part = size == 0 ? 1 : 1 + (data[0] * 37u) % 300;
  for (const SimdLevel level : kLevels) {
    if (level > BestSimdLevel()) continue;
    std::vector<char> whole = Terminated(data, size);
    const std::optional<std::size_t> split = SplitLines(whole.data(), size, lines, level);
    Check(split.has_value(), "SplitLines ran out of memory");
    const std::size_t count = *split;
    CheckSplit(expected, whole.data(), size, lines, count, "SplitLines level " + LevelName(level));

    std::vector<char> parts = Terminated(data, size);
    LineSplitter splitter(parts.data(), lines, level);
    for (std::size_t at = 0; at < size; at += part)
      splitter.Split(parts.data() + at, parts.data() + std::min(size, at + part));
    const std::optional<std::size_t> finished = splitter.Finish(parts.data() + size);
    Check(finished.has_value(), "LineSplitter ran out of memory");
    const std::size_t partsCount = *finished;
    CheckSplit(expected, parts.data(), size, lines, partsCount,
               "LineSplitter in parts of " + std::to_string(part) + ", level " + LevelName(level));
  }
}

// Every occurrence, one after the other, as the source pass walks the buffer.
std::vector<std::size_t> FindEvery(const PatternSearch& search, const char* begin,
                                   const char* end) {
  std::vector<std::size_t> hits;
  for (const char* from = begin; from <= end;) {
    const char* hit = search.Find(from, end);
    if (hit == nullptr) break;
    Check(hit >= from && hit < end, "hit outside the range searched");
    hits.push_back(static_cast<std::size_t>(hit - begin));
    from = hit + 1;
  }
  return hits;
}

std::vector<std::size_t> FindEveryPlainly(const std::string& pattern, const char* begin,
                                          std::size_t size) {
  std::vector<std::size_t> hits;
  for (std::size_t s = 0; pattern.size() <= size && s <= size - pattern.size(); ++s)
    if (std::memcmp(begin + s, pattern.data(), pattern.size()) == 0) hits.push_back(s);
  return hits;
}

void CheckSearch(const std::string& pattern, const std::uint8_t* data, std::size_t size) {
  // An exact-size block of its own, so that a read behind its end is seen.
  const std::vector<char> text(data, data + size);
  const char* begin = text.data();
  if (pattern.empty()) {
    for (const SimdLevel level : kLevels)
      Check(PatternSearch(pattern, level).Find(begin, begin + size) == begin,
            "an empty pattern is found at once");
    return;
  }
  const std::vector<std::size_t> expected = FindEveryPlainly(pattern, begin, size);
  for (const SimdLevel level : kLevels) {
    if (level > BestSimdLevel()) continue;
    const PatternSearch search(pattern, level);
    Check(FindEvery(search, begin, begin + size) == expected,
          "PatternSearch level " + LevelName(level) + " for a pattern of " +
              std::to_string(pattern.size()) + " bytes");
  }
}

// Line by line, as --all reads a piece: the text ends where the plain loop
// ends it, and a code owns the line exactly when the text holds its pattern.
void CheckOwners(const std::uint8_t* data, std::size_t size) {
  const std::vector<char> block(data, data + size);
  const char* const end = block.data() + size;
  for (const char* line = block.data(); line < end;) {
    const char* plainEnd = line;
    while (plainEnd < end && *plainEnd != '\n' && *plainEnd != '\r' && *plainEnd != '\0')
      ++plainEnd;
    std::vector<std::string> codes = {"CN", ""};
    const char* textEnd =
        ForEachCodeInLine(line, end, Family::kBoth, [&](std::string_view code, bool ipv6) {
          const std::string text(line, plainEnd);
          const std::string pattern = "|" + std::string(code) + (ipv6 ? "|ipv6|" : "|ipv4|");
          Check(FindPattern(text.c_str(), pattern.c_str()) != 0, "a code the text does not hold");
          codes.emplace_back(code);
        });
    Check(textEnd == plainEnd, "the text of a line ends elsewhere than at its CR, LF or NUL");
    const std::string text(line, plainEnd);
    for (const std::string& code : codes) {
      const bool v4 = FindPattern(text.c_str(), ("|" + code + "|ipv4|").c_str()) != 0;
      const bool v6 = FindPattern(text.c_str(), ("|" + code + "|ipv6|").c_str()) != 0;
      // A NUL in the text stops FindPattern; the owner rule sees no NUL there.
      const Owned owned = OwnedBy(text, code, Family::kBoth);
      Check(owned == (v4   ? Owned::kIpv4
                      : v6 ? Owned::kIpv6
                           : Owned::kNot),
            "OwnedBy differs from the pattern search");
    }
    const auto* lf = static_cast<const char*>(std::memchr(plainEnd, '\n', end - plainEnd));
    line = lf == nullptr ? end : lf + 1;
  }
}

// A whole run of lines, at every level, gives what each line alone gives.
void CheckRuns(const std::uint8_t* data, std::size_t size) {
  std::vector<char> run(data, data + size);
  run.push_back('\0');  // read at the end of the run, as in a piece
  const char* const begin = run.data();
  const char* const end = begin + size;
  const auto code = [](std::vector<std::string>& calls) {
    return [&calls](std::string_view found, bool ipv6) {
      calls.push_back(std::string(found) + (ipv6 ? "/6" : "/4"));
    };
  };
  const auto place = [begin](const char* start, const char* textEnd) {
    return "line " + std::to_string(start - begin) + "-" + std::to_string(textEnd - begin);
  };
  std::vector<std::string> expected;
  for (const char* start = begin; start < end;) {
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end - start));
    const char* lineEnd = lf != nullptr ? lf : end;
    expected.push_back(
        place(start, ForEachCodeInLine(start, lineEnd, Family::kBoth, code(expected))));
    start = lineEnd + 1;
  }
  for (const SimdLevel level : kLevels) {
    if (level > BestSimdLevel()) continue;
    std::vector<std::string> calls;
    ForEachCodeInLines(
        begin, end, Family::kBoth, code(calls),
        [&](const char* start, const char* textEnd) { calls.push_back(place(start, textEnd)); },
        level);
    Check(calls == expected, "ForEachCodeInLines level " + LevelName(level) +
                                 " differs from the lines taken one by one");
  }
}

}  // namespace
}  // namespace zelvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvan::fuzz;
  CheckSplitters(data, size);
  CheckOwners(data, size);
  CheckRuns(data, size);
  // The first byte chooses how many of the following bytes form a pattern of
  // their own; the rest is the text, searched for that and for the patterns
  // the source pass builds.
  if (size == 0) return 0;
  const std::size_t patternSize = std::min<std::size_t>(data[0] % 24, size - 1);
  const std::string own(reinterpret_cast<const char*>(data) + 1, patternSize);
  const std::uint8_t* text = data + 1 + patternSize;
  const std::size_t textSize = size - 1 - patternSize;
  for (const std::string& pattern :
       {own, std::string("|CN|ipv4|"), std::string("||ipv4|"), std::string("|"), std::string("\n")})
    CheckSearch(pattern, text, textSize);
  return 0;
}
