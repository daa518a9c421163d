#include "filechooser.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "localtext.h"
#include "sourceslot.h"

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

  ShowNamesWhole(dialog);
}

void ShowNamesWhole(QFileDialog& dialog) {
  // The registries' names differ only in their middle, so a name cut short
  // tells none apart: the name column takes the longest of them, published or
  // dated, whole, and the dialog grows by what the column grew.
  dialog.setViewMode(QFileDialog::Detail);
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  const QFontMetrics metrics(view->font());
  int longest = 0;
  for (const SlotInfo& info : kSlotInfo) {
    const QString name = QString::fromLatin1(info.fileName);
    const QString dated =
        QString(name).replace(QStringLiteral("latest"), QStringLiteral("00000000"));
    longest =
        std::max({longest, metrics.horizontalAdvance(name), metrics.horizontalAdvance(dated)});
  }
  const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
  const int column = longest + icon + 4 * metrics.averageCharWidth();
  QHeaderView* header = view->header();
  const int grown = std::max(0, column - header->sectionSize(0));
  header->resizeSection(0, std::max(column, header->sectionSize(0)));
  const QSize opened = dialog.sizeHint();
  dialog.resize(opened.width() + grown, opened.height() * 5 / 4);
}

}  // namespace zelvan
