#ifndef ZELVAN_PLACEMENT_H
#define ZELVAN_PLACEMENT_H

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <string>

namespace zelvan {

// The frame that a window manager is taken to put around a window until the
// real one is known, once it is shown: a caption bar of 40 pixels and thin
// borders, more than most desktops draw.
inline constexpr QMargins kAssumedFrame(2, 40, 2, 2);

// A panel's height where the system tells of none: Xvfb and some window
// managers report the whole screen as available even beside a dock.
inline constexpr int kUntoldPanel = 32;

// The part of a screen that a window's frame may take: the available
// geometry, less room for a panel at the top when it is the whole screen,
// and less its last pixel at the right and the bottom.
QRect UsableArea(const QRect& screen, const QRect& available);

// The largest point size, from `designed` down in quarter points to `least`,
// at which the frame that frameAt gives for it fits `area`; `least` when none
// does.
double FittingPointSize(double designed, const QSize& area,
                        const std::function<QSize(double pointSize)>& frameAt, double least = 6.0);

// The top-left corner of a frame of that size centred in the area; a frame
// larger than the area keeps its top-left corner (with the caption) in it.
QPoint Centred(const QSize& frame, const QRect& area);

// The frame that a window is placed with: the one told, when it has a caption
// bar (a top thicker than its bottom); otherwise, as some platforms tell its
// borders only, no less than kAssumedFrame on each side.
QMargins FrameTaken(const QMargins& told);

// Where a window of `window`'s size, in the frame told, opens the first time:
// the top-left corner of that frame, FrameTaken of it centred in `available`
// (what the system leaves of the screen) and then moved the least way into
// `usable` (UsableArea of it), so that a panel the system does not tell of
// moves it only when it leaves no room above the frame.
QPoint FirstPlace(const QSize& window, const QMargins& told, const QRect& available,
                  const QRect& usable);

// The top-left corner of the frame moved the least way into the area:
// wholly inside, or, when larger, with its top-left corner at the area's.
QPoint Clamped(const QRect& frame, const QRect& area);

// The index of the area that holds the most of the frame; nothing when none
// holds any of it.
std::optional<int> AreaHoldingMost(const QRect& frame, const QList<QRect>& areas);

// A frame's position as the settings keep it, "X Y", and back; nothing for a
// text that is not two whole numbers.
std::string PositionText(const QPoint& position);
std::optional<QPoint> ParsePosition(const std::string& text);

// Where a layout of `content` stands in a window of `window`: centred, or at
// the top-left corner when the window is the smaller.
QPoint CentredOffset(const QSize& content, const QSize& window);

}  // namespace zelvan

#endif  // ZELVAN_PLACEMENT_H
