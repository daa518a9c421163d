#ifndef ZELVAN_TESTS_SHOWNDENYLIST_H
#define ZELVAN_TESTS_SHOWNDENYLIST_H

#include <string>
#include <utility>
#include <vector>

#include "denylist.h"
#include "passreport.h"
#include "toolkit.h"

namespace zelvan::testing {

// A DenyList whose every Write is shown on a toolkit as the window shows it,
// so that a test sees what the user sees; the last result is kept.
class ShownDenyList {
 public:
  ShownDenyList(SourceSlots& slots, Toolkit& toolkit, PassOptions options = {},
                FileCalls& files = FileCalls::Standard())
      : list_(slots, std::move(options), files), toolkit_(toolkit) {}

  void SourcePass(int slot, std::string countryCode) {
    Show(list_.SourcePass(slot, std::move(countryCode)));
  }
  void WriteCommand(const std::string& code) { Show(list_.WriteCommand(code)); }
  void WriteAll() { Show(list_.WriteAll()); }
  void WriteNamed(const std::string& name, const std::vector<std::string>& codes) {
    Show(list_.WriteNamed(name, codes));
  }

  std::int64_t nSum() const { return list_.nSum(); }
  const AddressCount& ipv6Sum() const { return list_.ipv6Sum(); }
  const std::string& txtOutPath() const { return list_.txtOutPath(); }
  const WriteResult& last() const { return last_; }

 private:
  void Show(WriteResult result) {
    ShowResult(result, toolkit_);
    last_ = std::move(result);
  }

  DenyList list_;
  Toolkit& toolkit_;
  WriteResult last_;
};

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_SHOWNDENYLIST_H
