#ifndef ZELVAN_ADDRESSSET_H
#define ZELVAN_ADDRESSSET_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ipv4record.h"
#include "mergeblocks.h"

namespace zelvan {

// What is wrong with a line of an address file, or with the file.
enum class AddressFault {
  kNoAddress,       // no IPv4 or IPv6 address or block
  kNoPrefixLength,  // no prefix length of 0 to 128 after its '/'
  kPrefixTooLong,   // a prefix longer than an IPv4 address
  kHostBits,        // bits past its prefix are set
  kUnreadable,      // the file cannot be read
};

// Where an address file goes wrong, for a front end to tell in its words:
// the file, the line (from 1; 0 when the file cannot be read), the line's
// text without its comment and blanks, and, for a file that cannot be
// read, the system's reason.
struct AddressFileError {
  std::string path;
  std::size_t line = 0;
  std::string text;
  AddressFault fault = AddressFault::kUnreadable;
  std::string reason;
};

// Why a line of that text is refused, as zelvan-deny says it.
std::string FaultText(AddressFault fault, std::string_view text);
// "FILE:LINE: why", or "FILE: cannot be read: reason".
std::string ErrorText(const AddressFileError& error);

// Addresses that no list may cover (the operator's own, say): the ranges of
// each family, sorted and merged, so that a record's range is cut around
// them in one look.
class AddressSet {
 public:
  // Takes one line of an address file: an address or a block of either
  // family ("192.0.2.7", "198.51.100.0/24", "2001:db8::/48"), blank lines
  // and comments ("# ..." on a line of its own or after an address) left
  // out. False, with why in `error`, for any other text, a block with host
  // bits set, or a prefix too long for its family.
  bool AddLine(std::string_view line, std::string* error);
  // Reads such a file; false, with "FILE:LINE: why" in `error`, at its first
  // bad line or when it cannot be read.
  bool AddFile(const std::string& path, std::string* error);
  bool AddFile(const std::string& path, AddressFileError* error);

  bool empty() const { return ipv4_.empty() && ipv6_.empty(); }

  // Calls each(piece) for each part of `range`, in ascending order, that
  // holds none of the set's addresses: nothing when the set covers it all.
  template <typename Each>
  void ForEachOutside(const Ipv4Range& range, Each each) const {
    Outside(ipv4_, range, each);
  }
  template <typename Each>
  void ForEachOutside(const Ipv6Range& range, Each each) const {
    Outside(ipv6_, range, each);
  }

 private:
  template <typename Range, typename Each>
  static void Outside(const std::vector<Range>& set, Range range, Each each) {
    // The first range of the set that ends at or after the range's start.
    auto at =
        std::lower_bound(set.begin(), set.end(), range.first,
                         [](const Range& held, const auto& first) { return held.last < first; });
    for (; at != set.end() && at->first <= range.last; ++at) {
      if (at->first > range.first) each(Range{range.first, at->first - 1});
      if (at->last >= range.last) return;
      range.first = at->last + 1;
    }
    each(range);
  }
  template <typename Range>
  static void Insert(std::vector<Range>& set, Range range);
  // Takes a line whose comment and blanks are gone; false, with the fault,
  // for one it refuses.
  bool Take(std::string_view line, AddressFault& fault);

  std::vector<Ipv4Range> ipv4_;
  std::vector<Ipv6Range> ipv6_;
};

}  // namespace zelvan

#endif  // ZELVAN_ADDRESSSET_H
