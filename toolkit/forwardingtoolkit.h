#ifndef ZELVAN_FORWARDINGTOOLKIT_H
#define ZELVAN_FORWARDINGTOOLKIT_H

#include <optional>
#include <string>

#include "toolkit.h"

namespace zelvan {

// Passes every call on to another toolkit: the base of a toolkit that does
// something with some calls (counts the failures, holds boxes back) and
// leaves the rest to the window's own.
class ForwardingToolkit : public Toolkit {
 public:
  explicit ForwardingToolkit(Toolkit& toolkit) : toolkit_(toolkit) {}

  void SetDlgItemText(int item, const std::string& text) override {
    toolkit_.SetDlgItemText(item, text);
  }
  std::string GetDlgItemText(int item) override { return toolkit_.GetDlgItemText(item); }
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override {
    toolkit_.MessageBox(text, caption, owner);
  }
  void FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                  const std::string& detail) override {
    toolkit_.FailureBox(text, caption, owner, detail);
  }
  void Notice(const std::string& text) override { toolkit_.Notice(text); }
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override {
    return toolkit_.GetOpenFileName(request);
  }
  void WriteProfileString(const char* section, const char* entry,
                          const std::string& text) override {
    toolkit_.WriteProfileString(section, entry, text);
  }

 private:
  Toolkit& toolkit_;
};

}  // namespace zelvan

#endif  // ZELVAN_FORWARDINGTOOLKIT_H
