#ifndef ZELVAN_LINEFORM_H
#define ZELVAN_LINEFORM_H

#include <cstdint>
#include <string>
#include <string_view>

#include "passoptions.h"

namespace zelvan {

// Appends one line that denies (or, with `allow`, allows) `block` (an
// address, "/" and a prefix length) in the given form, ended by a line feed.
void AppendBlockLine(std::string& out, LineForm form, bool allow, std::string_view block);

// Appends the value in decimal, a minus sign first when negative.
void AppendDecimal(std::string& out, std::int64_t value);

}  // namespace zelvan

#endif  // ZELVAN_LINEFORM_H
