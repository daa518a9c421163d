#ifndef ZELVAN_DIALOGFONT_H
#define ZELVAN_DIALOGFONT_H

#include <QFont>

namespace zelvan {

// The font of a dialog template, normal weight, not italic: the face named
// (the templates name MS UI Gothic, 9 points); where fontconfig has no such
// face, the Japanese face that stands in best for it.
QFont DialogFont(const char* face = "MS UI Gothic", double pointSize = 9);

}  // namespace zelvan

#endif  // ZELVAN_DIALOGFONT_H
