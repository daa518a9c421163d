#include "placement.h"

#include <algorithm>
#include <cstdio>

namespace zelvan {

QRect UsableArea(const QRect& screen, const QRect& available) {
  // A fractional scale rounds the screen's size in logical pixels up: the
  // last one may lie partly past the edge.
  const QRect inside = available.adjusted(0, 0, -1, -1);
  if (available != screen) return inside;
  return inside.adjusted(0, kUntoldPanel, 0, 0);
}

double FittingPointSize(double designed, const QSize& area,
                        const std::function<QSize(double pointSize)>& frameAt, double least) {
  for (double size = designed; size >= least; size -= 0.25) {
    const QSize frame = frameAt(size);
    if (frame.width() <= area.width() && frame.height() <= area.height()) return size;
  }
  return least;
}

QPoint Centred(const QSize& frame, const QRect& area) {
  const QPoint centred(area.left() + (area.width() - frame.width()) / 2,
                       area.top() + (area.height() - frame.height()) / 2);
  return Clamped(QRect(centred, frame), area);
}

QMargins FrameTaken(const QMargins& told) {
  if (told.top() > told.bottom()) return told;
  return QMargins(std::max(told.left(), kAssumedFrame.left()),
                  std::max(told.top(), kAssumedFrame.top()),
                  std::max(told.right(), kAssumedFrame.right()),
                  std::max(told.bottom(), kAssumedFrame.bottom()));
}

QPoint FirstPlace(const QSize& window, const QMargins& told, const QRect& available,
                  const QRect& usable) {
  const QMargins taken = FrameTaken(told);
  const QSize whole = window.grownBy(taken);
  // The window stands where the frame taken leaves it.
  return Clamped(QRect(Centred(whole, available), whole), usable) +
         QPoint(taken.left() - told.left(), taken.top() - told.top());
}

QPoint Clamped(const QRect& frame, const QRect& area) {
  const auto axis = [](int at, int length, int from, int room) {
    return std::max(from, std::min(at, from + room - length));
  };
  return QPoint(axis(frame.left(), frame.width(), area.left(), area.width()),
                axis(frame.top(), frame.height(), area.top(), area.height()));
}

std::optional<int> AreaHoldingMost(const QRect& frame, const QList<QRect>& areas) {
  std::optional<int> best;
  long long most = 0;
  for (int i = 0; i < areas.size(); ++i) {
    const QRect common = frame.intersected(areas[i]);
    const long long held = static_cast<long long>(common.width()) * common.height();
    if (held > most) {
      most = held;
      best = i;
    }
  }
  return best;
}

std::string PositionText(const QPoint& position) {
  return std::to_string(position.x()) + ' ' + std::to_string(position.y());
}

std::optional<QPoint> ParsePosition(const std::string& text) {
  int x = 0;
  int y = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%d %d%c", &x, &y, &end) != 2) return std::nullopt;
  return QPoint(x, y);
}

QPoint CentredOffset(const QSize& content, const QSize& window) {
  return QPoint(std::max(0, (window.width() - content.width()) / 2),
                std::max(0, (window.height() - content.height()) / 2));
}

}  // namespace zelvan
