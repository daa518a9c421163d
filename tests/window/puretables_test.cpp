#include <gtest/gtest.h>

#include <QFont>
#include <optional>

#include "dialogunits.h"
#include "iconorigin.h"
#include "loglines.h"
#include "onctlcolor.h"
#include "placement.h"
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

TEST(DialogUnits, MapsPlacesRoundingHalvesUp) {
  struct Case {
    int baseX, baseY;
    Place place;
    QRect pixels;
  };
  // x' = (x * baseX + 2) / 4 and y' = (y * baseY + 4) / 8, truncated.
  const Case cases[] = {
      {6, 12, {1, 1, 2, 2}, {2, 2, 3, 3}},      // 1.5 -> 2, 3.0 -> 3
      {6, 12, {3, 9, 5, 17}, {5, 14, 8, 26}},   // 4.5 -> 5, 13.5 -> 14, 7.5 -> 8, 25.5 -> 26
      {7, 12, {1, 3, 3, 5}, {2, 5, 5, 8}},      // 1.75 -> 2, 4.5 -> 5, 5.25 -> 5, 7.5 -> 8
      {7, 13, {2, 1, 6, 5}, {4, 2, 11, 8}},     // 3.5 -> 4, 1.625 -> 2, 10.5 -> 11, 8.125 -> 8
      {7, 13, {7, 3, 10, 7}, {12, 5, 18, 11}},  // 12.25 -> 12, 4.875 -> 5, 17.5 -> 18, 11.375 -> 11
      {7, 12, {7, 17, 188, 9}, {12, 26, 329, 14}},
      {7, 12, {0, 0, 476, 406}, {0, 0, 833, 609}},
      {8, 16, {435, 30, 26, 17}, {870, 60, 52, 34}},
      {5, 10, {3, 3, 1, 1}, {4, 4, 1, 1}},  // 3.75 -> 4, 3.75 -> 4, 1.25 -> 1, 1.25 -> 1
      {0, 0, {7, 7, 7, 7}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "base " << c.baseX << "x" << c.baseY << ", place " << c.place.x << ","
                 << c.place.y << " " << c.place.cx << "x" << c.place.cy);
    EXPECT_EQ(DialogUnits(c.baseX, c.baseY).Map(c.place), c.pixels);
  }
}

TEST(DialogUnits, VerticalUnitsFollowTheEm_NotTheFontsLineSpacing) {
  // Whatever face the machine gives for this request, its em is 12 pixels, as
  // MS UI Gothic's 12-pixel line at 9 points.
  QFont font;
  font.setPixelSize(12);
  const QRect mapped = DialogUnits(font).Map({0, 8, 0, 406});
  EXPECT_EQ(mapped.y(), 12);
  EXPECT_EQ(mapped.height(), 609);
}

