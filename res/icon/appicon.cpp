#include "appicon.h"

#include <QString>

// The resource's registration lives in this library's own object file; calling it
// here keeps the linker from dropping it from the static library.
static void InitIconResource() {
  Q_INIT_RESOURCE(zelvan);
}

namespace zelvan {

QIcon AppIcon() {
  InitIconResource();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 256})
    icon.addFile(QStringLiteral(":/icon/zelvan-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace zelvan
