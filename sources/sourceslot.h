#ifndef ZELVAN_SOURCESLOT_H
#define ZELVAN_SOURCESLOT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelvan {

constexpr int kSlotCount = 5;

// The settings section that holds the slots' paths.
inline constexpr const char* kSettingsSection = "Search";

struct FreeDeleter {
  template <typename T>
  void operator()(T* block) const noexcept {
    std::free(block);
  }
};
// A whole delegation file in memory, allocated with the C library.
using SourceBuffer = std::unique_ptr<char[], FreeDeleter>;

// Where the lines of a source start, as offsets into its buffer. Offsets of 32
// bits suffice for the size limit of a source and keep the table at 4 bytes a
// line. The entries live in one block from the C library, grown in place by
// realloc (large blocks are remapped, not copied), so growing never holds two
// tables at once; a failed allocation is reported, not thrown.
class LineTable {
 public:
  LineTable() = default;
  LineTable(LineTable&& other) noexcept { Swap(other); }
  LineTable& operator=(LineTable&& other) noexcept {
    LineTable gone(std::move(other));
    Swap(gone);
    return *this;
  }
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  std::uint32_t operator[](std::size_t i) const { return entries_.get()[i]; }
  std::uint32_t* data() { return entries_.get(); }
  const std::uint32_t* data() const { return entries_.get(); }
  const std::uint32_t* begin() const { return entries_.get(); }
  const std::uint32_t* end() const { return entries_.get() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Makes size() n; new entries are left unset, since the splitter writes
  // them right after. False, with the table unchanged, when memory runs out.
  bool Resize(std::size_t n);
  // Gives back the room behind the last entry.
  void ShrinkToFit();
  // Frees the entries.
  void Clear();

 private:
  void Swap(LineTable& other) noexcept {
    entries_.swap(other.entries_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::unique_ptr<std::uint32_t[], FreeDeleter> entries_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One delegation file held in memory. After a load, LineTable[0 .. nBuff-1]
// give where the NUL-terminated lines start inside buffer; buffer holds
// `length` bytes of file data followed by zero bytes.
struct SourceSlot {
  std::string path;
  SourceBuffer buffer;
  std::size_t length = 0;
  zelvan::LineTable LineTable;
  std::int32_t nBuff = 0;  // 0 or less: empty, loaded again on next use

  // Line i's text, 0 <= i < nBuff.
  const char* Line(std::int32_t i) const {
    return buffer.get() + LineTable[static_cast<std::size_t>(i)];
  }
};

// The constants that tell the five slots apart, in the dialog's order.
struct SlotInfo {
  int slot;                 // 1 to 5
  const char* registry;     // "afrinic", ...
  const char* fileName;     // the registry's published file name
  int pathEdit;             // dialog item showing the path
  int browseButton;         // dialog item " < < "
  const char* settingsKey;  // entry in kSettingsSection
  const char* logLabel;     // line count shown after a choice, a printf format
};

extern const std::array<SlotInfo, kSlotCount> kSlotInfo;

// Slot n's constants, n from 1 to 5.
const SlotInfo& SlotInfoOf(int slot);

// The five slots exist once for the whole process; numbered 1 to 5.
class SourceSlots {
 public:
  SourceSlot& operator[](int slot) { return slots_.at(static_cast<std::size_t>(slot - 1)); }
  const SourceSlot& operator[](int slot) const {
    return slots_.at(static_cast<std::size_t>(slot - 1));
  }

 private:
  std::array<SourceSlot, kSlotCount> slots_;
};

}  // namespace zelvan

#endif  // ZELVAN_SOURCESLOT_H
