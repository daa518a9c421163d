#include "dialogunits.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

namespace zelvan {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  baseX_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  baseY_ = QFontInfo(font).pixelSize();
}

QRect DialogUnits::Map(const Place& place) const {
  return QRect(X(place.x), Y(place.y), X(place.cx), Y(place.cy));
}

}  // namespace zelvan
