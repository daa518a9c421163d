#ifndef ZELVAN_FORMS_H
#define ZELVAN_FORMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "addressset.h"
#include "family.h"
#include "ipv6record.h"

namespace zelvan {

// The forms of a list, after the server or the tool that reads it: each is
// the key of one row of the table of forms (Forms()), which says all that
// the program knows of the form.
enum class LineForm {
  kApache,     // "    Deny from X": Apache 2.2, and 2.4 with mod_access_compat
  kApache24,   // "    Require not ip X", inside <RequireAll>
  kNginx,      // "deny X;"
  kCidr,       // "X" alone, for firewalls and set loaders
  kNginxGeo,   // "X 1;", for an nginx geo block
  kNft,        // sets for `nft -f`, one transaction a Write
  kIpset,      // sets for `ipset restore`, swapped in whole
  kJson,       // one JSON document of the blocks, merged over the registries
  kCapirca,    // network definitions for Capirca's aclgen, a token a list
  kFirewalld,  // ipsets for firewalld, a file a family
};

// What a list of the form holds.
enum class FormKind {
  // A block line per block: each registry's part, then its sum lines.
  kLines,
  // Each registry's part is its sum lines alone; the Write's sets follow at
  // the end, in one load, from all the parts' ranges.
  kSets,
  // One document of the list's blocks, merged over the registries, with its
  // sums and provenance, written whole at the end by the form's writer; a
  // list of the form is always replaced, never appended to.
  kDocument,
};

// What made a list: the program, when, and from which registry files, as
// the comment lines first in a replaced list tell it, or a document holds.
struct ProvenanceFile {
  std::string name;  // the file's name, control characters as '?'
  bool header = false;
  std::string registry;
  std::string serial;
  std::string endDate;
  std::string records;
};
struct Provenance {
  std::string program;  // and its version: "zelvan-deny 1.0.0.1"
  std::string time;     // "2026-12-31T03:41:07Z"
  std::vector<ProvenanceFile> files;
};

// The provenance as comment lines, each `prefix` TEXT `suffix`: "# Written
// by PROGRAM at TIME from:", then "#   FILE: REGISTRY, serial ..." a file.
// Where a TEXT would hold `forbidden` (what the comments cannot hold), the
// last character of each is '?'.
std::string ProvenanceLines(const Provenance& provenance, std::string_view prefix,
                            std::string_view suffix, std::string_view forbidden = {});

// A block line's text around the block, its line feed left out: "    Deny
// from " and "", "deny " and ";", and so on.
struct BlockLineText {
  std::string_view before;
  std::string_view after;
};

class LineChecker;
class WorkerPool;
struct SetRanges;
struct ListedSums;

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

// The addresses that a document lists, per family, as its writer counted
// them.
struct DocumentCounts {
  std::int64_t ipv4 = 0;
  AddressCount ipv6;
};

// What a writer of a document is asked for: the list named `name` of the
// family's blocks, the fewest that cover the ranges, with the provenance
// when there is one.
struct DocumentRequest {
  const std::string& name;
  Family family;
  SetRanges& ranges;
  const Provenance* provenance;  // null: none (a list not replaced)
  WorkerPool* pool;              // may be null: the caller's thread alone
  SetElements* elements = nullptr;
  DocumentCounts* counts = nullptr;
};

// One row of the table of forms.
struct Form {
  LineForm id = LineForm::kApache;
  // How --format, the window's settings and the window's list spell it.
  const char* name = "";
  // What --help says of the form (lines after the first start with two
  // spaces of their own), and what the window's Options list says.
  const char* help = "";
  const char* windowText = "";
  // What the manual page zelvan-deny(1) says of the form under --format:
  // plain text, one paragraph or several apart by an empty line, from which
  // the build makes the page's list of forms. A string, since forms share
  // sentences of it.
  std::string manual;
  // A list's file name ends so, after "_" and the code.
  const char* extension = "";
  FormKind kind = FormKind::kLines;
  // kLines: a block line's text around the block, denying or allowing.
  BlockLineText deny;
  BlockLineText allow;
  // A list of the form is read line by line on every request: a long one
  // gets a notice that names `fasterForm` (the form read at once), or, when
  // null, the firewall's sets.
  bool readLineByLine = false;
  const char* fasterForm = nullptr;
  // Why a list of the form cannot be named so, after a code or --name (null:
  // it can), and what its name names in it ("sets"), for the message.
  const char* (*nameProblem)(const std::string& name) = nullptr;
  const char* named = "sets";
  // kSets: the text that replaces the sets, in pieces; false with why for
  // sets that the tool would refuse.
  bool (*writeSets)(const SetsRequest& request, std::vector<std::string>& pieces,
                    std::string* error) = nullptr;
  // The checker of a list of the form named after `code` (see
  // CheckListText): what the list may hold and nothing else; null: the one
  // of the line-by-line forms, from their texts.
  std::unique_ptr<LineChecker> (*checker)(std::string_view code,
                                          const std::string& table) = nullptr;
  // How a comment line of the form begins and ends ("#" and ""; "<!--" and
  // " -->"), for its sum and provenance lines; null for a form without
  // comments, which only a document can be, with sumsOf and
  // provenanceLength of its own.
  const char* commentStart = "#";
  const char* commentEnd = "";
  // What the text of a comment line may not hold ("--" in XML, which would
  // end the comment or break the document); null: anything.
  const char* commentForbids = nullptr;
  // kDocument: one file per family, named after the list and the family's
  // suffix ("_CN_v4.xml"), instead of one for both.
  bool filePerFamily = false;
  // kDocument: the document, in pieces.
  bool (*writeDocument)(const DocumentRequest& request, std::vector<std::string>& pieces,
                        std::string* error) = nullptr;
  // A document's own way to tell what its list lists, and where its
  // provenance ends (see LastSums and ProvenanceLength); null: by the
  // comment lines.
  ListedSums (*sumsOf)(std::string_view head, std::string_view tail) = nullptr;
  std::size_t (*provenanceLength)(std::string_view head) = nullptr;
};

// The name of the family's own file of a list of a form of one file per
// family: "CN" gives "CN_v4" or "CN_v6".
std::string FamilyListName(const std::string& name, bool ipv6);

// The sums a list of the form says it lists, and the bytes its provenance
// takes at its start, by the form's own way.
ListedSums SumsOfList(const Form& form, std::string_view head, std::string_view tail);
std::size_t ProvenanceLengthOf(const Form& form, std::string_view head);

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
