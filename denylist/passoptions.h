#ifndef ZELVAN_PASSOPTIONS_H
#define ZELVAN_PASSOPTIONS_H

#include <cstddef>
#include <memory>
#include <string>

#include "addressset.h"

namespace zelvan {

// Which records of the code a pass selects.
enum class Family { kIpv4, kIpv6, kBoth };

// The form of a deny line, after the server or tool that reads the file.
enum class LineForm {
  kApache,    // "    Deny from X": Apache 2.2, and 2.4 with mod_access_compat
  kApache24,  // "    Require not ip X", inside <RequireAll>
  kNginx,     // "deny X;"
  kCidr,      // "X" alone, for firewalls and set loaders
  kNginxGeo,  // "X 1;", for an nginx geo block
  kNft,       // sets for `nft -f`, one transaction a Write
  kIpset,     // sets for `ipset restore`, swapped in whole
};

// The deny file's name ends so, after "_" and the code: the forms that a
// loader reads as a whole, not line by line, are named after the loader.
inline const char* DenyFileExtension(LineForm form) {
  switch (form) {
    case LineForm::kNginxGeo:
      return ".geo";
    case LineForm::kNft:
      return ".nft";
    case LineForm::kIpset:
      return ".ipset";
    default:
      return ".deny";
  }
}

// Bytes of lines that one thread takes at a time when a file is read in
// pieces: small enough to share a file among the threads, large enough to
// keep them busy.
inline constexpr std::size_t kPieceSize = 256 * 1024;

// What a pass writes. The window writes the defaults until its Options say
// otherwise; zelvan-deny takes them from its command line.
struct PassOptions {
  Family family = Family::kIpv4;
  LineForm form = LineForm::kApache;
  // The lines allow the blocks instead of denying them, where the form says
  // either ("    Allow from X", "    Require ip X", "allow X;"); the other
  // forms are the same, and the rule that reads them decides.
  bool allow = false;
  // A list of a line-by-line form (apache, apache24, nginx) of more block
  // lines than this gets a notice that names a lookup form; 0: none (the
  // window's lists stay as they were).
  std::size_t longList = 0;
  // The nft table of the sets.
  std::string table = "zelvan";
  // Within each registry's part, the fewest blocks that cover the union of
  // the records, in ascending order, instead of each record's own blocks.
  bool merge = false;
  // Where the deny files go; empty: beside each slot's file.
  std::string outFolder;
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
  // Addresses that no list covers (the operator's own): a record's range is
  // cut into the fewest blocks around them, and the sums count what is
  // listed. Null or empty: none.
  std::shared_ptr<const AddressSet> except;
};

inline bool HasIpv4(Family family) {
  return family != Family::kIpv6;
}
inline bool HasIpv6(Family family) {
  return family != Family::kIpv4;
}

}  // namespace zelvan

#endif  // ZELVAN_PASSOPTIONS_H
