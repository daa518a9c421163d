#include "filechooser.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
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

  std::optional<std::string> GetExistingFolder(const std::string& title,
                                               const std::string& start) override {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(ToQt(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!start.empty()) dialog.setDirectory(ToQt(start));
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
  // dated, whole. The size, type and date columns take the widest text they
  // show, and the dialog grows by what the columns grew.
  dialog.setViewMode(QFileDialog::Detail);
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  const QFontMetrics metrics(view->font());
  QStringList names;
  for (const SlotInfo& info : kSlotInfo) {
    const QString name = QString::fromLatin1(info.fileName);
    names << name << QString(name).replace(QStringLiteral("latest"), QStringLiteral("00000000"));
  }
  const QLocale locale = QLocale::system();
  const QDateTime late(QDate(2026, 12, 28), QTime(23, 58, 58));
  QStringList samples[] = {
      names,
      {locale.formattedDataSize(999'999'999), locale.formattedDataSize(999'999)},
      {},
      {locale.toString(late, QLocale::ShortFormat)},
  };
  // The types are the kinds that the system's MIME database names: a
  // delegation file reads as plain text, a new one as empty.
  const QMimeDatabase kinds;
  for (const char* kind :
       {"text/plain", "application/x-zerosize", "inode/directory", "application/octet-stream"})
    samples[2] << kinds.mimeTypeForName(QString::fromLatin1(kind)).comment();
  const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
  const int padding = 4 * metrics.averageCharWidth();
  QHeaderView* header = view->header();
  int grown = 0;
  for (int column = 0; column < 4 && column < header->count(); ++column) {
    int widest = header->sectionSizeHint(column);
    for (const QString& text : samples[column])
      widest =
          std::max(widest, metrics.horizontalAdvance(text) + padding + (column == 0 ? icon : 0));
    grown += std::max(0, widest - header->sectionSize(column));
    header->resizeSection(column, std::max(widest, header->sectionSize(column)));
  }
  const QSize opened = dialog.sizeHint();
  QSize wanted(opened.width() + grown, opened.height() * 5 / 4);
  // Never past the screen it opens on.
  if (const QScreen* screen = dialog.screen())
    wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(16, 64));
  dialog.resize(wanted);
}

}  // namespace zelvan
