#include "czelvanapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <vector>

#include "czelvandlg.h"
#include "qtprinters.h"
#include "recordingboxes.h"
#include "settingsfolder.h"

namespace zelvan {
namespace {

// Notes every window that is shown while it lives.
class ShownWindows : public QObject {
 public:
  ShownWindows() { qApp->installEventFilter(this); }
  ~ShownWindows() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
      windows.push_back(watched->metaObject()->className());
    return false;
  }
  std::vector<std::string> windows;
};

TEST(CZelvanApp, SocketsFail_OneWarningBoxAndNoDialog_SettingsUntouched) {
  SettingsFolder folder;
  RecordingBoxes boxes;
  ShownWindows shown;
  CZelvanApp app([] { return false; }, boxes);

  EXPECT_FALSE(app.InitInstance());

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("Windows ソケットの初期化に失敗しました。"));
  EXPECT_EQ(boxes.boxes[0].caption, QCoreApplication::applicationName());
  EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.boxes[0].owner, nullptr);
  EXPECT_TRUE(shown.windows.empty());
  EXPECT_FALSE(QFile::exists(folder.File(QCoreApplication::applicationName())));
  EXPECT_EQ(app.ExitInstance(), 1);
}

TEST(CZelvanApp, Start_NamesTheStoreAfterTheProgramFile_AndRunsTheDialogUntilItEnds) {
  SettingsFolder folder;
  RecordingBoxes boxes;
  ShownWindows shown;
  CZelvanApp app(AfxSocketInit, boxes);
  // Ends the modal run from inside it, as Esc would.
  QTimer::singleShot(0, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<CZelvanDlg*>(window)) dlg->reject();
  });

  EXPECT_FALSE(app.InitInstance());

  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("zelvan_window_tests"));
  EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("nollwick"));
  EXPECT_EQ(shown.windows, std::vector<std::string>{"zelvan::CZelvanDlg"});
  // The eight codes, and where the window was when it ended.
  QStringList keys = folder.Keys(QStringLiteral("zelvan_window_tests"));
  EXPECT_EQ(keys.size(), 9);
  EXPECT_TRUE(keys.contains(QStringLiteral("Window/position"))) << keys.join(' ').toStdString();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
}  // namespace zelvan
