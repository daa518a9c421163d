#ifndef ZELVAN_MENDEDUTF8_H
#define ZELVAN_MENDEDUTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvan {

// The bytes of the UTF-8 character that `text` starts with, 1 to 4, or 0
// when it starts with none: an empty text, a byte that starts no character,
// a cut or overlong sequence, a surrogate, or past U+10FFFF.
std::size_t Utf8Length(std::string_view text);

// The text with each byte that is no UTF-8 as U+FFFD, for the forms whose
// readers take UTF-8 alone (a file's name in Latin-1 would make them refuse
// the whole list).
std::string MendedUtf8(std::string_view text);

}  // namespace zelvan

#endif  // ZELVAN_MENDEDUTF8_H
