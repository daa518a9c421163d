#include "patternsearch.h"

#include <cstdint>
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

// Whether the n bytes at `start` are the pattern's. Not memcmp: a call in
// the scans' loops has them keep their vectors on the stack, and reload them
// every round (all vector registers are the callee's to change).
inline bool IsPatternAt(const char* start, const char* pattern, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (start[i] != pattern[i]) return false;
  return true;
}

// The vector scans test whole rounds of starts from `stop` on, while every
// load stays inside the text, and return the first match, or nullptr with
// `stop` moved to where they stopped. A round is 64 starts: one test skips a
// round without a candidate, which nearly every round is. The loop works on
// a copy of `stop`, which stays in a register.
#if defined(__x86_64__)
// The starts among the vector's width from p on whose two filter bytes match.
inline __m128i Candidates16(const char* p, std::size_t first, std::size_t second, __m128i wantFirst,
                            __m128i wantSecond) {
  return _mm_and_si128(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first)), wantFirst),
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second)), wantSecond));
}

__attribute__((target("avx2"))) inline __m256i Candidates32(const char* p, std::size_t first,
                                                            std::size_t second, __m256i wantFirst,
                                                            __m256i wantSecond) {
  return _mm256_and_si256(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + first)), wantFirst),
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + second)),
                        wantSecond));
}

const char* ScanSse2(const char*& stop, const char* lastStart, const std::string& pattern,
                     std::size_t first, std::size_t second) {
  const __m128i wantFirst = _mm_set1_epi8(pattern[first]);
  const __m128i wantSecond = _mm_set1_epi8(pattern[second]);
  const char* s = stop;
  for (; lastStart - s >= 63; s += 64) {
    const __m128i m0 = Candidates16(s, first, second, wantFirst, wantSecond);
    const __m128i m1 = Candidates16(s + 16, first, second, wantFirst, wantSecond);
    const __m128i m2 = Candidates16(s + 32, first, second, wantFirst, wantSecond);
    const __m128i m3 = Candidates16(s + 48, first, second, wantFirst, wantSecond);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) continue;
    std::uint64_t candidates = static_cast<std::uint64_t>(_mm_movemask_epi8(m0)) |
                               static_cast<std::uint64_t>(_mm_movemask_epi8(m1)) << 16 |
                               static_cast<std::uint64_t>(_mm_movemask_epi8(m2)) << 32 |
                               static_cast<std::uint64_t>(_mm_movemask_epi8(m3)) << 48;
    for (; candidates != 0; candidates &= candidates - 1) {
      const char* start = s + __builtin_ctzll(candidates);
      if (IsPatternAt(start, pattern.data(), pattern.size())) return start;
    }
  }
  for (; lastStart - s >= 15; s += 16) {
    for (auto candidates = static_cast<unsigned>(
             _mm_movemask_epi8(Candidates16(s, first, second, wantFirst, wantSecond)));
         candidates != 0; candidates &= candidates - 1) {
      const char* start = s + __builtin_ctz(candidates);
      if (IsPatternAt(start, pattern.data(), pattern.size())) return start;
    }
  }
  stop = s;
  return nullptr;
}

__attribute__((target("avx2,bmi"))) const char* ScanAvx2(const char*& stop, const char* lastStart,
                                                         const std::string& pattern,
                                                         std::size_t first, std::size_t second) {
  const __m256i wantFirst = _mm256_set1_epi8(pattern[first]);
  const __m256i wantSecond = _mm256_set1_epi8(pattern[second]);
  const char* s = stop;
  for (; lastStart - s >= 63; s += 64) {
    const __m256i low = Candidates32(s, first, second, wantFirst, wantSecond);
    const __m256i high = Candidates32(s + 32, first, second, wantFirst, wantSecond);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any) != 0) continue;
    std::uint64_t candidates =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
    for (; candidates != 0; candidates = _blsr_u64(candidates)) {
      const char* start = s + _tzcnt_u64(candidates);
      if (IsPatternAt(start, pattern.data(), pattern.size())) return start;
    }
  }
  for (; lastStart - s >= 31; s += 32) {
    for (auto candidates = static_cast<std::uint32_t>(
             _mm256_movemask_epi8(Candidates32(s, first, second, wantFirst, wantSecond)));
         candidates != 0; candidates = _blsr_u32(candidates)) {
      const char* start = s + _tzcnt_u32(candidates);
      if (IsPatternAt(start, pattern.data(), pattern.size())) return start;
    }
  }
  stop = s;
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
