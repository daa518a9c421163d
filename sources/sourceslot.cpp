#include "sourceslot.h"

#include <stdexcept>

namespace zelvan {

const std::array<SlotInfo, kSlotCount> kSlotInfo = {{
    {1, "afrinic", "delegated-afrinic-extended-latest",
     "delegated-afrinic-extended-latest : アフリカ", 1002, 1003, "txtInPath", "nBuff = %d"},
    {2, "apnic", "delegated-apnic-extended-latest", "delegated-apnic-extended-latest : アジア",
     1012, 1013, "txtInPath2", "nBuff2 = %d"},
    {3, "arin", "delegated-arin-extended-latest", "delegated-arin-extended-latest : 北米", 1014,
     1015, "txtInPath3", "nBuff3 = %d"},
    {4, "lacnic", "delegated-lacnic-extended-latest", "delegated-lacnic-extended-latest : 南米",
     1016, 1017, "txtInPath4", "nBuff4 = %d"},
    {5, "ripencc", "delegated-ripencc-extended-latest",
     "delegated-ripencc-extended-latest : 欧州／ロシア", 1018, 1019, "txtInPath5", "nBuff5 = %d"},
}};

const SlotInfo& SlotInfoOf(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::out_of_range("slot number");
  return kSlotInfo[static_cast<std::size_t>(slot - 1)];
}

}  // namespace zelvan
