/*
 * Checks how SetUpOpenFileDialog turns a request into a configured QFileDialog. The requests are
 * not written by hand: CMyFile makes them from a stored path and a recording toolkit captures
 * them, so the tests cover both steps together. The results are read from the dialog's child
 * widgets, found by their object names. Where files are listed, the dialog is shown and its model
 * must finish loading the folder before the list is read.
 */
#include "filechooser.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "cmyfile.h"
#include "qtprinters.h"
#include "recordingtoolkit.h"

namespace zelvan {
namespace {

// What the chooser is asked with for a slot whose stored path is `path`.
OpenFileRequest RequestFor(const std::string& path) {
  testing::RecordingToolkit toolkit;
  CMyFile(path, toolkit).ChooseFile();
  EXPECT_EQ(toolkit.requests.size(), 1u);
  // at() throws if nothing was recorded, so the caller does not go on with a bad reference. The
  // request is returned by value, because the toolkit ends with this function.
  return toolkit.requests.at(0);
}

QString FileNameText(const QFileDialog& dialog) {
  const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // The placeholder makes a missing field fail the caller's comparison with a readable text.
  return edit == nullptr ? QStringLiteral("(no file name field)") : edit->text();
}

TEST(SetUpOpenFileDialog, ShowsTheTitleAndTheFiltersTextsAndOpensInTheStoredPathsFolder) {
  QTemporaryDir folder;
  QFileDialog dialog;
  SetUpOpenFileDialog(dialog,
                      RequestFor(folder.filePath(QStringLiteral("delegated-x")).toStdString()));

  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Tessary ユーティリティ"));
  const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  QStringList shown;
  for (int i = 0; i < types->count(); ++i)
    shown << types->itemText(i);
  EXPECT_EQ(shown, QStringList({QString::fromUtf8("全てのファイル(*.*)"),
                                QString::fromUtf8("テキストファイル(*.txt)"),
                                QString::fromUtf8("ソースファイル(*.c*;*.h*)")}));
  EXPECT_EQ(types->currentIndex(), 0);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(dialog.directory().path(), folder.path());
  // The stored path has a folder, so its last part, "delegated-x", is not offered as the name;
  // compare the next test.
  EXPECT_EQ(FileNameText(dialog), QString());
}

TEST(SetUpOpenFileDialog, StoredPathWithoutFolder_IsOfferedAsTheFileName) {
  // The empty path is the edge case: it must leave the name field empty.
  for (const char* path : {"delegated-arin-extended-latest", ""}) {
    QFileDialog dialog;
    SetUpOpenFileDialog(dialog, RequestFor(path));
    EXPECT_EQ(FileNameText(dialog), QString::fromUtf8(path));
  }
}

TEST(SetUpOpenFileDialog, EachFilterListsItsFiles_TheFirstAlsoNamesWithoutADot) {
  QTemporaryDir folder;
  // Kept in sorted order, because listed() sorts what it returns and is compared with this list as
  // it stands: "d.cpp" precedes "delegated-..." since "." sorts before "e".
  const QStringList names = {"a.txt", "b.c", "c.h", "d.cpp", "delegated-arin-extended-latest"};
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QFileDialog dialog;
  const OpenFileRequest request = RequestFor(folder.filePath(names.back()).toStdString());
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  SetUpOpenFileDialog(dialog, request);
  dialog.show();  // not modal: the test reads the list and closes it
  ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(10000));

  const auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(view, nullptr);
  const auto listed = [&] {
    // The model sorts and filters on a zero timer after each change.
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
    QStringList shown;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      shown << view->model()->index(row, 0, root).data().toString();
    shown.sort();
    return shown;
  };
  // Indexed like the filters. The third, *.c*;*.h*, takes "d.cpp" as well as "b.c", because its
  // "*" after the "c" matches "pp".
  const QStringList expected[] = {names, {"a.txt"}, {"b.c", "c.h", "d.cpp"}};
  const QStringList filters = dialog.nameFilters();
  ASSERT_EQ(filters.size(), 3);
  EXPECT_EQ(listed(), expected[0]);
  // The first filter was checked as the dialog opened. Coming back to it last shows that the list
  // also grows again after being narrowed.
  for (const int index : {1, 2, 0}) {
    dialog.selectNameFilter(filters[index]);
    EXPECT_EQ(listed(), expected[index]) << index;
  }
  dialog.close();
}

}  // namespace
}  // namespace zelvan
