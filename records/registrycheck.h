#ifndef ZELVAN_REGISTRYCHECK_H
#define ZELVAN_REGISTRYCHECK_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan {

// Whether a registry's delegation file agrees with itself, line by line: a
// file cut short on the server, another registry's file in its place, or a
// file padded with made-up records can come with a .md5 that matches it.
// After the comments ("#...") and empty lines comes the header line
// "2|REGISTRY|SERIAL|RECORDS|STARTDATE|ENDDATE|UTCOFFSET" (the version may
// be "2.N"), then summary lines "REGISTRY|*|TYPE|*|COUNT|summary", then the
// records. The file must name `registry` in its header and every summary
// line, hold as many records as its header says and of each type as its
// summary says, have a serial that is not older than `lastSerial` (when
// both are of one length: a registry may move from dates to seconds), and
// hold no record of a range that no registry delegates (see IsDelegable).
class RegistryCheck {
 public:
  RegistryCheck(std::string registry, std::string lastSerial);

  // Takes the next line, without its line feed. False once the file is
  // found wanting; the reason is then in problem().
  bool TakeLine(std::string_view line);
  // Ends the file: false when it is found wanting, by a line or as a whole.
  bool Finish();

  const std::string& problem() const { return problem_; }
  // The serial of the header, once it is read.
  const std::string& serial() const { return serial_; }

 private:
  bool Fail(std::string why);
  bool TakeHeader(std::string_view line);
  bool TakeRecord(std::string_view type, std::string_view start, std::string_view value);

  std::string registry_;
  std::string lastSerial_;
  std::string problem_;
  std::string serial_;
  std::uint64_t line_ = 0;
  bool header_ = false;
  std::string saidRecords_;
  std::uint64_t records_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> ofType_;
  // Each summary line's type and count, in the file's order.
  std::vector<std::pair<std::string, std::string>> summaries_;
  // Room for the fields of a line, kept from line to line.
  std::vector<std::string_view> fields_;
};

}  // namespace zelvan

#endif  // ZELVAN_REGISTRYCHECK_H
