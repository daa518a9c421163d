#ifndef ZELVAN_PATTERNSEARCH_H
#define ZELVAN_PATTERNSEARCH_H

#include <cstddef>
#include <string>

#include "simdlevel.h"

namespace zelvan {

// Finds a fixed pattern in large byte ranges. Two of the pattern's bytes that
// are rare in delegation files (the country code's capitals, when there is one)
// filter sixteen positions at a time; a full compare confirms each candidate.
class PatternSearch {
 public:
  explicit PatternSearch(std::string pattern, SimdLevel level = BestSimdLevel());

  // The first occurrence in [begin, end), or nullptr when there is none.
  const char* Find(const char* begin, const char* end) const;

 private:
  std::string pattern_;
  std::size_t first_ = 0;   // offsets of the two filter bytes, first_ < second_
  std::size_t second_ = 0;  // when the pattern has two bytes or more
  SimdLevel level_;
};

}  // namespace zelvan

#endif  // ZELVAN_PATTERNSEARCH_H
