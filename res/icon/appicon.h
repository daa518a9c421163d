#ifndef ZELVAN_APPICON_H
#define ZELVAN_APPICON_H

#include <QIcon>

namespace zelvan {

// Icon 128, the application icon, with its images of 16, 24, 32, 48 and 256 pixels.
QIcon AppIcon();

}  // namespace zelvan

#endif  // ZELVAN_APPICON_H
