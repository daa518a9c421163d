#ifndef ZELVAN_TOOLKIT_H
#define ZELVAN_TOOLKIT_H

#include <string>

namespace zelvan {

// Folders in a path are separated by this character on this platform (a Windows
// build would use the backslash).
constexpr char kFolderSeparator = '/';

// Dialog items the engine addresses by number.
enum DialogItem : int {
  kItemLog = 1001,      // multi-line log pane
  kItemOutPath = 1011,  // path of the deny file last built
};

// Who owns a message box: the main dialog (it blocks the dialog) or nobody.
enum class BoxOwner { kDialog, kNone };

// What the engine asks of the window. The Qt dialog implements it; tests and the
// command-line front end have implementations of their own. Texts are 8-bit
// strings in the locale's encoding (UTF-8 here).
class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Replaces the whole text of a dialog item; CR LF breaks lines in the log pane.
  virtual void SetDlgItemText(int item, const std::string& text) = 0;
  // The whole current text of a dialog item, empty when it has none.
  virtual std::string GetDlgItemText(int item) = 0;
  // A modal box with the text, the caption and one OK button, no icon; returns
  // when the user has closed it.
  virtual void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_TOOLKIT_H
