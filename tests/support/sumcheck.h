#ifndef ZELVAN_TESTS_SUMCHECK_H
#define ZELVAN_TESTS_SUMCHECK_H

#include <cstdint>
#include <string>

namespace zelvan::testing {

struct SumCheck {
  bool ok = true;
  std::string problem;  // the first line found wrong, and why
  int sumLines = 0;
  std::int64_t lastSum = 0;
  bool endsWithSum = false;  // the last line is a sum line
};

// Checks a deny file written by one Write into an empty file: every line is a
// whole "    Deny from A.B.C.D/P" line of an aligned block in canonical form,
// or a "#  Sum is N" line whose N is the number of addresses of the Deny
// lines above it.
SumCheck CheckSumLines(const std::string& content);

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_SUMCHECK_H
