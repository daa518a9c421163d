#ifndef ZELVAN_DENYLIST_H
#define ZELVAN_DENYLIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sourceslot.h"
#include "toolkit.h"

namespace zelvan {

inline constexpr const char* kDenyCaption = "Put_motROMData 実行中";
inline constexpr const char* kDenyOpenFailed = "ファイルオープンに失敗しました";
inline constexpr const char* kDenyWriteFailed = "ファイル書き込みに失敗しました";

// Builds deny files from the five source slots and reports to the window.
class DenyList {
 public:
  DenyList(SourceSlots& slots, Toolkit& toolkit);

  // Appends the Deny lines of countryCode's ipv4 records in the slot (1 to 5)
  // and a sum line to the deny file beside the slot's file, then appends a
  // report to the log pane. Loads the slot first when it is empty. The pass
  // over slot 1 starts the running sum anew.
  void SourcePass(int slot, std::string countryCode);

  // What a Write button runs: the passes over slots 1 to 5, each with a fresh
  // copy of the button's stored code.
  void WriteCommand(const std::string& storedCountryCode);

  std::int64_t nSum() const { return nSum_; }
  const std::string& txtOutPath() const { return txtOutPath_; }

 private:
  // Appends the Deny lines of one selected line; false when the record cannot
  // make a valid line and is skipped.
  bool AppendDenyLines(const char* line);

  SourceSlots& slots_;
  Toolkit& toolkit_;
  std::int64_t nSum_ = 0;
  std::string txtOutPath_;
  // Kept between passes so that a pass allocates nothing per line.
  std::string pending_;
  std::vector<std::string_view> fields_;
};

}  // namespace zelvan

#endif  // ZELVAN_DENYLIST_H
