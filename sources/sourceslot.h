#ifndef ZELVAN_SOURCESLOT_H
#define ZELVAN_SOURCESLOT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvan {

constexpr int kSlotCount = 5;

// One delegation file held in memory. After a load, LineTable[0 .. nBuff-1]
// point to NUL-terminated lines inside buffer; buffer holds `length` bytes of
// file data followed by zero bytes.
struct SourceSlot {
  std::string path;
  std::unique_ptr<char[]> buffer;
  std::size_t length = 0;
  std::vector<const char*> LineTable;
  std::int32_t nBuff = 0;  // 0 or less: empty, loaded again on next use
};

// The constants that tell the five slots apart, in the dialog's order.
struct SlotInfo {
  int slot;                 // 1 to 5
  const char* registry;     // "afrinic", ...
  const char* fileName;     // the registry's published file name
  const char* label;        // label above the path edit
  int pathEdit;             // dialog item showing the path
  int browseButton;         // dialog item " < < "
  const char* settingsKey;  // entry in section "Search"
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
