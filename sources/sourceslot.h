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
  void operator()(char* block) const noexcept { std::free(block); }
};
// A whole delegation file in memory, allocated with the C library.
using SourceBuffer = std::unique_ptr<char[], FreeDeleter>;

// Leaves new elements uninitialised on resize, so that growing a table that
// is written right after costs nothing.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <typename U>
  void construct(U* element) noexcept {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }
};

// Pointers to the lines of a source, in order.
using LineTable = std::vector<const char*, UninitialisedAllocator<const char*>>;

// One delegation file held in memory. After a load, LineTable[0 .. nBuff-1]
// point to NUL-terminated lines inside buffer; buffer holds `length` bytes of
// file data followed by zero bytes.
struct SourceSlot {
  std::string path;
  SourceBuffer buffer;
  std::size_t length = 0;
  zelvan::LineTable LineTable;
  std::int32_t nBuff = 0;  // 0 or less: empty, loaded again on next use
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

 private:
  std::array<SourceSlot, kSlotCount> slots_;
};

}  // namespace zelvan

#endif  // ZELVAN_SOURCESLOT_H
