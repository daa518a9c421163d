#include "findpattern.h"

#include <cstring>

namespace zelvan {

std::int32_t FindPattern(const char* text, const char* pattern) {
  if (text == nullptr) text = "";
  if (pattern == nullptr) pattern = "";
  const char* hit = std::strstr(text, pattern);
  return hit == nullptr ? 0 : static_cast<std::int32_t>(hit - text + 1);
}

}  // namespace zelvan
