#ifndef ZELVAN_PASSOPTIONS_H
#define ZELVAN_PASSOPTIONS_H

#include <cstddef>
#include <string>

#include "forms.h"

namespace zelvan {

// Bytes of lines that one thread takes at a time when a file is read in
// pieces: small enough to share a file among the threads, large enough to
// keep them busy.
inline constexpr std::size_t kPieceSize = 256 * 1024;

// What a pass writes: the form of its lists (FormOptions) and where and how
// they are written. The window writes the defaults until its Options say
// otherwise; zelvan-deny takes them from its command line.
struct PassOptions : FormOptions {
  // A list of a line-by-line form (apache, apache24, nginx) of more block
  // lines than this gets a notice that names a lookup form; 0: none (the
  // window's lists stay as they were).
  std::size_t longList = 0;
  // Where the deny files go; empty: beside each slot's file.
  std::string outFolder;
  // The file of addresses that no list covers, as the window's Options name
  // it; empty: none. The window reads it into `except` as each Write starts,
  // so that an edited file counts at once; the pass itself reads `except`.
  std::string exceptFile;
  // Each Write replaces its deny files in one step with what it wrote,
  // or, when anything failed, leaves them as they were.
  bool replace = false;
  // What every list that a Write replaces begins with: comment lines that
  // say what it was made from. Only replaced lists get it; lists appended
  // to keep their lines alone.
  std::string preamble;
  // Each pass reads its slot's file in pieces instead of loading the
  // slot, so that a run holds no whole file: for a run over one code.
  bool stream = false;
  // The pieces in which a file is read by a streamed pass and by WriteAll.
  // The files written are the same for any size.
  std::size_t pieceSize = kPieceSize;
  // Workers that read and write, the calling thread among them; 0: as many
  // as this process may run at once. One starts no thread at all.
  unsigned threads = 0;
};

// The zelvan-deny options that write what a Write with these options writes,
// as far as the window chooses them (form, family, merge, replace, the out
// folder and the file of addresses no list covers, paths quoted where the
// shell would split them); empty for the defaults.
std::string CommandLineOptions(const PassOptions& options);

}  // namespace zelvan

#endif  // ZELVAN_PASSOPTIONS_H
