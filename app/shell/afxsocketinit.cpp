#include "afxsocketinit.h"

namespace zelvan {

bool AfxSocketInit() {
  return true;
}

}  // namespace zelvan
