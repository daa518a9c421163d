#include "simdlevel.h"

namespace zelvan {

SimdLevel BestSimdLevel() {
#if defined(__x86_64__)
  static const SimdLevel level = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                         __builtin_cpu_supports("popcnt")
                                     ? SimdLevel::kAvx2
                                     : SimdLevel::kSse2;
  return level;
#else
  return SimdLevel::kNone;
#endif
}

}  // namespace zelvan
