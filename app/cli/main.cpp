#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "denyfile.h"
#include "temporaryfiles.h"
#include "zelvandeny.h"

namespace {

// The lines of many codes grow on several threads at once. Large blocks that
// malloc would map and unmap one by one make those threads wait for the
// kernel (page faults, and an unmap stops every processor the process runs
// on); kept in the heap, they are used again. A short run loses nothing by it.
void KeepLargeBlocksInTheHeap() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD) && defined(M_TOP_PAD)
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  // Each thread's heap grows in large steps: every step changes the
  // process's mappings, which stops the page faults of all the others.
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  zelvan::IgnoreFileSizeSignal();
  zelvan::RemoveTemporaryFilesOnSignals();
  // A reader that goes away (`| head`) makes standard output fail like a full
  // disk: the run ends its lists whole and exits with 1, not in mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  KeepLargeBlocksInTheHeap();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zelvan::RunZelvanDeny(args, std::cout, std::cerr);
}
