#ifndef ZELVAN_FORMS_H
#define ZELVAN_FORMS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "addressset.h"
#include "family.h"

namespace zelvan {

// The forms of a list, after the server or the tool that reads it: each is
// the key of one row of the table of forms (Forms()), which says all that
// the program knows of the form.
enum class LineForm {
  kApache,    // "    Deny from X": Apache 2.2, and 2.4 with mod_access_compat
  kApache24,  // "    Require not ip X", inside <RequireAll>
  kNginx,     // "deny X;"
  kCidr,      // "X" alone, for firewalls and set loaders
  kNginxGeo,  // "X 1;", for an nginx geo block
  kNft,       // sets for `nft -f`, one transaction a Write
  kIpset,     // sets for `ipset restore`, swapped in whole
};

// What a list of the form holds.
enum class FormKind {
  // A block line per block: each registry's part, then its sum lines.
  kLines,
  // Each registry's part is its sum lines alone; the Write's sets follow at
  // the end, in one load, from all the parts' ranges.
  kSets,
};

// A block line's text around the block, its line feed left out: "    Deny
// from " and "", "deny " and ";", and so on.
struct BlockLineText {
  std::string_view before;
  std::string_view after;
};

class LineChecker;
class WorkerPool;
struct SetRanges;

// The blocks that a list's sets hold, per family.
struct SetElements {
  std::size_t ipv4 = 0;
  std::size_t ipv6 = 0;
};

// What a writer of sets is asked for: the sets named after `code`
// (CODE_v4, CODE_v6) of the family, with the fewest blocks that cover the
// ranges; in the nft table `table`.
struct SetsRequest {
  const std::string& table;
  const std::string& code;
  Family family;
  SetRanges& ranges;
  WorkerPool* pool;  // may be null: the caller's thread alone
  // Where the writer tells how many blocks each set holds; may be null.
  SetElements* elements = nullptr;
};

// One row of the table of forms.
struct Form {
  LineForm id;
  // How --format, the window's settings and the window's list spell it.
  const char* name;
  // What --help says of the form (lines after the first start with two
  // spaces of their own), and what the window's Options list says.
  const char* help;
  const char* windowText;
  // A list's file name ends so, after "_" and the code.
  const char* extension;
  FormKind kind;
  BlockLineText deny;
  BlockLineText allow;
  // A list of the form is read line by line on every request: a long one
  // gets a notice that names `fasterForm` (the form read at once), or, when
  // null, the firewall's sets.
  bool readLineByLine;
  const char* fasterForm;
  // kSets: why the sets cannot be named after a code (null: they can), and
  // the text that replaces them, in pieces; false with why for sets that
  // the tool would refuse.
  const char* (*setNameProblem)(const std::string& code);
  bool (*writeSets)(const SetsRequest& request, std::vector<std::string>& pieces,
                    std::string* error);
  // The checker of a list of the form named after `code` (see
  // CheckListText): what the list may hold and nothing else.
  std::unique_ptr<LineChecker> (*checker)(std::string_view code, const std::string& table);
};

// Every form, in the order in which --help and the window list them.
const std::vector<Form>& Forms();
const Form& FormOf(LineForm form);
// The form spelled so (compared byte for byte), or null.
const Form* FormNamed(std::string_view name);
// The forms' names as --help lists them: "apache, apache24, ... or ipset".
std::string FormNames();

// How a list's records become its text: the form and the family written,
// whether lines allow instead of deny, whether touching blocks merge, the
// nft table of the sets, and the addresses that no list covers.
struct FormOptions {
  Family family = Family::kIpv4;
  LineForm form = LineForm::kApache;
  // The lines allow the blocks instead of denying them, where the form says
  // either ("    Allow from X", "    Require ip X", "allow X;"); the other
  // forms are the same, and the rule that reads them decides.
  bool allow = false;
  // Within each registry's part, the fewest blocks that cover the union of
  // the records, in ascending order, instead of each record's own blocks.
  bool merge = false;
  // The nft table of the sets.
  std::string table = "zelvan";
  // Addresses that no list covers (the operator's own): a record's range is
  // cut into the fewest blocks around them, and the sums count what is
  // listed. Null or empty: none.
  std::shared_ptr<const AddressSet> except;
};

}  // namespace zelvan

#endif  // ZELVAN_FORMS_H
