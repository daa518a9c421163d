#ifndef ZELVAN_CONSOLETOOLKIT_H
#define ZELVAN_CONSOLETOOLKIT_H

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "toolkit.h"

namespace zelvan {

// The engine's window on a terminal: reports go to `out` with LF line ends,
// message boxes to `err` as one line "CAPTION: TEXT".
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

  // Number of message boxes shown, each of which reports a failure.
  int failures() const { return failures_; }

 private:
  void PrintFailure(const std::string& text, const std::string& caption, const std::string& detail);

  std::ostream& out_;
  std::ostream& err_;
  std::map<int, std::string> items_;
  int failures_ = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_CONSOLETOOLKIT_H
