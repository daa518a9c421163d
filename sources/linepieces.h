#ifndef ZELVAN_LINEPIECES_H
#define ZELVAN_LINEPIECES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "filecalls.h"

namespace zelvan {

// Reasons given with a read failure, beside the system's own.
inline constexpr const char* kOutOfMemory = "not enough memory";
inline constexpr const char* kSizeChanged = "the file changed size while it was read";

// True when the open file `fd` holds `size` bytes and nothing after them:
// it did not grow or shrink while it was read. Else false, with the reason
// when asked for one.
bool EndsAt(int fd, std::size_t size, std::string* reason = nullptr,
            FileCalls& calls = FileCalls::Standard());

// Frees a PieceBuffer's bytes as they were allocated.
struct PieceBufferRelease {
  bool ownTable = false;  // placed at a page table's start
  void operator()(char* data) const;
};

// Room for the bytes of one piece at a time, used again for the next. Its
// bytes are not cleared first, as pread overwrites them, and each piece is
// placed at its file offset's own place within a page: the kernel copies a
// few times more slowly into a buffer that lies a little ahead of its source
// within a page, as a heap buffer may. A large buffer starts a region that no
// other buffer shares a page table with: the workers' first reads fault in
// their buffers' pages at once, and pages under one table wait for one lock.
class PieceBuffer {
 public:
  char* data() { return data_.get(); }
  char& operator[](std::size_t i) { return data_[i]; }

  // Room for `bytes` placed anywhere within a page, without moving any.
  void Reserve(std::size_t bytes);
  // Makes room for `bytes` from file offset `offset` on and gives where in
  // the buffer they go.
  std::size_t Place(std::size_t offset, std::size_t bytes);
  // Makes the buffer `size` bytes long, keeping those it holds.
  void Resize(std::size_t size);

 private:
  using Data = std::unique_ptr<char[], PieceBufferRelease>;
  static Data Allocate(std::size_t bytes);

  Data data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// An open file of a known size, read piece by piece by byte range, on any
// number of threads at once. A piece holds the lines that start in its
// range, so the pieces of a file hold each line once and in order.
//
// A file wholly in the page cache is read by any number of threads at once.
// Of any other, pieces of 16 KiB or more asked for in order are read in
// order, one read at a time, each
// going on where the last one ended: to the kernel the file is one stream
// from front to back, which it reads ahead in long runs as it does for cat,
// also when the file is not in the page cache. A piece asked for out of turn
// is read on its own, from its own range.
class LinePieces {
 public:
  // Takes over the open file `fd` of `size` bytes, read by `calls`.
  LinePieces(int fd, std::size_t size, FileCalls& calls = FileCalls::Standard());
  ~LinePieces();
  LinePieces(LinePieces&& other) noexcept;
  LinePieces(const LinePieces&) = delete;
  LinePieces& operator=(const LinePieces&) = delete;
  LinePieces& operator=(LinePieces&&) = delete;

  // Bytes first read past a piece's end to find where its last line ends.
  static constexpr std::size_t kOverhang = 4096;

  // The bytes a piece's buffer holds at most, unless a line goes on past the
  // overhang: the byte before the piece, the piece, the overhang and the NUL.
  static constexpr std::size_t BufferBytes(std::size_t pieceSize) {
    return 1 + pieceSize + kOverhang + 1;
  }

  std::size_t size() const { return size_; }

  // Pieces of pieceSize bytes that cover the file; an empty file has one.
  std::size_t Count(std::size_t pieceSize) const;

  // Reads the lines that start in piece `number` into buffer and sets
  // [begin, end) to them: lines apart by LF, the last one ended by its LF or,
  // at the end of the file, by the NUL at *end. False, with the reason, when
  // a read fails or the file is no longer `size` bytes long. A lack of memory
  // (a line too long for it) is thrown; the reads on other threads then go
  // on, each piece on its own, as after a failure.
  bool Read(std::size_t number, std::size_t pieceSize, PieceBuffer& buffer, char*& begin,
            char*& end, std::string& reason) const;

 private:
  struct Front;

  // Reads the lines of piece `number` that start at `from`, the start of a
  // line, into buffer; sets `lineEnd` past the piece's last line.
  bool ReadFrom(std::size_t from, std::size_t number, std::size_t pieceSize, PieceBuffer& buffer,
                char*& begin, char*& end, std::size_t& lineEnd, std::string& reason) const;
  // Reads piece `number` from its own range; sets `lineEnd` past its last
  // line, or to 0 when no line starts in it.
  bool ReadAlone(std::size_t number, std::size_t pieceSize, PieceBuffer& buffer, char*& begin,
                 char*& end, std::size_t& lineEnd, std::string& reason) const;
  // Whether the file is in the page cache, as pages spread over it tell.
  bool IsCached() const;
  // Reads on from the `have` bytes at `lead` in buffer (which start at file
  // offset `start`) to the end of the line that goes on past them, in ever
  // larger steps.
  bool ReadToLineEnd(std::size_t start, std::size_t lead, std::size_t& have, PieceBuffer& buffer,
                     std::string& reason) const;
  // Reads `length` bytes at `offset` into buffer from `at` on; false on a
  // read error or an early end of the file.
  bool ReadAt(std::size_t offset, std::size_t length, PieceBuffer& buffer, std::size_t at,
              std::string& reason) const;

  int fd_;
  std::size_t size_;
  FileCalls* calls_;
  std::unique_ptr<Front> front_;
};

}  // namespace zelvan

#endif  // ZELVAN_LINEPIECES_H
