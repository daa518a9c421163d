#ifndef ZELVAN_LOADSOURCE_H
#define ZELVAN_LOADSOURCE_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "filecalls.h"
#include "simdlevel.h"
#include "sourceslot.h"
#include "toolkit.h"

namespace zelvan {

// Splits data into lines in place, part by part as it arrives: every CR and
// every LF becomes NUL, and a line starts at the first byte and after each LF
// that is not the last byte of the data.
class LineSplitter {
 public:
  // Rewrites `lines` from entry 0.
  LineSplitter(char* data, LineTable& lines, SimdLevel level = BestSimdLevel());

  // Splits [begin, end), which follows the part split before. False once the
  // table could not grow: the splitter then stays failed.
  bool Split(char* begin, char* end);

  // Ends the data at `end` and returns the number of lines; nothing when the
  // table could not grow.
  std::optional<std::size_t> Finish(const char* end);

  // The line starts found so far, the first byte's among them: the table's
  // first entries, before Finish.
  std::size_t lines() const { return used_; }

 private:
  // Makes lines_ hold at least `more` entries behind the used ones.
  bool MakeRoom(std::size_t more);

  const char* base_;
  LineTable& lines_;
  SimdLevel level_;
  std::size_t used_ = 0;  // lines_ is kept larger than this while splitting
  bool failed_ = false;
};

// Splits the first `count` bytes of data into lines in place and rewrites
// `lines` from entry 0 with the offsets of the lines from data; returns the
// number of lines, or nothing when memory for the table ran out. The byte at
// data[count] must be NUL, so that a last line without a LF is terminated too.
std::optional<std::size_t> SplitLines(char* data, std::size_t count, LineTable& lines,
                                      SimdLevel level = BestSimdLevel());

// Reads the slot's file and splits it; sets nBuff and returns it. A failure
// has gone to `failures` (the window's box) and leaves nBuff 0; running out
// of memory for the file or its table is a read failure. The bytes are read
// by `calls`.
std::int32_t LoadSource(SourceSlot& slot, ReadFailures& failures,
                        FileCalls& calls = FileCalls::Standard());

}  // namespace zelvan

#endif  // ZELVAN_LOADSOURCE_H
