#ifndef ZELVAN_TESTS_FUZZ_FUZZCHECK_H
#define ZELVAN_TESTS_FUZZ_FUZZCHECK_H

// What the fuzz targets share: stopping at a broken rule so that libFuzzer keeps
// the input, the plain line split that every splitter must match, and the one
// place that knows how a line table points at its lines.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sourceslot.h"

namespace zelvan::fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// The data after splitting, and the offsets where its lines start.
struct PlainSplit {
  std::string bytes;
  std::vector<std::size_t> starts;
};

// Byte by byte, as simply as it can be said: every CR and LF becomes NUL, and a
// line starts at byte 0 and after each LF that is not the data's last byte.
inline PlainSplit SplitPlainly(const char* data, std::size_t size) {
  PlainSplit split{std::string(data, size), {}};
  if (size > 0) split.starts.push_back(0);
  for (std::size_t i = 0; i < size; ++i) {
    if (split.bytes[i] == '\n' && i + 1 < size) split.starts.push_back(i + 1);
    if (split.bytes[i] == '\n' || split.bytes[i] == '\r') split.bytes[i] = '\0';
  }
  return split;
}

// Where line i of the table starts, as an offset into the data it was split from.
inline std::size_t LineOffset(const LineTable& lines, std::size_t i, const char*) {
  return lines[i];
}

// Checks a split of `size` bytes at `data` that gave `count` lines in `lines`.
inline void CheckSplit(const PlainSplit& expected, const char* data, std::size_t size,
                       const LineTable& lines, std::size_t count, const std::string& what) {
  Check(count == expected.starts.size(), what + ": line count");
  Check(lines.size() >= count, what + ": table smaller than its count");
  for (std::size_t i = 0; i < count; ++i)
    Check(LineOffset(lines, i, data) == expected.starts[i],
          what + ": start of line " + std::to_string(i));
  Check(std::string(data, size) == expected.bytes, what + ": bytes after the split");
  Check(data[size] == '\0', what + ": terminator behind the data");
}

}  // namespace zelvan::fuzz

#endif  // ZELVAN_TESTS_FUZZ_FUZZCHECK_H