TEST(LogLines, ALineAddedStartsALineOfItsOwn_AndTheLastWholeLineIsFoundAsIt) {
  struct Case {
    const char* log;
    const char* added;  // the log with "L" added
    bool lastLineIsL;
  };
  const Case cases[] = {
      {"", "L\r\n", false},
      {"nBuff5 = 12", "nBuff5 = 12\r\nL\r\n", false},
      {"report\r\n\r\n", "report\r\n\r\nL\r\n", false},
      {"L\r\n", "L\r\nL\r\n", true},
      {"report\r\nL\r\n", "report\r\nL\r\nL\r\n", true},
      {"nBuff5 = 12L\r\n", "nBuff5 = 12L\r\nL\r\n", false},  // a line that only ends with it
      {"L\r\nmore", "L\r\nmore\r\nL\r\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithLineAdded(c.log, "L"), c.added) << '"' << c.log << '"';
    EXPECT_EQ(LastLineIs(c.log, "L"), c.lastLineIsL) << '"' << c.log << '"';
  }
}

TEST(Placement, UsableArea_IsWhatTheSystemLeaves_OrRoomForAPanelItDoesNotTell) {
  const QRect screen(0, 0, 1280, 720);
  EXPECT_EQ(UsableArea(screen, screen), QRect(0, 32, 1279, 687));
  EXPECT_EQ(UsableArea(screen, QRect(0, 27, 1280, 693)), QRect(0, 27, 1279, 692));
  EXPECT_EQ(UsableArea(QRect(1280, 0, 1024, 768), QRect(1280, 0, 1024, 740)),
            QRect(1280, 0, 1023, 739));
}

TEST(Placement, FittingPointSize_IsTheLargestQuarterPointAtWhichTheFrameFits) {
  // A frame of 100 pixels a point, square.
  const auto frameAt = [](double size) {
    const int side = static_cast<int>(size * 100);
    return QSize(side, side);
  };
  struct Case {
    QSize area;
    double expected;
  };
  const Case cases[] = {
      {{2000, 2000}, 9.0}, {{900, 2000}, 9.0}, {{899, 2000}, 8.75},
      {{2000, 790}, 7.75}, {{100, 100}, 6.0},  // the least, even when it does not fit
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(FittingPointSize(9.0, c.area, frameAt), c.expected) << c.area.width();
}

TEST(Placement, CentredAndClamped_KeepTheFrameInTheArea_ItsCaptionFirst) {
  const QRect area(0, 32, 1279, 687);
  struct Case {
    const char* name;
    QRect frame;
    QPoint centred;
    QPoint clamped;
  };
  const Case cases[] = {
      {"inside", {100, 60, 835, 634}, {222, 58}, {100, 60}},
      {"past the right and the bottom", {900, 500, 835, 634}, {222, 58}, {444, 85}},
      {"above and left of it", {-300, -50, 835, 634}, {222, 58}, {0, 32}},
      {"larger than the area", {50, 50, 1400, 800}, {0, 32}, {0, 32}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Centred(c.frame.size(), area), c.centred) << c.name;
    EXPECT_EQ(Clamped(c.frame, area), c.clamped) << c.name;
  }
  // Another screen, beside the first.
  EXPECT_EQ(Clamped(QRect(5000, 900, 835, 634), QRect(1280, 0, 1024, 768)), QPoint(1469, 134));
}

TEST(Placement, FrameTaken_IsTheOneToldWithACaptionBar_OrNoLessThanTheAssumedOne) {
  struct Case {
    QMargins told, taken;
  };
  const Case cases[] = {
      {{1, 24, 1, 1}, {1, 24, 1, 1}},   // openbox
      {{5, 24, 5, 5}, {5, 24, 5, 5}},   // icewm
      {{4, 50, 4, 4}, {4, 50, 4, 4}},   // more than assumed
      {{2, 2, 2, 2}, {2, 40, 2, 2}},    // borders only, as off screen
      {{}, kAssumedFrame},              // nothing told yet
      {{0, 0, 0, 30}, {2, 40, 2, 30}},  // no caption bar at the top
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameTaken(c.told), c.taken) << testing::PrintToString(c.told);
}

TEST(Placement, FirstPlace_CentresTheFrameOnTheScreen_ClearOfAPanelOnlyWhenItMust) {
  const QRect screen(0, 0, 1280, 720);
  const QRect second(1280, 0, 1920, 1080);
  struct Case {
    const char* name;
    QSize window;
    QMargins told;
    QRect screen, available;
    QPoint place;  // the frame's top-left corner
  };
  const Case cases[] = {
      // Room above the frame for a panel not told: centred on the whole screen.
      {"openbox", {833, 609}, {1, 24, 1, 1}, screen, screen, {222, 43}},
      {"a panel told", {833, 609}, {5, 24, 5, 5}, screen, {0, 0, 1280, 694}, {218, 28}},
      // Borders only: placed with the assumed caption bar, the window below it.
      {"borders only", {833, 609}, {2, 2, 2, 2}, screen, screen, {221, 72}},
      // Too tall to leave room for a panel not told: just below that room.
      {"tall", {833, 660}, {1, 24, 1, 1}, screen, screen, {222, 32}},
      {"tall, borders only", {833, 660}, {2, 2, 2, 2}, screen, screen, {221, 70}},
      // Larger than the screen: the caption stays on it.
      {"larger", {1400, 800}, {1, 24, 1, 1}, screen, screen, {0, 32}},
      {"on a second screen", {833, 609}, {1, 24, 1, 1}, second, second, {1822, 223}},
  };
  for (const Case& c : cases) {
    const QRect usable = UsableArea(c.screen, c.available);
    EXPECT_EQ(FirstPlace(c.window, c.told, c.available, usable), c.place) << c.name;
  }
}

TEST(Placement, AreaHoldingMost_IsTheScreenThatHoldsTheMostOfTheFrame) {
  const QList<QRect> areas = {QRect(0, 0, 1280, 720), QRect(1280, 0, 1920, 1080)};
  struct Case {
    QRect frame;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {{100, 100, 800, 600}, 0},  {{1300, 100, 800, 600}, 1},
      {{1000, 100, 800, 600}, 1},  // more of it on the second
      {{800, 100, 800, 600}, 0},  {{5000, 5000, 800, 600}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AreaHoldingMost(c.frame, areas), c.expected) << c.frame.x();
}

TEST(Placement, Position_IsKeptAsTwoNumbers_AndAnythingElseReadsAsNone) {
  EXPECT_EQ(PositionText(QPoint(-12, 340)), "-12 340");
  EXPECT_EQ(ParsePosition("-12 340"), QPoint(-12, 340));
  for (const char* text : {"", "12", "12 34 56", "12,34", "x 3", "12 34x"})
    EXPECT_FALSE(ParsePosition(text)) << '"' << text << '"';
}

TEST(Placement, CentredOffset_PutsTheLayoutInTheMiddle_OrAtTheCornerOfASmallerWindow) {
  EXPECT_EQ(CentredOffset({833, 609}, {1280, 697}), QPoint(223, 44));
  EXPECT_EQ(CentredOffset({833, 609}, {833, 609}), QPoint(0, 0));
  EXPECT_EQ(CentredOffset({833, 609}, {700, 900}), QPoint(0, 145));
}

}  // namespace
}  // namespace zelvan
