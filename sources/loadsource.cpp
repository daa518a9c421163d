#include "loadsource.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <optional>

#include "cmyfile.h"

namespace zelvan {

namespace {

// The round splitters split whole rounds of 64 bytes from p on while they and
// their line starts fit in the table's room, and return where they stopped.
// Rounds of 64 bytes: with lines of some 60 bytes nearly every round holds a
// line end, so the branches stay predictable.

#if defined(__x86_64__)
char* SplitRoundsSse2(char* p, const char* end, const char* base, std::uint32_t* table,
                      std::size_t& used, std::size_t room) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  std::size_t n = used;
  for (; end - p >= 64 && room - n >= 64; p += 64) {
    std::uint64_t starts = 0;
    std::uint64_t ends = 0;
    __m128i bytes[4];
    __m128i isEnd[4];
    for (int k = 0; k < 4; ++k) {
      bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i isLf = _mm_cmpeq_epi8(bytes[k], lf);
      isEnd[k] = _mm_or_si128(isLf, _mm_cmpeq_epi8(bytes[k], cr));
      starts |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isLf))} << (16 * k);
      ends |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isEnd[k]))} << (16 * k);
    }
    if (ends == 0) continue;
    for (int k = 0; k < 4; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k),
                       _mm_andnot_si128(isEnd[k], bytes[k]));
    const auto offset = static_cast<std::uint32_t>(p - base) + 1;
    for (; starts != 0; starts &= starts - 1)
      table[n++] = offset + static_cast<std::uint32_t>(__builtin_ctzll(starts));
  }
  used = n;
  return p;
}

__attribute__((target("avx2,bmi,popcnt"))) char* SplitRoundsAvx2(char* p, const char* end,
                                                                 const char* base,
                                                                 std::uint32_t* table,
                                                                 std::size_t& used,
                                                                 std::size_t room) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  std::size_t n = used;
  for (; end - p >= 64 && room - n >= 64; p += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i lowLf = _mm256_cmpeq_epi8(low, lf);
    const __m256i highLf = _mm256_cmpeq_epi8(high, lf);
    const __m256i lowEnd = _mm256_or_si256(lowLf, _mm256_cmpeq_epi8(low, cr));
    const __m256i highEnd = _mm256_or_si256(highLf, _mm256_cmpeq_epi8(high, cr));
    const std::uint64_t ends =
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lowEnd))} |
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(highEnd))} << 32;
    if (ends == 0) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_andnot_si256(lowEnd, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_andnot_si256(highEnd, high));
    std::uint64_t starts = std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lowLf))} |
                           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(highLf))}
                               << 32;
    // Two starts are written whatever their number (most rounds hold one or
    // two), so that the count decides no branch; the room allows for it.
    const auto count = static_cast<std::size_t>(_mm_popcnt_u64(starts));
    const auto offset = static_cast<std::uint32_t>(p - base) + 1;
    table[n] = offset + static_cast<std::uint32_t>(_tzcnt_u64(starts));
    starts = _blsr_u64(starts);
    table[n + 1] = offset + static_cast<std::uint32_t>(_tzcnt_u64(starts));
    std::size_t more = n + 2;
    for (starts = _blsr_u64(starts); starts != 0; starts = _blsr_u64(starts))
      table[more++] = offset + static_cast<std::uint32_t>(_tzcnt_u64(starts));
    n += count;
  }
  used = n;
  return p;
}
#endif

char* SplitRounds(SimdLevel level, char* p, const char* end, const char* base, std::uint32_t* table,
                  std::size_t& used, std::size_t room) {
#if defined(__x86_64__)
  if (level == SimdLevel::kAvx2) return SplitRoundsAvx2(p, end, base, table, used, room);
  if (level == SimdLevel::kSse2) return SplitRoundsSse2(p, end, base, table, used, room);
#endif
  (void)level, (void)end, (void)base, (void)table, (void)used, (void)room;
  return p;
}

}  // namespace

LineSplitter::LineSplitter(char* data, LineTable& lines, SimdLevel level)
    : base_(data), lines_(lines), level_(level) {
  lines_.Resize(0);
  if (!MakeRoom(1)) return;
  lines_.data()[used_++] = 0;
}

bool LineSplitter::MakeRoom(std::size_t more) {
  if (failed_) return false;
  if (lines_.size() - used_ >= more) return true;
  // Growing by a quarter keeps the room unused at the end small; realloc makes
  // each step cheap.
  if (!lines_.Resize(std::max(used_ + more, lines_.size() + lines_.size() / 4))) failed_ = true;
  return !failed_;
}

bool LineSplitter::Split(char* begin, char* end) {
  if (failed_) return false;
  char* p = begin;
  while (level_ != SimdLevel::kNone && end - p >= 64) {
    if (!MakeRoom(1024)) return false;
    p = SplitRounds(level_, p, end, base_, lines_.data(), used_, lines_.size());
  }
  for (; p < end; ++p) {
    if (*p == '\r') {
      *p = '\0';
    } else if (*p == '\n') {
      *p = '\0';
      if (!MakeRoom(1)) return false;
      lines_.data()[used_++] = static_cast<std::uint32_t>(p + 1 - base_);
    }
  }
  return true;
}

std::optional<std::size_t> LineSplitter::Finish(const char* end) {
  if (failed_) return std::nullopt;
  // A final LF adds no empty line behind it, and no data gives no line.
  if (lines_[used_ - 1] == static_cast<std::size_t>(end - base_)) --used_;
  lines_.Resize(used_);
  lines_.ShrinkToFit();
  return used_;
}

std::optional<std::size_t> SplitLines(char* data, std::size_t count, LineTable& lines,
                                      SimdLevel level) {
  LineSplitter splitter(data, lines, level);
  splitter.Split(data, data + count);
  return splitter.Finish(data + count);
}

std::int32_t LoadSource(SourceSlot& slot, ReadFailures& failures, FileCalls& calls) {
  CMyFile file(slot.path, failures, calls);
  slot.nBuff = 0;
  std::optional<LineSplitter> splitter;
  const auto partRead = [&](char* begin, char* end, std::size_t fileSize) {
    if (!splitter) {
      // Room for lines of 32 bytes on average; real ones are twice as long.
      slot.LineTable.Clear();
      if (!slot.LineTable.Resize(fileSize / 32 + 1)) return false;
      splitter.emplace(begin, slot.LineTable);
    }
    return splitter->Split(begin, end);
  };
  slot.length = file.ReadWholeFile(slot.path.c_str(), slot.buffer, partRead);
  std::optional<std::size_t> count;
  if (slot.length > 0) count = splitter->Finish(slot.buffer.get() + slot.length);
  if (!count) {
    // Nothing read, or no room for the table (already reported as a read failure).
    slot.LineTable.Clear();
    return slot.nBuff;
  }
  // The size limit of ReadWholeFile keeps the count within 32 bits.
  slot.nBuff = static_cast<std::int32_t>(*count);
  return slot.nBuff;
}

}  // namespace zelvan
