#ifndef ZELVAN_CONSOLETOOLKIT_H
#define ZELVAN_CONSOLETOOLKIT_H

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "toolkit.h"

namespace zelvan {

// A Write's result on a terminal (see ShowResult): reports go to `out` with
// LF line ends, message boxes to `err` as one line "CAPTION: TEXT", each
// line once.
class ConsoleToolkit : public Toolkit {
 public:
  ConsoleToolkit(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void SetDlgItemText(int item, const std::string& text) override;
  std::string GetDlgItemText(int item) override;
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override;
  // The line ends in ": " and the detail, such as the path and the reason.
  void FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                  const std::string& detail) override;
  // "zelvan-deny: TEXT" on `err`.
  void Notice(const std::string& text) override;
  // The front end takes its files from the command line and runs no browse
  // command, so it never chooses a file and keeps no settings.
  std::optional<std::string> GetOpenFileName(const OpenFileRequest&) override {
    return std::nullopt;
  }
  void WriteProfileString(const char*, const char*, const std::string&) override {}

 private:
  void PrintFailure(const std::string& text, const std::string& caption, const std::string& detail);

  std::ostream& out_;
  std::ostream& err_;
  std::map<int, std::string> items_;
  // The failure lines printed: a list that fails in each of a Write's five
  // passes is told once.
  std::set<std::string> printed_;
};

}  // namespace zelvan

#endif  // ZELVAN_CONSOLETOOLKIT_H
