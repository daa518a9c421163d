#ifndef ZELVAN_LOADSTRING_H
#define ZELVAN_LOADSTRING_H

#include <string>

#include "resource.h"

namespace zelvan {

// The text of string `id` (8-bit, UTF-8 here), empty when the table has none.
inline std::string LoadString(unsigned id) {
  switch (id) {
    case IDS_ABOUTBOX:
      return "Zelvanについて(&A)...";
    case IDP_SOCKETS_INIT_FAILED:
      return "Windows ソケットの初期化に失敗しました。";
    default:
      return {};
  }
}

}  // namespace zelvan

#endif  // ZELVAN_LOADSTRING_H
