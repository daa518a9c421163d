#ifndef ZELVAN_SETFORM_H
#define ZELVAN_SETFORM_H

#include <cstddef>
#include <string>
#include <vector>

#include "forms.h"
#include "ipv4record.h"
#include "mergeblocks.h"

namespace zelvan {

class WorkerPool;

// The addresses that go into a code's sets: every record's range, over all
// the registries that a file gets, in the lists they were taken in (moved
// here, never copied into one).
struct SetRanges {
  std::vector<std::vector<Ipv4Range>> ipv4;
  std::vector<std::vector<Ipv6Range>> ipv6;

  // Takes the lists, leaving them empty.
  void Append(std::vector<Ipv4Range>& more4, std::vector<Ipv6Range>& more6);
  void Append(SetRanges& more);
  // The ranges of both families.
  std::size_t size() const;
};

// A name that a set can take from a code: letters, digits and '_', short
// enough that "CODE_v4-new" fits ipset's 31 characters.
bool IsSetName(const std::string& name);

// Why a code's sets cannot be written.
inline constexpr const char* kNoSetName =
    "a set can be named only after a code of letters, digits and _, of at most 24 characters";
inline constexpr const char* kNftDigitFirst = "nft cannot take a set name that starts with a digit";

// Why nft's or ipset's sets cannot be named after `code` (CODE_v4,
// CODE_v6): kNoSetName, or for nft kNftDigitFirst; null when they can.
const char* NftSetNameProblem(const std::string& code);
const char* IpsetSetNameProblem(const std::string& code);

// The elements that an ipset set of this form holds at most (its maxelem).
// Every set is made with this bound, whatever it holds: ipset's
// "create -exist" refuses a set that exists with another, so a bound that
// changed with the list would break the next night's load.
inline constexpr std::size_t kIpsetMaxElements = 1048576;

// The text that replaces the code's sets, one per family written
// ("CN_v4", "CN_v6"), with the fewest blocks that cover exactly the union of
// the ranges, in one load, in pieces (a set of many blocks is never copied
// into one text):
// - nft: declares table `table` (inet) and the interval sets if missing,
//   flushes each and adds its elements, for `nft -f` in one transaction;
// - ipset: creates the live set if missing, fills a new one and swaps it in,
//   for `ipset restore`, so that the live set is never empty or half full.
// False, with the reason, for an ipset set of more than kIpsetMaxElements
// elements, which ipset would stop filling half way. With a pool, the
// threads that it runs already merge and format slices of the ranges side
// by side. These are the writers of the nft and ipset rows of Forms().
bool WriteNftSets(const SetsRequest& request, std::vector<std::string>& pieces, std::string* err);
bool WriteIpsetSets(const SetsRequest& request, std::vector<std::string>& pieces, std::string* err);

// The same text in one piece, by the writer of the form's row.
bool SetLoaderText(LineForm form, const SetsRequest& request, std::string& text, std::string* err);

}  // namespace zelvan

#endif  // ZELVAN_SETFORM_H
