#include "browsesource.h"

#include <cstdio>
#include <string>

#include "cmyfile.h"
#include "loadsource.h"
#include "resource.h"

namespace zelvan {

void BrowseSource(SourceSlots& slots, int slot, Toolkit& toolkit) {
  const SlotInfo& info = SlotInfoOf(slot);
  SourceSlot& source = slots[slot];
  CMyFile file(source.path, toolkit);
  const std::string chosen = file.ChooseFile();
  if (chosen.empty()) return;

  source.path = chosen;
  toolkit.SetDlgItemText(info.pathEdit, source.path);
  toolkit.WriteProfileString(kSettingsSection, info.settingsKey, source.path);
  LoadSource(source, toolkit);

  char count[64];
  std::snprintf(count, sizeof count, info.logLabel, source.nBuff);
  toolkit.SetDlgItemText(kItemLog, count);
}

}  // namespace zelvan
