#ifndef ZELVAN_DIALOGUNITS_H
#define ZELVAN_DIALOGUNITS_H

#include <QFont>
#include <QRect>

namespace zelvan {

// A place in dialog units: x, y, width, height.
struct Place {
  int x, y, cx, cy;
};

// Converts dialog units to pixels as the platform's dialogs do: a horizontal
// unit is a quarter of the font's average letter width, a vertical unit an
// eighth of its line height, each result rounded.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  QRect Map(const Place& place) const;

 private:
  int X(int units) const { return (units * baseX_ + 2) / 4; }
  int Y(int units) const { return (units * baseY_ + 4) / 8; }

  int baseX_ = 0;
  int baseY_ = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_DIALOGUNITS_H
