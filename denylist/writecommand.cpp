#include "denylist.h"
#include "platformpaths.h"

namespace zelvan {

bool IsUsableCountryCode(const std::string& countryCode) {
  return countryCode.find(kFolderSeparator) == std::string::npos &&
         countryCode.find('\0') == std::string::npos;
}

std::string RefusedCodeText(const std::string& countryCode) {
  std::string shown;
  for (const char c : countryCode)
    shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return "国コード「" + shown + "」には使えない文字（/ または NUL）があるため、書き込みません。";
}

void DenyList::WriteCommand(const std::string& storedCountryCode) {
  if (!IsUsableCountryCode(storedCountryCode)) {
    toolkit_.MessageBox(RefusedCodeText(storedCountryCode), kDenyCaption, BoxOwner::kDialog);
    return;
  }
  const int failuresBefore = toolkit_.failures();
  // Slot 1 resets the running sum, so the order gives the totals of the report.
  for (int slot = 1; slot <= kSlotCount; ++slot)
    SourcePass(slot, storedCountryCode);
  // A list must never lose a registry: a source that could not be read fails it too.
  if (options_.replace) FinishReplacements(toolkit_.failures() == failuresBefore);
}

}  // namespace zelvan
