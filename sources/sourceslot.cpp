#include "sourceslot.h"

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

const SlotInfo& SlotInfoOf(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::out_of_range("slot number");
  return kSlotInfo[static_cast<std::size_t>(slot - 1)];
}

}  // namespace zelvan
