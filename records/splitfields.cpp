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
  if (text.find('"') != std::string_view::npos) {
    if (SplitFields(text, fields, '|') <= static_cast<std::int32_t>(kValue)) return false;
    start = fields[kStart];
    value = fields[kValue];
    return true;
  }
  std::size_t from = 0;
  for (std::size_t field = 0; field < kStart; ++field) {
    const std::size_t bar = text.find('|', from);
    if (bar == std::string_view::npos) return false;
    from = bar + 1;
  }
  const std::size_t startEnd = text.find('|', from);
  if (startEnd == std::string_view::npos) return false;
  const std::size_t valueEnd = text.find('|', startEnd + 1);
  start = text.substr(from, startEnd - from);
  value = text.substr(startEnd + 1, valueEnd == std::string_view::npos ? std::string_view::npos
                                                                       : valueEnd - startEnd - 1);
  return true;
}

}  // namespace zelvan
