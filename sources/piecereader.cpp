#include "piecereader.h"

#include <algorithm>

namespace zelvan {

std::vector<std::string> PieceReader::Read(const std::vector<const LinePieces*>& files,
                                           std::size_t pieceSize, const Take& take,
                                           std::size_t piecesPerWorker) {
  std::vector<std::string> failed(files.size());
  // Each task is one piece of one file, the files' pieces in turn: a file
  // that is not in the page cache is read one piece after the other, and the
  // others' pieces meanwhile keep the other workers and the disk busy.
  std::vector<std::pair<std::size_t, std::size_t>> tasks;
  for (std::size_t piece = 0, added = 1; added != 0; ++piece) {
    added = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
      if (files[f] == nullptr || piece >= files[f]->Count(pieceSize)) continue;
      tasks.emplace_back(f, piece);
      ++added;
    }
  }
  std::vector<std::string> reasons(tasks.size());
  const std::size_t perWorker = std::max<std::size_t>(1, piecesPerWorker);
  const auto most = static_cast<unsigned>(std::max<std::size_t>(
      1, std::min<std::size_t>((tasks.size() + perWorker - 1) / perWorker, pool_.size())));
  // The buffers come from this thread, before the workers start: growing
  // the heap from many threads at once makes each wait for the others.
  // As large as a piece, or as the largest file when all are smaller.
  std::size_t largest = 0;
  for (const LinePieces* file : files)
    if (file != nullptr) largest = std::max(largest, file->size());
  for (unsigned worker = 0; worker < most; ++worker)
    buffers_[worker].Reserve(LinePieces::BufferBytes(std::min(pieceSize, largest)));
  pool_.Run(
      tasks.size(),
      [&](std::size_t i, unsigned worker) {
        const auto [f, piece] = tasks[i];
        char* begin = nullptr;
        char* end = nullptr;
        if (files[f]->Read(piece, pieceSize, buffers_[worker], begin, end, reasons[i]))
          take(f, piece, worker, begin, end);
      },
      most);
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (!reasons[i].empty() && failed[tasks[i].first].empty()) failed[tasks[i].first] = reasons[i];
  return failed;
}

}  // namespace zelvan
