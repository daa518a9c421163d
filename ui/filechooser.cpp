#include "filechooser.h"

#include <QFileDialog>
#include <QStringList>

#include "localtext.h"

namespace zelvan {
namespace {

class QtFileChooser : public FileChooser {
 public:
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override {
    QFileDialog dialog;
    SetUpOpenFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return ToLocal8Bit(chosen.constFirst());
  }
};

}  // namespace

FileChooser& FileChooser::Standard() {
  static QtFileChooser chooser;
  return chooser;
}

void SetUpOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setWindowTitle(ToQt(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);

  // Qt takes a filter's patterns from the last parentheses of its text and,
  // with the details hidden, shows the text before them. So the patterns go in
  // parentheses of their own behind the shown text, which keeps its own
  // parentheses and semicolons as they are.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList filters;
  for (const FileFilter& filter : request.filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns)
      patterns << ToQt(pattern);
    filters << ToQt(filter.shown) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  dialog.setNameFilters(filters);
  if (request.selectedFilter < static_cast<std::size_t>(filters.size()))
    dialog.selectNameFilter(filters.at(static_cast<qsizetype>(request.selectedFilter)));

  if (!request.initialFolder.empty()) dialog.setDirectory(ToQt(request.initialFolder));
  if (!request.initialFileName.empty()) dialog.selectFile(ToQt(request.initialFileName));
}

}  // namespace zelvan
