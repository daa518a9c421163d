#ifndef ZELVAN_LISTCHECK_H
#define ZELVAN_LISTCHECK_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// Checks the lines of one list, one after the other; gives why a line is
// refused, or nothing. Comment lines never reach it.
class LineChecker {
 public:
  virtual ~LineChecker() = default;
  virtual std::optional<std::string> Check(std::string_view line) = 0;
};

// Whether the text is a block of the family as zelvan-deny writes it,
// "1.0.1.0/24" or "2400:c000::/35".
bool IsBlockText(std::string_view text, bool ipv6);

// The checkers of the nft and ipset rows of Forms(): only the commands that
// replace the sets named after `code`, in the nft table `table`.
std::unique_ptr<LineChecker> NftChecker(std::string_view code, const std::string& table);
std::unique_ptr<LineChecker> IpsetChecker(std::string_view code, const std::string& table);

// The largest list that the check reads: far more than every code's lists
// together, so that a planted endless file cannot hold a privileged run.
inline constexpr std::size_t kMaxCheckedListSize = 256u * 1024 * 1024;

// Whether `text`, the whole of the list file `name` (such as "_CN.nft"),
// holds only what zelvan-deny writes in a list of that name: its comment
// lines (provenance and sums) and the block lines of one form (its allow
// lines only with `allowLines`), for the set forms only the commands on the
// sets named after the list, in the nft table `table`. Every line ends with a
// line feed. False, with "line N: why" in
// `error`, at the first line that holds anything else, so that a server or a
// firewall that loads the list as root takes nothing from it but blocks.
bool CheckListText(std::string_view name, std::string_view text, const std::string& table,
                   bool allowLines, std::string* error);

// Checks every entry of the folder but the hidden ones (the temporary files
// of runs under way): each must be a list that CheckListText takes, a
// regular file of at most kMaxCheckedListSize bytes, reached without
// following a link (neither the folder nor a list may be one). Returns
// whether all are; each that is not gets one line in `problems`:
// "FOLDER/NAME: why", or "FOLDER: why" when the folder itself cannot be read.
bool CheckListFolder(const std::string& folder, const std::string& table, bool allowLines,
                     std::vector<std::string>* problems);

}  // namespace zelvan

#endif  // ZELVAN_LISTCHECK_H
