#include "caboutdlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "dialogfont.h"
#include "dialogunits.h"
#include "qtprinters.h"

namespace zelvan {
namespace {

TEST(CAboutDlg, ShowsTheIconNameVersionAndProductLine_AtItsFixedSize) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("Zelvan について"));
  QStringList texts;
  int icons = 0;
  for (const QLabel* label : about.findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) ++icons;
    if (!label->text().isEmpty()) texts << label->text();
  }
  EXPECT_EQ(icons, 1);
  EXPECT_EQ(texts, QStringList({QString::fromUtf8("Zelvan、バージョン 1.0"),
                                QString::fromUtf8("国別 ipv4 Deny list  を作成する。")}));

  const QSize size = DialogUnits(DialogFont()).Map({0, 0, 170, 62}).size();
  EXPECT_EQ(about.minimumSize(), size);
  EXPECT_EQ(about.maximumSize(), size);
  const auto buttons = about.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
  EXPECT_TRUE(buttons[0]->isDefault());
}

TEST(CAboutDlg, OkEnterEscAndTheCloseBox_EachEndIt) {
  struct Case {
    const char* name;
    std::function<void(CAboutDlg&)> close;
    int result;
  };
  const Case cases[] = {
      {"OK", [](CAboutDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>(), Qt::LeftButton); },
       QDialog::Accepted},
      {"Enter", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, QDialog::Accepted},
      {"Esc", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
      {"close box", [](CAboutDlg& d) { d.close(); }, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAboutDlg about;
    about.show();  // not modal: the test presses its keys and buttons itself
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    c.close(about);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), c.result);
  }
}

}  // namespace
}  // namespace zelvan
