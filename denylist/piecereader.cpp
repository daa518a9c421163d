#include "piecereader.h"

#include <new>

#include "cmyfile.h"

namespace zelvan {

std::string PieceReader::Read(const LinePieces& file, std::size_t pieceSize, const Take& take) {
  try {
    const std::size_t count = file.Count(pieceSize);
    std::vector<std::string> reasons(count);
    pool_.Run(count, [&](std::size_t i, unsigned worker) {
      char* begin = nullptr;
      char* end = nullptr;
      if (file.Read(i, pieceSize, blocks_[worker], begin, end, reasons[i]))
        take(i, worker, begin, end);
    });
    for (const std::string& reason : reasons)
      if (!reason.empty()) return reason;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return {};
}

}  // namespace zelvan
