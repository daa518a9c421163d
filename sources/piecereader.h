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
// each in a buffer of its own that is used again for its next piece.
class PieceReader {
 public:
  explicit PieceReader(unsigned workers = 0) : pool_(workers), buffers_(pool_.size()) {}

  // The pool, also for other work between reads; its worker numbers are
  // those that Read hands over.
  WorkerPool& pool() { return pool_; }
  unsigned size() const { return pool_.size(); }

  // Called with the lines of piece `piece` of file `file`, as LinePieces::Read
  // gives them, on any worker and in any order.
  using Take = std::function<void(std::size_t file, std::size_t piece, unsigned worker, char* begin,
                                  char* end)>;

  // Reads the pieces of pieceSize bytes of all the files at once, so that
  // the threads share the work of all of them, and has each piece taken.
  // Gives each file the reason why its first piece that failed could not be
  // read, or the empty text. Null files are passed over. A lack of memory on
  // any thread is thrown here, once all threads have stopped. Threads are
  // made for no more workers than have `piecesPerWorker` pieces each: where
  // a piece is little work, a thread made for a few costs more than it saves.
  std::vector<std::string> Read(const std::vector<const LinePieces*>& files, std::size_t pieceSize,
                                const Take& take, std::size_t piecesPerWorker = 1);

 private:
  WorkerPool pool_;
  std::vector<PieceBuffer> buffers_;
};

}  // namespace zelvan

#endif  // ZELVAN_PIECEREADER_H
