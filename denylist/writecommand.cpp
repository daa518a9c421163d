#include <cstring>
#include <functional>
#include <string_view>

#include "denylist.h"
#include "lineform.h"
#include "loadsource.h"
#include "platformpaths.h"
#include "resource.h"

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
  if (options_.replace) FinishReplacements(toolkit_.failures() == failuresBefore && !loadFailed_);
}

namespace {

bool IsCodeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The code of a line whose second field is letters and digits only and whose
// third is a type of the family; empty for any other line.
std::string_view CodeOf(const char* line, Family family) {
  const char* code = std::strchr(line, '|');
  if (code == nullptr) return {};
  ++code;
  const char* type = code;
  while (IsCodeCharacter(*type))
    ++type;
  if (type == code || *type != '|') return {};
  ++type;
  const bool ipv4 = std::strncmp(type, "ipv4|", 5) == 0;
  const bool ipv6 = std::strncmp(type, "ipv6|", 5) == 0;
  if ((ipv4 && HasIpv4(family)) || (ipv6 && HasIpv6(family)))
    return {code, static_cast<std::size_t>(type - 1 - code)};
  return {};
}

}  // namespace

void DenyList::WriteAll() {
  std::map<std::string, std::array<std::vector<std::uint32_t>, kSlotCount>, std::less<>> codes;
  loadFailed_ = false;
  for (int number = 1; number <= kSlotCount; ++number) {
    SourceSlot& slot = slots_[number];
    const int failuresBefore = toolkit_.failures();
    if (slot.nBuff < 1) LoadSource(slot, toolkit_);
    if (toolkit_.failures() != failuresBefore) loadFailed_ = true;
    for (std::int32_t i = 0; i < slot.nBuff; ++i) {
      const std::string_view code = CodeOf(slot.Line(i), options_.family);
      if (code.empty()) continue;
      auto found = codes.find(code);
      if (found == codes.end()) found = codes.emplace(std::string(code), ChosenLines{}).first;
      found->second[static_cast<std::size_t>(number - 1)].push_back(static_cast<std::uint32_t>(i));
    }
  }
  for (const auto& [code, lines] : codes) {
    chosen_ = &lines;
    WriteCommand(code);
    std::string summary = code + "\t" + txtOutPath_ + "\t";
    AppendDecimal(summary, nSum_);
    if (HasIpv6(options_.family)) {
      summary += "\t";
      ipv6Sum_.AppendDecimal(summary);
    }
    toolkit_.SetDlgItemText(kItemLog, toolkit_.GetDlgItemText(kItemLog) + summary + "\r\n");
  }
  chosen_ = nullptr;
  loadFailed_ = false;
}

}  // namespace zelvan
