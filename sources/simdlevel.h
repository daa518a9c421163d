#ifndef ZELVAN_SIMDLEVEL_H
#define ZELVAN_SIMDLEVEL_H

namespace zelvan {

// The vector instructions a scanning loop may use. Every level gives the same
// results; tests compare them with the plain one.
enum class SimdLevel { kNone, kSse2, kAvx2 };

// The best level this processor runs.
SimdLevel BestSimdLevel();

}  // namespace zelvan

#endif  // ZELVAN_SIMDLEVEL_H
