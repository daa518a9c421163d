#ifndef ZELVAN_SPLITFIELDS_H
#define ZELVAN_SPLITFIELDS_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvan {

// After this many fields the rest of the text, separators included, is one more field.
constexpr std::size_t kMaxSplitFields = 65536;

// Splits text on the separator into `fields` (rewritten from entry 0; views
// into text) and returns their number. A separator inside a double-quoted run
// is an ordinary character; within a run a pair of quotes, or a quote after a
// backslash, does not end it. Quotes stay in the fields. An empty text gives
// one empty field, a trailing separator a last empty field.
std::int32_t SplitFields(std::string_view text, std::vector<std::string_view>& fields,
                         char separator);

// Fields 3 and 4 of text (the start and the value of a record), as
// SplitFields on '|' gives them; false when it gives five fields or fewer.
// A text without a double quote needs no split: four separators tell.
// `fields` is room for the split of one that has a quote.
bool StartAndValueFields(std::string_view text, std::vector<std::string_view>& fields,
                         std::string_view& start, std::string_view& value);

}  // namespace zelvan

#endif  // ZELVAN_SPLITFIELDS_H
