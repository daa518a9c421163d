#ifndef ZELVAN_PIECEREADER_H
#define ZELVAN_PIECEREADER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "linepieces.h"
#include "workerpool.h"

namespace zelvan {

// Threads that read a file piece by piece and work on its pieces at once,
// each in a block of its own that is used again for its next piece.
class PieceReader {
 public:
  explicit PieceReader(unsigned workers = 0) : pool_(workers), blocks_(pool_.size()) {}

  // The pool, also for other work between reads; its worker numbers are
  // those that Read hands over.
  WorkerPool& pool() { return pool_; }
  unsigned size() const { return pool_.size(); }

  // Called with the lines of one piece, as LinePieces::Read gives them, on
  // any worker and in any order.
  using Take = std::function<void(std::size_t piece, unsigned worker, char* begin, char* end)>;

  // Reads the file's pieces of pieceSize bytes and has each taken. Returns
  // the reason why the first piece, in the file's order, could not be read
  // or taken (lack of memory), or the empty text when all went well.
  std::string Read(const LinePieces& file, std::size_t pieceSize, const Take& take);

 private:
  WorkerPool pool_;
  std::vector<std::vector<char>> blocks_;
};

}  // namespace zelvan

#endif  // ZELVAN_PIECEREADER_H
