#ifndef ZELVAN_ICONORIGIN_H
#define ZELVAN_ICONORIGIN_H

#include <QPoint>
#include <QSize>

namespace zelvan {

// Where the minimised window draws its icon: centred in the client area as
// (w - cx + 1) / 2, (h - cy + 1) / 2 with division truncating toward zero, so a
// client width of 0 and an icon of 32 give x = -15, not -16.
QPoint IconOrigin(QSize client, QSize icon);

}  // namespace zelvan

#endif  // ZELVAN_ICONORIGIN_H
