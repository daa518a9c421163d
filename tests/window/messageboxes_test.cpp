#include "messageboxes.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>

#include "modalcloser.h"
#include "qtprinters.h"

namespace zelvan {
namespace {

TEST(StandardMessageBoxes, FailureBoxes_AreWideEnoughForTheirCaptionBesideItsButtons) {
  struct Case {
    const char* text;
    const char* caption;
  };
  const Case cases[] = {
      {"ファイルオープンに失敗しました", "Put_motROMData 実行中"},
      {"/data/delegated-arin-extended-latest\n\nI failed in file opening.", "file_read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const QString caption = QString::fromUtf8(c.caption);
    int width = 0;
    QFont font;
    ModalCloser closer([&](QWidget* box) {
      width = box->width();
      font = box->font();
    });
    MessageBoxes::Standard().Show(nullptr, QString::fromUtf8(c.text), caption, QMessageBox::NoIcon);
    ASSERT_EQ(closer.shown.size(), 1u);
    // A caption in bold, a size larger than the box's text, and three buttons
    // of some 32 pixels each beside it.
    QFont title(font);
    title.setBold(true);
    title.setPointSizeF(font.pointSizeF() * 1.2);
    EXPECT_GE(width, QFontMetrics(title).horizontalAdvance(caption) + 3 * 32);
    EXPECT_GE(width, BoxWidthForCaption(caption, font));
  }
}

}  // namespace
}  // namespace zelvan
