#include "denylist.h"

namespace zelvan {

void DenyList::WriteCommand(const std::string& storedCountryCode) {
  // Slot 1 resets the running sum, so the order gives the totals of the report.
  for (int slot = 1; slot <= kSlotCount; ++slot)
    SourcePass(slot, storedCountryCode);
}

}  // namespace zelvan
