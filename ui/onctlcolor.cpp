#include "onctlcolor.h"

namespace zelvan {

CtlColorAnswer OnCtlColor(int controlNumber, CtlColorKind kind) {
  constexpr CtlColorAnswer kGreenOnBlack{false, kLightGreen, qRgb(0, 0, 0)};
  // A label is known by its number alone, whatever kind of request it sends.
  if (controlNumber == kLabelNumber) return kGreenOnBlack;
  if (kind == CtlColorKind::kDialog) return kGreenOnBlack;
  if (kind == CtlColorKind::kButton) return {false, kLightGreen, qRgb(255, 0, 0)};
  return {};
}

}  // namespace zelvan
