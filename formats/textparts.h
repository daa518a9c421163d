#ifndef ZELVAN_TEXTPARTS_H
#define ZELVAN_TEXTPARTS_H

#include <algorithm>
#include <string_view>

namespace zelvan {

// The small looks at a text that the checkers and readers of lists share.

inline bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

inline bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Takes `head` off the front of `text` when it is there.
inline bool TakePrefix(std::string_view& text, std::string_view head) {
  if (!StartsWith(text, head)) return false;
  text.remove_prefix(head.size());
  return true;
}

inline bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number as zelvan-deny writes it: no leading zeros.
inline bool IsDecimal(std::string_view text) {
  return IsDigits(text) && (text.size() == 1 || text[0] != '0');
}

}  // namespace zelvan

#endif  // ZELVAN_TEXTPARTS_H
