#ifndef ZELVAN_PARTMAKER_H
#define ZELVAN_PARTMAKER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"
#include "ipv4record.h"
#include "ipv6record.h"
#include "mergeblocks.h"

namespace zelvan {

// The lines of one registry's part not yet in its file, and what they hold.
struct Part {
  // The text is `earlier`'s texts, in order, then `lines`: the texts of the
  // pieces a part is put together from are kept as they are, not copied
  // into one, and handed to the file in one write. A long text grows in
  // several too (see PartMaker), so that it is never copied as it grows.
  std::vector<std::string> earlier;
  std::string lines;
  std::int64_t sum = 0;  // IPv4 addresses
  AddressCount ipv6Sum;
  std::int32_t skippedIpv4 = 0;
  std::int32_t skippedIpv6 = 0;
  std::size_t blocks = 0;   // block lines in `lines`
  std::size_t blocks6 = 0;  // of them, IPv6 ones
  // The records' ranges, when merging: their blocks come at the part's end.
  std::vector<Ipv4Range> ranges4;
  std::vector<Ipv6Range> ranges6;

  void Clear();
  // Drops the text, once it is written, and keeps the rest.
  void ClearText() {
    earlier.clear();
    lines.clear();
  }
  // Adds what `later`, taken from the lines that follow this part's, holds.
  void Append(Part&& later);
  // The same for each of `later` in turn, leaving `later` empty, with room
  // for all their ranges made at once: grown part by part, the ranges were
  // copied again and again into fresh pages.
  void Append(std::vector<Part>& later);
  // Moves the text, piece by piece, to the end of `texts`, and drops it here.
  void MoveTextTo(std::vector<std::string>& texts);
  // The bytes of the text.
  std::size_t TextSize() const;
  // The text, piece by piece.
  std::vector<std::string_view> Text() const;
};

// Turns selected records into a part's lines in the chosen form and ends a
// part with its sum lines. It keeps room for its work between calls, so one
// is needed for each thread.
class PartMaker {
 public:
  explicit PartMaker(const FormOptions& options);

  // Whether the parts keep their ranges for the Write's sets.
  bool MakesSets() const { return sets_; }

  // Takes one selected record into the part: its lines (or, when merging, its
  // range); false when the record is invalid and skipped, which is counted.
  bool TakeRecord(std::string_view line, bool ipv6, Part& part);

  // Ends the part's lines: the merged blocks of its ranges, when merging, and
  // the sum lines, which count on from the given sums. For the set forms the
  // part's lines are its sum lines alone, and its ranges stay in it for the
  // Write's sets.
  void EndPart(Part& part, std::int64_t sum, const AddressCount& ipv6Sum);

 private:
  bool TakeIpv4Record(std::string_view line, Part& part);
  bool TakeIpv6Record(std::string_view line, Part& part);
  // Takes a record's range, or what of it lies outside the excepted addresses.
  void TakeIpv4Range(const Ipv4Range& range, Part& part);
  void TakeIpv6Range(const Ipv6Range& range, Part& part);
  void AppendIpv4Block(Part& part, std::uint32_t address, int prefix);
  void AppendIpv6Block(Part& part, Uint128 address, int prefix);

  Family family_;
  LineForm form_;
  bool allow_;
  bool merge_;
  bool sets_;      // the parts keep their ranges for the end of the list
  bool document_;  // and write no lines of their own
  const char* commentStart_;
  const char* commentEnd_;
  const AddressSet* except_;
  std::vector<std::string_view> fields_;
  std::vector<CidrBlock> blocks4_;
  std::vector<Cidr6Block> blocks6_;
};

}  // namespace zelvan

#endif  // ZELVAN_PARTMAKER_H
