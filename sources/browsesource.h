#ifndef ZELVAN_BROWSESOURCE_H
#define ZELVAN_BROWSESOURCE_H

#include "sourceslot.h"
#include "toolkit.h"

namespace zelvan {

// What the " < < " button of a slot (1 to 5) runs. The chooser starts from the
// slot's stored path, not from its edit. On a choice the path goes to the slot,
// its edit and the settings before the file is read, so that it stays stored
// even when the load fails; then the file is loaded and the log pane shows the
// slot's line count alone. A cancel changes nothing and reloads nothing.
void BrowseSource(SourceSlots& slots, int slot, Toolkit& toolkit);

}  // namespace zelvan

#endif  // ZELVAN_BROWSESOURCE_H
