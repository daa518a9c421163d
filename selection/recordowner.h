#ifndef ZELVAN_RECORDOWNER_H
#define ZELVAN_RECORDOWNER_H

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZELVAN_RECORDOWNER_AVX2 1
#endif

#include <cstdint>
#include <cstring>
#include <string_view>

#include "family.h"
#include "simdlevel.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the word scan counts bytes from the low end");

namespace zelvan {

// The one rule of every pass for which records a code owns: a line's text
// (up to its first CR, LF or NUL) that holds "|CODE|ipv4|" is an IPv4 record
// of CODE, and one that holds "|CODE|ipv6|" an IPv6 record, compared byte for
// byte, anywhere in the line. A line that holds both for one code is its
// IPv4 record when the family has IPv4.

// What a line is to one code: not its record, or its record of one family.
enum class Owned { kNot, kIpv4, kIpv6 };

#ifdef __SSE2__
// The marks of the sixteen bytes at p, one bit a byte: `ends` for a CR, LF or
// NUL, `typeBars` for a '|' before an 'i', the only bars that can start
// "|ipv". Reads p[0] to p[16].
inline void MarkSixteen(const char* p, unsigned& ends, unsigned& typeBars) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  ends = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                     _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
  typeBars = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('|')), _mm_cmpeq_epi8(next, _mm_set1_epi8('i')))));
}
#endif

// Calls found(code, ipv6) for each "|CODE|TYPE|" whose type is of the family
// in the text of the line at `line`, in the order of the text (a code may come
// more than once), and gives where the text ends: at the first CR, LF or NUL,
// or at `limit`. Nothing at or past `limit` is read.
template <typename Found>
const char* ForEachCodeInLine(const char* line, const char* limit, Family family, Found found) {
  const char* field = nullptr;  // just past the '|' before the current field
  // "|CODE|ipv4|": bar is the '|' behind CODE. The bytes compared are no
  // line ends, so a match lies in the line's text.
  const auto atBar = [&](const char* bar) {
    if (field != nullptr && limit - bar >= 6 && bar[1] == 'i' && bar[2] == 'p' && bar[3] == 'v' &&
        bar[5] == '|') {
      const bool ipv4 = bar[4] == '4' && HasIpv4(family);
      const bool ipv6 = bar[4] == '6' && HasIpv6(family);
      if (ipv4 || ipv6) found(std::string_view(field, static_cast<std::size_t>(bar - field)), ipv6);
    }
    field = bar + 1;
  };
  // Eight bytes at a time where there is no SSE2, and for the rest.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = kOnes * 0x80;
  const auto marks = [](std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;
  };
  const char* p = line;
#ifdef __SSE2__
  // Sixteen bytes at a time, in one pass for the line's end and the bars that
  // can start "|ipv". The field before such a bar is found by looking back to
  // the bar before it.
  const auto atTypeBar = [&](const char* bar) {
    const char* before = bar;
    while (before > line && before[-1] != '|')
      --before;
    field = before > line ? before : nullptr;
    atBar(bar);
  };
  for (; limit - p >= 17; p += 16) {
    unsigned ends = 0;
    unsigned typeBars = 0;
    MarkSixteen(p, ends, typeBars);
    // Only the fields before the line's end count.
    if (ends != 0) typeBars &= (1u << __builtin_ctz(ends)) - 1;
    for (; typeBars != 0; typeBars &= typeBars - 1)
      atTypeBar(p + __builtin_ctz(typeBars));
    if (ends != 0) return p + __builtin_ctz(ends);
  }
  // The rest goes on from the last bar before p.
  field = p;
  while (field > line && field[-1] != '|')
    --field;
  if (field == line) field = nullptr;
#endif
  for (; limit - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // A high bit for each byte that may be one of these (a byte behind one
    // may be marked too, so each is checked).
    for (std::uint64_t m =
             marks(word, '|') | marks(word, '\n') | marks(word, '\r') | marks(word, 0);
         m != 0; m &= m - 1) {
      const char* at = p + __builtin_ctzll(m) / 8;
      if (*at == '|') {
        atBar(at);
      } else if (*at == '\n' || *at == '\r' || *at == '\0') {
        return at;
      }
    }
  }
  for (; p < limit; ++p) {
    if (*p == '\n' || *p == '\r' || *p == '\0') return p;
    if (*p == '|') atBar(p);
  }
  return limit;
}

