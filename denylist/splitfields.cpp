/*
 * Cuts a line into fields at a separator, passing over separators inside double quotes. The fields
 * are views into the caller's text, quotes included, so that text must outlive them.
 */
#include "splitfields.h"

namespace zelvan {

std::int32_t SplitFields(std::string_view text, std::vector<std::string_view>& fields,
                         char separator) {
  fields.clear();
  std::size_t fieldStart = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') continue;
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;  // a pair stands for one literal quote
      } else if (text[i - 1] != '\\') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields.push_back(text.substr(fieldStart, i - fieldStart));
      fieldStart = i + 1;
      // The rest goes in whole as one more field, so at most kMaxSplitFields + 1 come back.
      if (fields.size() == kMaxSplitFields) break;
    }
  }
  fields.push_back(text.substr(fieldStart));
  return static_cast<std::int32_t>(fields.size());
}

}  // namespace zelvan
