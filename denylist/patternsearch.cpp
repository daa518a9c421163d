#include "patternsearch.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zelvan {
namespace {

// How common a byte is in delegation files; lower is rarer. Digits, '|', '.'
// and ':' fill the addresses and dates, lower case the registries, types,
// statuses and many ids; upper case A-F appears in hex ids, the other capitals
// almost only in country codes.
int Commonness(unsigned char c) {
  if ((c >= '0' && c <= '9') || c == '|' || c == '.' || c == ':') return 9;
  if (c >= 'a' && c <= 'z') return 6;
  if (c == '-' || c == '*') return 5;
  if (c >= 'A' && c <= 'F') return 4;
  if (c >= 'G' && c <= 'Z') return 2;
  return 1;
}

// The vector scans test whole rounds of starts from s on, while every load
// stays inside the text, and return the first match, or nullptr with s where
// they stopped.
#if defined(__x86_64__)
const char* ScanSse2(const char*& s, const char* lastStart, const std::string& pattern,
                     std::size_t first, std::size_t second) {
  const __m128i wantFirst = _mm_set1_epi8(pattern[first]);
  const __m128i wantSecond = _mm_set1_epi8(pattern[second]);
  for (; lastStart - s >= 15; s += 16) {
    const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first));
    const __m128i atSecond = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + second));
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(atFirst, wantFirst), _mm_cmpeq_epi8(atSecond, wantSecond))));
    for (; candidates != 0; candidates &= candidates - 1) {
      const char* start = s + __builtin_ctz(candidates);
      if (std::memcmp(start, pattern.data(), pattern.size()) == 0) return start;
    }
  }
  return nullptr;
}

__attribute__((target("avx2,bmi"))) const char* ScanAvx2(const char*& s, const char* lastStart,
                                                         const std::string& pattern,
                                                         std::size_t first, std::size_t second) {
  const __m256i wantFirst = _mm256_set1_epi8(pattern[first]);
  const __m256i wantSecond = _mm256_set1_epi8(pattern[second]);
  for (; lastStart - s >= 31; s += 32) {
    const __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + first));
    const __m256i atSecond = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + second));
    auto candidates = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(atFirst, wantFirst), _mm256_cmpeq_epi8(atSecond, wantSecond))));
    for (; candidates != 0; candidates = _blsr_u32(candidates)) {
      const char* start = s + _tzcnt_u32(candidates);
      if (std::memcmp(start, pattern.data(), pattern.size()) == 0) return start;
    }
  }
  return nullptr;
}
#endif

}  // namespace

PatternSearch::PatternSearch(std::string pattern, SimdLevel level)
    : pattern_(std::move(pattern)), level_(level) {
  if (pattern_.size() < 2) return;
  auto rarity = [this](std::size_t i) {
    return Commonness(static_cast<unsigned char>(pattern_[i]));
  };
  std::size_t a = 0;
  for (std::size_t i = 1; i < pattern_.size(); ++i)
    if (rarity(i) < rarity(a)) a = i;
  std::size_t b = a == 0 ? 1 : 0;
  for (std::size_t i = 0; i < pattern_.size(); ++i)
    if (i != a && rarity(i) < rarity(b)) b = i;
  first_ = a < b ? a : b;
  second_ = a < b ? b : a;
}

const char* PatternSearch::Find(const char* begin, const char* end) const {
  const std::size_t n = pattern_.size();
  if (n == 0) return begin;
  if (static_cast<std::size_t>(end - begin) < n) return nullptr;
  const char* const p = pattern_.data();
  if (n == 1) return static_cast<const char*>(std::memchr(begin, p[0], end - begin));

  const char* const lastStart = end - n;
  const char* s = begin;
  const char* found = nullptr;
#if defined(__x86_64__)
  if (level_ == SimdLevel::kAvx2) found = ScanAvx2(s, lastStart, pattern_, first_, second_);
  if (level_ == SimdLevel::kSse2) found = ScanSse2(s, lastStart, pattern_, first_, second_);
#endif
  if (found != nullptr) return found;
  for (; s <= lastStart; ++s)
    if (s[first_] == p[first_] && s[second_] == p[second_] && std::memcmp(s, p, n) == 0) return s;
  return nullptr;
}

}  // namespace zelvan
