#ifndef ZELVAN_FINDPATTERN_H
#define ZELVAN_FINDPATTERN_H

#include <cstdint>

namespace zelvan {

// 1-based position of the first occurrence of pattern in text, 0 when there
// is none. Plain byte comparison; a null text counts as empty.
std::int32_t FindPattern(const char* text, const char* pattern);

}  // namespace zelvan

#endif  // ZELVAN_FINDPATTERN_H
