#ifndef ZELVAN_TESTS_RECORDINGTOOLKIT_H
#define ZELVAN_TESTS_RECORDINGTOOLKIT_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit.h"

namespace zelvan::testing {

struct RecordedBox {
  std::string text;
  std::string caption;
  BoxOwner owner;
};

// Keeps dialog item texts, every message box shown, every chooser request and
// every settings write, so that no test blocks. The chooser answers with
// nextFileName (nothing: a cancel). `calls` names the operations in the order
// they came.
class RecordingToolkit : public Toolkit {
 public:
  void SetDlgItemText(int item, const std::string& text) override {
    calls.push_back("SetDlgItemText " + std::to_string(item) + " " + text);
    items[item] = text;
  }
  std::string GetDlgItemText(int item) override { return items[item]; }
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override {
    calls.push_back("MessageBox " + caption);
    boxes.push_back({text, caption, owner});
  }
  void Notice(const std::string& text) override {
    calls.push_back("Notice " + text);
    notices.push_back(text);
  }
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override {
    calls.push_back("GetOpenFileName");
    requests.push_back(request);
    return nextFileName;
  }
  void WriteProfileString(const char* section, const char* entry,
                          const std::string& text) override {
    calls.push_back(std::string("WriteProfileString ") + section + " " + entry + " " + text);
    profile[std::string(section) + "/" + entry] = text;
  }

  std::map<int, std::string> items;
  std::vector<RecordedBox> boxes;
  std::vector<std::string> notices;
  std::vector<OpenFileRequest> requests;
  std::optional<std::string> nextFileName;
  std::function<void()> whileChoosing;         // runs as if while the user chooses
  std::map<std::string, std::string> profile;  // "section/entry" to text
  std::vector<std::string> calls;
};

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_RECORDINGTOOLKIT_H
