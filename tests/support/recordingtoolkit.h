#ifndef ZELVAN_TESTS_RECORDINGTOOLKIT_H
#define ZELVAN_TESTS_RECORDINGTOOLKIT_H

#include <map>
#include <string>
#include <vector>

#include "toolkit.h"

namespace zelvan::testing {

struct RecordedBox {
  std::string text;
  std::string caption;
  BoxOwner owner;
};

// Keeps dialog item texts and every message box shown, so that no test blocks.
class RecordingToolkit : public Toolkit {
 public:
  void SetDlgItemText(int item, const std::string& text) override { items[item] = text; }
  std::string GetDlgItemText(int item) override { return items[item]; }
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override {
    boxes.push_back({text, caption, owner});
  }

  std::map<int, std::string> items;
  std::vector<RecordedBox> boxes;
};

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_RECORDINGTOOLKIT_H
