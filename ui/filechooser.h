#ifndef ZELVAN_FILECHOOSER_H
#define ZELVAN_FILECHOOSER_H

#include <optional>
#include <string>

#include "toolkit.h"

class QFileDialog;

namespace zelvan {

// Where the window's open-file chooser goes. Standard() shows Qt's file dialog;
// tests put a scripted chooser in its place, so that no test waits on one.
class FileChooser {
 public:
  virtual ~FileChooser() = default;

  // Runs the chooser modally for the whole application: the full path of the
  // chosen file, or nothing when the user cancelled.
  virtual std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) = 0;

  // Runs a chooser of folders modally for the whole application, titled
  // `title` and opened in `start` (empty: where the system puts it): the
  // chosen folder's full path, or nothing when the user cancelled.
  virtual std::optional<std::string> GetExistingFolder(const std::string& title,
                                                       const std::string& start) = 0;

  static FileChooser& Standard();
};

// Sets up a file dialog as the request asks. It is Qt's own dialog, so that the
// filters show exactly their texts and a pattern lists names without a dot; it
// is application-modal, so that no command of the window starts while it is open.
// It shows the files' details, its name column wide enough for the registries'
// file names (ShowNamesWhole).
void SetUpOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request);

// Widens the columns of a file dialog's details, and the dialog with it, so
// that the names of the five delegation files, published or dated, and the
// sizes, types and dates of files show whole.
void ShowNamesWhole(QFileDialog& dialog);

}  // namespace zelvan

#endif  // ZELVAN_FILECHOOSER_H
