#ifndef ZELVAN_LOADSOURCE_H
#define ZELVAN_LOADSOURCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sourceslot.h"
#include "toolkit.h"

namespace zelvan {

// Splits the first `count` bytes of data into lines in place and rewrites
// `lines` from entry 0. Every CR and every LF becomes NUL; a line starts at 0
// and after each LF that is not the last byte. The byte at data[count] must be
// NUL. Returns the number of lines.
std::size_t SplitLines(char* data, std::size_t count, std::vector<const char*>& lines);

// Reads the slot's file and splits it; sets nBuff and returns it. A failure
// has been shown to the user and leaves nBuff 0.
std::int32_t LoadSource(SourceSlot& slot, Toolkit& toolkit);

}  // namespace zelvan

#endif  // ZELVAN_LOADSOURCE_H
