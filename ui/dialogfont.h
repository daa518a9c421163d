#ifndef ZELVAN_DIALOGFONT_H
#define ZELVAN_DIALOGFONT_H

#include <QFont>

namespace zelvan {

// The font of the program's dialogs: MS UI Gothic, 9 points, normal weight, not
// italic; where fontconfig has no such face, the Japanese face that stands in
// best for it.
QFont DialogFont();

}  // namespace zelvan

#endif  // ZELVAN_DIALOGFONT_H
