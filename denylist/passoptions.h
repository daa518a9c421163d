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
  // The program whose name every list that a Write replaces begins with, in
  // comment lines that say what made it, when, and from which files (see
  // ProvenanceOf); empty: no such lines. Only replaced lists get them; lists
  // appended to keep their lines alone.
  std::string program;
  // Those lines of the Write under way, made as it starts.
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
  // A replaced list whose new version covers this many percent fewer (or
  // more) addresses of a family than the one it replaces is not replaced;
  // growth only when it is also more than a /16 of IPv4 (a /32 of IPv6).
  // 0: no limit.
  unsigned maxShrink = 0;
  unsigned maxGrowth = 0;
  // Whether a replaced list is held against the old one to tell it
  // unchanged (ListState::kUnchanged): it costs a read of the old list.
  bool tellUnchanged = false;
  // The folder of the lists that each new list is held against (limits,
  // unchanged) instead of the one it replaces; a list beyond the limits is
  // written all the same, and told refused: a look at what a run there
  // would do. Empty: the list it replaces.
  std::string against;
};

// The zelvan-deny options that write what a Write with these options writes,
// as far as the window chooses them (form, family, merge, replace, the out
// folder and the file of addresses no list covers, paths quoted where the
// shell would split them); empty for the defaults.
std::string CommandLineOptions(const PassOptions& options);

}  // namespace zelvan

#endif  // ZELVAN_PASSOPTIONS_H