#ifdef ZELVAN_RECORDOWNER_AVX2
// Calls atEnd(at) for each CR, LF or NUL and atTypeBar(bar) for each '|'
// before an 'i', in the order of the text, from p on in steps of 32 bytes
// while 33 are left before `limit`; gives where it stopped.
template <typename AtEnd, typename AtTypeBar>
__attribute__((target("avx2,bmi"))) const char* MarkLinesAvx2(const char* p, const char* limit,
                                                              AtEnd atEnd, AtTypeBar atTypeBar) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i bar = _mm256_set1_epi8('|');
  const __m256i i = _mm256_set1_epi8('i');
  for (; limit - p >= 33; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const auto ends = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, cr)),
                        _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()))));
    const auto typeBars = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, bar), _mm256_cmpeq_epi8(next, i))));
    for (unsigned marks = ends | typeBars; marks != 0; marks = _blsr_u32(marks)) {
      const char* at = p + _tzcnt_u32(marks);
      if ((ends & _blsi_u32(marks)) != 0) {
        atEnd(at);
      } else {
        atTypeBar(at);
      }
    }
  }
  return p;
}
#endif

// The same over a run of whole lines [begin, end), apart by LF, the last one
// ended by its LF or by the NUL at *end: for each line in order, found(code,
// ipv6) for each of its codes, then line(start, textEnd). One scan goes over
// the whole run, which costs far less than one a line when each is short.
// Every level gives the same calls.
template <typename Found, typename Line>
void ForEachCodeInLines(const char* begin, const char* end, Family family, Found found, Line line,
                        SimdLevel level = SimdLevel::kSse2) {
  const char* const limit = end + 1;  // *end may be read, and nothing past it
  const char* start = begin;          // of the current line
  const char* textEnd = nullptr;      // of its text, once met
  const auto atEnd = [&](const char* at) {
    if (textEnd == nullptr) textEnd = at;
    if (*at != '\n') return;
    line(start, textEnd);
    start = at + 1;
    textEnd = nullptr;
  };
  // A bar before an 'i' in the text that starts "|ipv4|" or "|ipv6|" of the
  // family, behind a field that follows another bar of the line.
  const auto atTypeBar = [&](const char* bar) {
    if (textEnd != nullptr || limit - bar < 6 || bar[2] != 'p' || bar[3] != 'v' || bar[5] != '|')
      return;
    const bool ipv4 = bar[4] == '4' && HasIpv4(family);
    const bool ipv6 = bar[4] == '6' && HasIpv6(family);
    if (!ipv4 && !ipv6) return;
    const char* field = bar;
    while (field > start && field[-1] != '|')
      --field;
    if (field > start) found(std::string_view(field, static_cast<std::size_t>(bar - field)), ipv6);
  };
  const char* p = begin;
#ifdef ZELVAN_RECORDOWNER_AVX2
  if (level == SimdLevel::kAvx2) p = MarkLinesAvx2(p, limit, atEnd, atTypeBar);
#endif
#ifdef __SSE2__
  for (; level != SimdLevel::kNone && limit - p >= 17; p += 16) {
    unsigned ends = 0;
    unsigned typeBars = 0;
    MarkSixteen(p, ends, typeBars);
    // In the order of the text: a line's end and a bar are never one byte.
    for (unsigned marks = ends | typeBars; marks != 0; marks &= marks - 1) {
      const unsigned bit = marks & (0u - marks);
      const char* at = p + __builtin_ctz(marks);
      if ((ends & bit) != 0) {
        atEnd(at);
      } else {
        atTypeBar(at);
      }
    }
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\n' || *p == '\r' || *p == '\0') {
      atEnd(p);
    } else if (*p == '|' && p[1] == 'i') {
      atTypeBar(p);
    }
  }
  if (start < end) line(start, textEnd != nullptr ? textEnd : end);
}

// The same for a text that holds no line end.
template <typename Found>
void ForEachCodeIn(std::string_view text, Family family, Found found) {
  ForEachCodeInLine(text.data(), text.data() + text.size(), family, found);
}

// What the line at `line` is to the codes for which isOwner(code) holds, by
// the rule above, and where its text ends (as ForEachCodeInLine).
template <typename IsOwner>
Owned OwnedWhere(const char* line, const char* limit, Family family, IsOwner isOwner,
                 const char*& textEnd) {
  Owned owned = Owned::kNot;
  textEnd = ForEachCodeInLine(line, limit, family, [&](std::string_view code, bool ipv6) {
    if (!isOwner(code)) return;
    if (!ipv6) {
      owned = Owned::kIpv4;
    } else if (owned == Owned::kNot) {
      owned = Owned::kIpv6;
    }
  });
  return owned;
}

// What the text is to the code, by the rule above.
inline Owned OwnedBy(std::string_view text, std::string_view code, Family family) {
  const char* end = nullptr;
  return OwnedWhere(
      text.data(), text.data() + text.size(), family,
      [&](std::string_view found) { return found == code; }, end);
}

}  // namespace zelvan

#endif  // ZELVAN_RECORDOWNER_H
