#include <gtest/gtest.h>

#include "iconorigin.h"
#include "onctlcolor.h"
#include "qtprinters.h"

namespace zelvan {
namespace {

TEST(OnCtlColor, AnswersByNumberFirstThenByKind) {
  constexpr QRgb kGreen = qRgb(176, 255, 176);
  constexpr QRgb kBlack = qRgb(0, 0, 0);
  constexpr QRgb kRed = qRgb(255, 0, 0);
  struct Case {
    int number;
    CtlColorKind kind;
    bool standard;
    QRgb background;
    QRgb text;
  };
  const Case cases[] = {
      // Every label, whatever kind of request it sends.
      {-1, CtlColorKind::kStatic, false, kGreen, kBlack},
      {-1, CtlColorKind::kEdit, false, kGreen, kBlack},
      {-1, CtlColorKind::kButton, false, kGreen, kBlack},
      {-1, CtlColorKind::kDialog, false, kGreen, kBlack},
      // The dialog's own background.
      {0, CtlColorKind::kDialog, false, kGreen, kBlack},
      // Any button.
      {1000, CtlColorKind::kButton, false, kGreen, kRed},
      {2, CtlColorKind::kButton, false, kGreen, kRed},
      // Edits keep the standard colours, read-only or disabled ones too.
      {1004, CtlColorKind::kEdit, true, 0, 0},
      {1001, CtlColorKind::kEdit, true, 0, 0},
      {1011, CtlColorKind::kStatic, true, 0, 0},
      {0, CtlColorKind::kScrollBar, true, 0, 0},
      {0, CtlColorKind::kMessageBox, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "number " << c.number << ", kind " << static_cast<int>(c.kind));
    const CtlColorAnswer answer = OnCtlColor(c.number, c.kind);
    EXPECT_EQ(answer.standard, c.standard);
    if (!c.standard) {
      EXPECT_EQ(answer.background, c.background);
      EXPECT_EQ(answer.text, c.text);
    }
  }
}

TEST(IconOrigin, CentresTheIconTruncatingTowardZero) {
  struct Case {
    QSize client, icon;
    QPoint origin;
  };
  // A client width of 0 gives (0 - 32 + 1) / 2 = -15, not -16.
  const Case cases[] = {
      {{36, 36}, {32, 32}, {2, 2}},   {{0, 36}, {32, 32}, {-15, 2}}, {{1, 0}, {32, 32}, {-15, -15}},
      {{3, 2}, {32, 32}, {-14, -14}}, {{37, 38}, {32, 32}, {3, 3}},  {{160, 24}, {48, 16}, {56, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.client.width() << "x" << c.client.height());
    EXPECT_EQ(IconOrigin(c.client, c.icon), c.origin);
  }
}

}  // namespace
}  // namespace zelvan
