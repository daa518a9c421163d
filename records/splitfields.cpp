#include "splitfields.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
  bool quote = false;
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time, within the text: a bar or a quote is a mark.
  const __m128i barBytes = _mm_set1_epi8('|');
  const __m128i quoteBytes = _mm_set1_epi8('"');
  for (; i + 16 <= text.size() && found <= kValue && !quote; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const auto barMarks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, barBytes)));
    const auto quoteMarks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quoteBytes)));
    for (unsigned marks = barMarks | quoteMarks; marks != 0 && found <= kValue;
         marks &= marks - 1) {
      const auto at = static_cast<unsigned>(__builtin_ctz(marks));
      if ((quoteMarks >> at & 1u) != 0) {
        quote = true;
        break;
      }
      bars[found++] = i + at;
    }
  }
#endif
  for (; i < text.size() && found <= kValue && !quote; ++i) {
    if (text[i] == '|') {
      bars[found++] = i;
    } else if (text[i] == '"') {
      quote = true;
    }
  }
  if (quote) {
    if (SplitFields(text, fields, '|') <= static_cast<std::int32_t>(kValue)) return false;
    start = fields[kStart];
    value = fields[kValue];
    return true;
  }
  // A quote after the value's end cannot change the fields before it.
  if (found < kValue) return false;
  start = text.substr(bars[kStart - 1] + 1, bars[kStart] - bars[kStart - 1] - 1);
  const std::size_t valueEnd = found > kValue ? bars[kValue] : text.size();
  value = text.substr(bars[kValue - 1] + 1, valueEnd - bars[kValue - 1] - 1);
  return true;
}

}  // namespace zelvan
