#ifndef ZELVAN_DIALOGUNITS_H
#define ZELVAN_DIALOGUNITS_H

#include <QFont>
#include <QRect>

#include "dialogtemplates.h"

namespace zelvan {

// Converts dialog units to pixels as the platform's dialogs do, each result
// rounded: a horizontal unit is a quarter of the font's average letter width,
// a vertical unit an eighth of its line. The line is the font's em, not its
// line spacing: the templates were drawn for MS UI Gothic, whose 12-pixel line
// at 9 points is its em, and Japanese faces elsewhere space their lines up to
// half as much again, which would stretch the dialog past common screens.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  // Base units in pixels: the average letter width and the line height.
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

  QRect Map(const Place& place) const;
  int X(int units) const { return (units * baseX_ + 2) / 4; }
  int Y(int units) const { return (units * baseY_ + 4) / 8; }

 private:
  int baseX_ = 0;
  int baseY_ = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_DIALOGUNITS_H
