#ifndef ZELVAN_WRITERESULT_H
#define ZELVAN_WRITERESULT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ipv6record.h"
#include "toolkit.h"

namespace zelvan {

// What a Write did, for a front end to show: the engine itself shows
// nothing. Its events come in the order in which they happened; its lists
// say what happened to each list.

// The path of the list that a pass writes, known before the list is opened.
struct OutPath {
  std::string path;
};

// A pass that wrote its part: what the log pane is told.
struct PassFacts {
  std::string code;
  std::string path;       // the deny file
  std::int64_t nSum = 0;  // running count of IPv4 addresses
  std::int32_t skippedIpv4 = 0;
  bool ipv6 = false;    // the pass selected IPv6 records
  std::string ipv6Sum;  // running count of IPv6 addresses, in decimal
  std::int32_t skippedIpv6 = 0;
};

// One code's line of a Write of every code: its list and its sums.
struct CodeLine {
  std::string code;
  std::string path;
  std::int64_t ipv4Sum = 0;
  bool ipv6 = false;
  AddressCount ipv6Sum;
};

// What failed, as its box tells it.
enum class FailureKind {
  kOpen,         // a list that could not be opened (or made)
  kWrite,        // a list that could not be written, or put in place
  kRefusedCode,  // a code that would change the list's folder
  kRead,         // a source that could not be read
  kRefused,      // a list not replaced: its new version lists too many or too few addresses
};
struct Failure {
  FailureKind kind;
  // kOpen, kWrite, kRefused: the list's path and the reason, "'PATH': why".
  std::string detail;
  // kRefusedCode: the code.
  std::string code;
  // kRead: the source's own box.
  ReadFailure read;
};
// The failure (kOpen, kWrite, kRefused) of the list at `path`, for `why`.
Failure ListFailure(FailureKind kind, const std::string& path, const std::string& why);

// What was done on the way that is no failure.
enum class NoticeKind {
  kCutBack,      // a list's torn last line, left by a killed run, cut off (count: bytes)
  kLongList,     // a line-by-line list so long that its server slows down (count: lines)
  kLeftovers,    // new files that killed runs left, removed from a folder (count: files)
  kSkippedSlot,  // a slot without a file, passed over (path: the slot's file name)
};
struct Notice {
  NoticeKind kind;
  std::string path;
  std::int64_t count = 0;
  // kLongList: the form to take instead, or null for the firewall's sets.
  const char* faster = nullptr;
};

using Event = std::variant<OutPath, PassFacts, CodeLine, Failure, Notice>;

// What happened to a list.
enum class ListState {
  kWritten,    // appended to, or replaced by a list of other lines (or new)
  kUnchanged,  // replaced by a list of the same lines (told when asked)
  kRefused,    // kept as it was: the new one covered too many or too few addresses
  kFailed,     // kept as it was, or not written: something failed (told among the events)
};

// A list of the Write, what it holds (per family: its blocks and the
// addresses its sum lines count) and what happened to it.
struct ListResult {
  std::string code;  // or the name of a list of several codes
  std::string path;
  std::size_t ipv4Blocks = 0;
  std::int64_t ipv4Addresses = 0;
  std::size_t ipv6Blocks = 0;
  AddressCount ipv6Addresses;
  ListState state = ListState::kWritten;
  std::string why;  // kRefused, kFailed: in one line
};

struct WriteResult {
  std::vector<Event> events;
  // Each list of the Write once, in the order of its code.
  std::vector<ListResult> lists;

  // Whether anything failed: a list or a source.
  bool failed() const;
  void Add(Event event) { events.push_back(std::move(event)); }
  // Takes `later`'s events and lists after these.
  void Append(WriteResult&& later);
};

}  // namespace zelvan

#endif  // ZELVAN_WRITERESULT_H
