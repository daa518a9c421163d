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
      if (fields.size() == kMaxSplitFields) break;
    }
  }
  fields.push_back(text.substr(fieldStart));
  return static_cast<std::int32_t>(fields.size());
}

bool StartAndValueFields(std::string_view text, std::vector<std::string_view>& fields,
                         std::string_view& start, std::string_view& value) {
  constexpr std::size_t kStart = 3;
  constexpr std::size_t kValue = 4;
  // One look at each byte up to the value's end: the bars that end the
  // fields before it, or a quote, which only the full split reads right.
  std::size_t bars[kValue + 1];
  std::size_t found = 0;
  for (std::size_t i = 0; i < text.size() && found <= kValue; ++i) {
    const char c = text[i];
    if (c == '|') {
      bars[found++] = i;
    } else if (c == '"') {
      if (SplitFields(text, fields, '|') <= static_cast<std::int32_t>(kValue)) return false;
      start = fields[kStart];
      value = fields[kValue];
      return true;
    }
  }
  // A quote after the value's end cannot change the fields before it.
  if (found < kValue) return false;
  start = text.substr(bars[kStart - 1] + 1, bars[kStart] - bars[kStart - 1] - 1);
  const std::size_t valueEnd = found > kValue ? bars[kValue] : text.size();
  value = text.substr(bars[kValue - 1] + 1, valueEnd - bars[kValue - 1] - 1);
  return true;
}

}  // namespace zelvan
