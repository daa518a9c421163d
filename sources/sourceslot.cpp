#include "sourceslot.h"

#include <cstdint>
#include <stdexcept>

#include "resource.h"

namespace zelvan {

const std::array<SlotInfo, kSlotCount> kSlotInfo = {{
    {1, "afrinic", "delegated-afrinic-extended-latest", kItemPath1, kItemBrowse1, "txtInPath",
     "nBuff = %d"},
    {2, "apnic", "delegated-apnic-extended-latest", kItemPath2, kItemBrowse2, "txtInPath2",
     "nBuff2 = %d"},
    {3, "arin", "delegated-arin-extended-latest", kItemPath3, kItemBrowse3, "txtInPath3",
     "nBuff3 = %d"},
    {4, "lacnic", "delegated-lacnic-extended-latest", kItemPath4, kItemBrowse4, "txtInPath4",
     "nBuff4 = %d"},
    {5, "ripencc", "delegated-ripencc-extended-latest", kItemPath5, kItemBrowse5, "txtInPath5",
     "nBuff5 = %d"},
}};

bool LineTable::Resize(std::size_t n) {
  if (n > capacity_) {
    if (n > SIZE_MAX / sizeof(std::uint32_t)) return false;
    void* grown = std::realloc(entries_.get(), n * sizeof(std::uint32_t));
    if (grown == nullptr) return false;
    entries_.release();
    entries_.reset(static_cast<std::uint32_t*>(grown));
    capacity_ = n;
  }
  size_ = n;
  return true;
}

void LineTable::ShrinkToFit() {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    Clear();
    return;
  }
  // Shrinking in place cannot fail in practice; if it does, the larger block stays.
  void* shrunk = std::realloc(entries_.get(), size_ * sizeof(std::uint32_t));
  if (shrunk == nullptr) return;
  entries_.release();
  entries_.reset(static_cast<std::uint32_t*>(shrunk));
  capacity_ = size_;
}

void LineTable::Clear() {
  entries_.reset();
  size_ = 0;
  capacity_ = 0;
}

const SlotInfo& SlotInfoOf(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::out_of_range("slot number");
  return kSlotInfo[static_cast<std::size_t>(slot - 1)];
}

}  // namespace zelvan
