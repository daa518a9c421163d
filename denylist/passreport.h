#ifndef ZELVAN_PASSREPORT_H
#define ZELVAN_PASSREPORT_H

#include <cstdint>
#include <string>

namespace zelvan {

// What the log pane is told after a pass that wrote its part.
struct PassFacts {
  std::string code;
  std::string path;       // the deny file
  std::int64_t nSum = 0;  // running count of IPv4 addresses
  std::int32_t skippedIpv4 = 0;
  bool ipv6 = false;    // the pass selected IPv6 records
  std::string ipv6Sum;  // running count of IPv6 addresses, in decimal
  std::int32_t skippedIpv6 = 0;
};

// The report, with CR LF line ends and an empty line at its end.
std::string PassReport(const PassFacts& facts);

// The notice of a deny file whose unfinished last line, left by a run that
// was killed, was cut off before the new lines were appended.
std::string CutBackNotice(const std::string& path, std::int64_t bytes);

// The notice of a list of a line-by-line form so long that the server slows
// down: it checks the lines one after the other on every request.
// `faster` names the form to take instead, or, when null, the firewall's sets.
std::string LongListNotice(const std::string& path, std::size_t lines, const char* faster);

// The notice of new files that killed runs had left in a folder and that
// were removed.
std::string LeftoversNotice(const std::string& folder, int count);

// The notice of a slot that a Write passes over because no file is chosen
// for it: its deny file would land in whatever folder the program runs in.
std::string SkippedSlotNotice(const std::string& fileName);

// The notice of a source that was read whole but holds no record at all.
std::string NoRecordsNotice(const std::string& path);

}  // namespace zelvan

#endif  // ZELVAN_PASSREPORT_H
