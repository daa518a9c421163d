#include "addressset.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "ipv6record.h"

namespace zelvan {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

template <typename Range>
void AddressSet::Insert(std::vector<Range>& set, Range range) {
  // Kept sorted and merged as it grows: such files hold a few lines.
  auto at = std::lower_bound(set.begin(), set.end(), range,
                             [](const Range& a, const Range& b) { return a.first < b.first; });
  at = set.insert(at, range);
  // Join the one before, if it touches, then swallow those after.
  if (at != set.begin() && Joins(at->first, (at - 1)->last)) {
    (at - 1)->last = std::max((at - 1)->last, at->last);
    at = set.erase(at) - 1;
  }
  while (at + 1 != set.end() && Joins((at + 1)->first, at->last)) {
    at->last = std::max(at->last, (at + 1)->last);
    set.erase(at + 1);
  }
}

std::string FaultText(AddressFault fault, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (fault) {
    case AddressFault::kNoAddress:
      return quoted + " is no IPv4 or IPv6 address or block";
    case AddressFault::kNoPrefixLength:
      return quoted + " has no prefix length of 0 to 128 after its '/'";
    case AddressFault::kPrefixTooLong:
      return quoted + " has a prefix longer than an IPv4 address";
    case AddressFault::kHostBits:
      return quoted + " is no block: bits past its prefix are set";
    case AddressFault::kUnreadable:
      break;
  }
  return "cannot be read";
}

std::string ErrorText(const AddressFileError& error) {
  if (error.fault == AddressFault::kUnreadable)
    return error.path + ": cannot be read" + (error.reason.empty() ? "" : ": " + error.reason);
  return error.path + ":" + std::to_string(error.line) + ": " + FaultText(error.fault, error.text);
}

bool AddressSet::Take(std::string_view line, AddressFault& fault) {
  const std::size_t slash = line.find('/');
  const std::string_view address = line.substr(0, slash);
  const bool hasPrefix = slash != std::string_view::npos;
  int prefix = -1;
  if (hasPrefix && !ReadPrefixLength(line.substr(slash + 1), prefix)) {
    fault = AddressFault::kNoPrefixLength;
    return false;
  }
  std::uint32_t ipv4 = 0;
  Uint128 ipv6 = 0;
  if (ParseIpv4(address, ipv4)) {
    if (!hasPrefix) prefix = 32;
    if (prefix > 32) {
      fault = AddressFault::kPrefixTooLong;
      return false;
    }
    // A shift by all 32 bits is undefined: a /32 has no host bits.
    const std::uint32_t hostBits = prefix == 32 ? 0 : ~std::uint32_t{0} >> prefix;
    if ((ipv4 & hostBits) != 0) {
      fault = AddressFault::kHostBits;
      return false;
    }
    Insert(ipv4_, Ipv4Range{ipv4, ipv4 | hostBits});
    return true;
  }
  if (ParseIpv6(address, ipv6)) {
    if (!hasPrefix) prefix = 128;
    if (!IsIpv6Block(ipv6, prefix)) {
      fault = AddressFault::kHostBits;
      return false;
    }
    Insert(ipv6_, Ipv6Range{ipv6, Ipv6BlockLast(ipv6, prefix)});
    return true;
  }
  fault = AddressFault::kNoAddress;
  return false;
}

bool AddressSet::AddLine(std::string_view line, std::string* error) {
  line = Trimmed(line.substr(0, line.find('#')));
  AddressFault fault{};
  if (line.empty() || Take(line, fault)) return true;
  *error = FaultText(fault, line);
  return false;
}

bool AddressSet::AddFile(const std::string& path, std::string* error) {
  AddressFileError found;
  if (AddFile(path, &found)) return true;
  *error = ErrorText(found);
  return false;
}

bool AddressSet::AddFile(const std::string& path, AddressFileError* error) {
  const auto unreadable = [&] {
    *error = {path, 0, {}, AddressFault::kUnreadable, errno != 0 ? std::strerror(errno) : ""};
    return false;
  };
  errno = 0;
  std::ifstream in(path);
  if (!in) return unreadable();
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const std::string_view text = Trimmed(std::string_view(line).substr(0, line.find('#')));
    AddressFault fault{};
    if (!text.empty() && !Take(text, fault)) {
      *error = {path, number, std::string(text), fault, {}};
      return false;
    }
  }
  // A folder opens, and fails only on its first read.
  if (in.bad()) return unreadable();
  return true;
}

}  // namespace zelvan
