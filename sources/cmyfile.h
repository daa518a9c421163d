#ifndef ZELVAN_CMYFILE_H
#define ZELVAN_CMYFILE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "filecalls.h"
#include "linepieces.h"
#include "sourceslot.h"
#include "toolkit.h"

namespace zelvan {

// Messages of ReadWholeFile, shown after the file name and an empty line.
inline constexpr const char* kOpenFailed = "I failed in file opening.";
inline constexpr const char* kSizeFailed = "I failed in the file size acquisition!";
inline constexpr const char* kReadFailed = "I failed in file reading.";
inline constexpr const char* kFileReadCaption = "file_read";

inline constexpr const char* kChooserTitle = "Tessary ユーティリティ";

// Larger files are refused: the line count must fit a signed 32-bit nBuff, and
// no delegation file comes near this size.
constexpr std::size_t kMaxSourceSize = 0x7FFFFFFF;

// Bytes of zeros kept behind the data, so that a last line without a line
// feed is terminated too.
constexpr std::size_t kBufferTail = 16;

// File access for one operation on one slot; made on the stack with the
// slot's path. Its message boxes have no owner.
class CMyFile {
 public:
  // The file's bytes are read by `calls`; its failures are shown by the
  // window's toolkit, which also runs the chooser.
  CMyFile(std::string path, Toolkit& toolkit, FileCalls& calls = FileCalls::Standard());
  // A file only read, whose failures go to `failures` (a Write's report).
  CMyFile(std::string path, ReadFailures& failures, FileCalls& calls = FileCalls::Standard());

  const std::string& path() const { return path_; }

  // Called with each part of the file as soon as it is in the block, so that
  // it can be worked on while it is still in the processor's cache; false
  // when the part could not be worked on for lack of memory.
  using PartRead = std::function<bool(char* begin, char* end, std::size_t fileSize)>;

  // Reads the whole file into a new block stored in slotBuffer, followed by
  // kBufferTail zero bytes, and returns the number of bytes read. Returns 0
  // after a failure it has shown; slotBuffer is then untouched when the file
  // could not be opened or sized, and empty when the block could not be
  // filled. A file whose size changes while it is read, and any lack of
  // memory, is a read failure.
  std::size_t ReadWholeFile(const char* fileName, SourceBuffer& slotBuffer,
                            const PartRead& partRead = {});

  // Opens the file to be read in pieces, on several threads at once, with
  // the checks and messages of ReadWholeFile; empty after a failure shown.
  std::optional<LinePieces> OpenInPieces(const char* fileName);

  // Shows the read failure of a file read in pieces, with its reason.
  void ReportReadFailure(const char* fileName, const std::string& reason);

  // Runs the open-file chooser in the folder of path(), with every file listed;
  // a path without a folder is offered as the file name. Returns the chosen
  // file's full path, which path() then holds too, or the empty text when the
  // user cancelled.
  std::string ChooseFile();

 private:
  // Opens a regular file of an accepted size to read and gives its size; -1
  // after a failure it has shown, with tooLarge set for a file too large.
  int OpenToRead(const char* fileName, std::size_t& size, bool& tooLarge);
  void Report(const char* fileName, const char* message, const std::string& reason);

  std::string path_;
  Toolkit* toolkit_;  // for the chooser; null for a file only read
  ReadFailures& failures_;
  FileCalls& calls_;
};

}  // namespace zelvan

#endif  // ZELVAN_CMYFILE_H
