#ifndef ZELVAN_PRELOADSLOTS_H
#define ZELVAN_PRELOADSLOTS_H

#include <array>
#include <cstddef>
#include <memory>

#include "sourceslot.h"

namespace zelvan {

class WorkerPool;

// Loads slots on worker threads, every file in pieces that the workers read
// and split at once, so that a window can stay responsive while the files of
// its first Write come in.
class SlotPreloader {
 public:
  // `workers` as WorkerPool counts them (0: as many as this process may
  // use); the threads start when first needed.
  explicit SlotPreloader(unsigned workers = 0);
  ~SlotPreloader();
  SlotPreloader(const SlotPreloader&) = delete;
  SlotPreloader& operator=(const SlotPreloader&) = delete;

  enum class Outcome { kNotAsked, kLoaded, kNotLoaded };

  // Loads each slot n whose entry wanted[n - 1] is set, as LoadSource would:
  // the same buffer, line table, length and nBuff. It shows nothing and
  // calls no toolkit, so that it can run off the window's thread: a slot
  // that cannot be loaded for any reason (a missing or irregular file, one
  // that changes size, no memory) is left as it was, for the source pass to
  // load and report as ever. The slots must not be touched meanwhile.
  std::array<Outcome, kSlotCount> Preload(SourceSlots& slots,
                                          const std::array<bool, kSlotCount>& wanted);

  // Bytes that one worker reads and splits at a time.
  static constexpr std::size_t kPieceBytes = 1024 * 1024;

 private:
  unsigned workers_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace zelvan

#endif  // ZELVAN_PRELOADSLOTS_H
