#ifndef ZELVAN_LOADSOURCE_H
#define ZELVAN_LOADSOURCE_H

#include <cstddef>
#include <cstdint>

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

  // Splits [begin, end), which follows the part split before.
  void Split(char* begin, char* end);

  // Ends the data at `end` and returns the number of lines.
  std::size_t Finish(const char* end);

 private:
  // Makes lines_ hold at least `more` entries behind the used ones.
  void MakeRoom(std::size_t more);

  LineTable& lines_;
  SimdLevel level_;
  std::size_t used_ = 0;  // lines_ is kept larger than this while splitting
};

// Splits the first `count` bytes of data into lines in place and rewrites
// `lines` from entry 0; returns the number of lines. The byte at data[count]
// must be NUL, so that a last line without a LF is terminated too.
std::size_t SplitLines(char* data, std::size_t count, LineTable& lines,
                       SimdLevel level = BestSimdLevel());

// Reads the slot's file and splits it; sets nBuff and returns it. A failure
// has been shown to the user and leaves nBuff 0.
std::int32_t LoadSource(SourceSlot& slot, Toolkit& toolkit);

}  // namespace zelvan

#endif  // ZELVAN_LOADSOURCE_H
