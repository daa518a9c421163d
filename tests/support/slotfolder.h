#ifndef ZELVAN_TESTS_SLOTFOLDER_H
#define ZELVAN_TESTS_SLOTFOLDER_H

#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan::testing {

// Points the five slots at the registries' published file names in folder.
inline void PointSlotsAt(const TempDir& folder, SourceSlots& slots) {
  for (const SlotInfo& info : kSlotInfo)
    slots[info.slot].path = folder / info.fileName;
}

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_SLOTFOLDER_H
