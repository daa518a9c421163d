#include "registrycheck.h"

#include "delegable.h"
#include "ipv4record.h"
#include "ipv6record.h"

namespace zelvan {
namespace {

// The fields of a line apart by '|', as many as it has, into `fields`.
// Every bar parts two, quoted or not: SplitFields, which the Write reads
// records with, would keep a quoted one in its field.
void SplitAtBars(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (std::size_t at = 0;;) {
    const std::size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string_view::npos ? bar : bar - at));
    if (bar == std::string_view::npos) return;
    at = bar + 1;
  }
}

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number's digits without leading zeros, so that numbers of any length
// compare as texts.
std::string_view Digits(std::string_view number) {
  while (number.size() > 1 && number[0] == '0')
    number.remove_prefix(1);
  return number;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

RegistryCheck::RegistryCheck(std::string registry, std::string lastSerial)
    : registry_(std::move(registry)), lastSerial_(std::move(lastSerial)) {}

bool RegistryCheck::Fail(std::string why) {
  if (problem_.empty()) problem_ = std::move(why);
  return false;
}

bool RegistryCheck::TakeLine(std::string_view line) {
  if (!problem_.empty()) return false;
  ++line_;
  if ((!line.empty() && line[0] == '#') || line.find_first_not_of(" \t") == std::string_view::npos)
    return true;
  if (!header_) return TakeHeader(line);
  SplitAtBars(line, fields_);
  const std::vector<std::string_view>& fields = fields_;
  if (fields.size() >= 6 && fields[1] == "*" && fields[5] == "summary") {
    if (fields[0] != registry_)
      return Fail("line " + std::to_string(line_) + ", a summary line, names the registry " +
                  Quoted(fields[0]) + ", not " + Quoted(registry_));
    if (!IsNumber(fields[4]))
      return Fail("line " + std::to_string(line_) + ": the " + std::string(fields[2]) +
                  " summary count " + Quoted(fields[4]) + " is no number");
    summaries_.emplace_back(fields[2], Digits(fields[4]));
    return true;
  }
  ++records_;
  const std::string_view type = fields.size() > 2 ? fields[2] : std::string_view();
  const auto found = ofType_.find(type);
  if (found == ofType_.end()) {
    ofType_.emplace(type, 1);
  } else {
    ++found->second;
  }
  if (fields.size() < 5) return true;
  return TakeRecord(type, fields[3], fields[4]);
}

bool RegistryCheck::TakeHeader(std::string_view line) {
  SplitAtBars(line, fields_);
  const std::vector<std::string_view>& fields = fields_;
  const std::string_view version = fields[0];
  const bool dotted =
      version.size() > 2 && version.substr(0, 2) == "2." && IsNumber(version.substr(2));
  if ((version != "2" && !dotted) || fields.size() < 7)
    return Fail("the first line after the comments is no header line 2|" + registry_ +
                "|SERIAL|RECORDS|...: " + Quoted(line.substr(0, 60)));
  if (fields[1] != registry_)
    return Fail("the header names the registry " + Quoted(fields[1]) + ", not " +
                Quoted(registry_));
  if (!IsNumber(fields[2]))
    return Fail("the serial " + Quoted(fields[2]) + " in the header is no number");
  if (!IsNumber(fields[3]))
    return Fail("the record count " + Quoted(fields[3]) + " in the header is no number");
  header_ = true;
  serial_ = std::string(fields[2]);
  saidRecords_ = std::string(Digits(fields[3]));
  return true;
}

bool RegistryCheck::TakeRecord(std::string_view type, std::string_view start,
                               std::string_view value) {
  // Records that cannot be read are left to the Write, which skips and
  // counts them; a record that reads as a range no registry delegates is no
  // registry's own.
  std::string why;
  if (type == "ipv4") {
    Ipv4Range range;
    if (ReadIpv4Range(start, value, range)) why = WhyNotDelegable(range);
  } else if (type == "ipv6") {
    Uint128 address = 0;
    int prefix = 0;
    if (ParseIpv6(start, address) && ReadPrefixLength(value, prefix) &&
        IsIpv6Block(address, prefix))
      why = WhyNotDelegable(address, Ipv6BlockLast(address, prefix));
  }
  if (why.empty()) return true;
  return Fail("line " + std::to_string(line_) + ": the " + std::string(type) + " record " +
              std::string(start) + "|" + std::string(value) + " " + why +
              "; no registry delegates it");
}

bool RegistryCheck::Finish() {
  if (!problem_.empty()) return false;
  if (!header_) return Fail("the file holds no header line (only comments, or nothing)");
  if (saidRecords_ != std::to_string(records_))
    return Fail("the header says " + saidRecords_ + " records, the file holds " +
                std::to_string(records_));
  for (const auto& [type, count] : summaries_) {
    const auto found = ofType_.find(type);
    const std::uint64_t held = found == ofType_.end() ? 0 : found->second;
    if (count != std::to_string(held))
      return Fail("the " + type + " summary says " + count + " records, the file holds " +
                  std::to_string(held));
  }
  if (!lastSerial_.empty() && lastSerial_.size() == serial_.size() && serial_ < lastSerial_)
    return Fail("the serial " + serial_ + " in the header is older than " + lastSerial_ +
                " of the last good copy");
  return true;
}

}  // namespace zelvan
