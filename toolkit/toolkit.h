#ifndef ZELVAN_TOOLKIT_H
#define ZELVAN_TOOLKIT_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zelvan {

// Who owns a message box: the main dialog (it blocks the dialog) or nobody.
enum class BoxOwner { kDialog, kNone };

// One filter of the open-file chooser: the text it shows and the file name
// patterns that it lists.
struct FileFilter {
  std::string shown;
  std::vector<std::string> patterns;
};

// What the open-file chooser is opened with.
struct OpenFileRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::size_t selectedFilter = 0;  // index into filters, selected at opening
  std::string initialFolder;       // empty: the system picks the folder
  std::string initialFileName;     // shown in the file name field; may be empty
  bool fileMustExist = true;       // only an existing file can be confirmed
};

// A source that could not be read, as its box tells it: the file's name and
// what failed, the caption, and the system's reason.
struct ReadFailure {
  std::string text;
  std::string caption;
  std::string detail;
};

// Where the reading of a source tells that it failed: the window shows a
// box (Toolkit); a Write takes it into what it reports.
class ReadFailures {
 public:
  virtual ~ReadFailures() = default;
  virtual void ReadFailed(const ReadFailure& failure) = 0;
};

// What the engine asks of the window. The Qt dialog implements it; tests and the
// command-line front end have implementations of their own. Texts are 8-bit
// strings in the locale's encoding (UTF-8 here).
class Toolkit : public ReadFailures {
 public:
  // Replaces the whole text of a dialog item; CR LF breaks lines in the log pane.
  virtual void SetDlgItemText(int item, const std::string& text) = 0;
  // The whole current text of a dialog item, empty when it has none.
  virtual std::string GetDlgItemText(int item) = 0;
  // A modal box with the text, the caption and one OK button, no icon; returns
  // when the user has closed it.
  virtual void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) = 0;
  // A failure box: MessageBox with the text and caption, plus what failed in
  // detail (such as the path and the system's reason). The window shows the
  // detail under the text; the command line adds it to its line.
  virtual void FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                          const std::string& detail) {
    static_cast<void>(detail);
    MessageBox(text, caption, owner);
  }
  // A source that could not be read gets its box, which has no owner.
  void ReadFailed(const ReadFailure& failure) override {
    FailureBox(failure.text, failure.caption, BoxOwner::kNone, failure.detail);
  }
  // Tells the user of something done on the way that is no failure, such as
  // a file repaired: the window adds the line to its log pane, the command
  // line writes it to its standard error.
  virtual void Notice(const std::string& text) = 0;
  // Runs the open-file chooser modally: the full path of the chosen file, or
  // nothing when the user cancelled or the chooser failed.
  virtual std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) = 0;
  // Stores the text under the entry of the section at once, to be read back at
  // the next start; a failure goes unnoticed.
  virtual void WriteProfileString(const char* section, const char* entry,
                                  const std::string& text) = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_TOOLKIT_H
