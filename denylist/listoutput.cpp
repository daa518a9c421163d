#include "listoutput.h"

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include "filebytes.h"
#include "listsums.h"
#include "platformpaths.h"
#include "shellquote.h"

namespace zelvan {
namespace {

// The old list's first and last bytes hold its sum lines: the set forms'
// after the provenance (five file names of at most 255 bytes, and their
// headers) near the start, the others' at the end; no more is read, as the
// lists of a Write are held against their old ones many at a time.
constexpr std::size_t kHead = 16 * 1024;
constexpr std::size_t kTail = 4 * 1024;

long double ValueOf(const AddressCount& count) {
  return static_cast<long double>(count.carry()) * std::pow(2.0L, 128) +
         static_cast<long double>(count.low());
}

std::string Decimal(std::int64_t value) {
  return std::to_string(value);
}

std::string Decimal(const AddressCount& count) {
  std::string text;
  count.AppendDecimal(text);
  return text;
}

}  // namespace

ListOutput::ListOutput(std::string path, Mode mode, const PassOptions& options,
                       LeftoverSweep* sweep, FileCalls& files)
    : path_(std::move(path)), mode_(mode), options_(options), sweep_(sweep), file_(files) {}

void ListOutput::Fail(FailureKind kind, WriteResult& told) {
  told.Add(ListFailure(kind, path_, file_.error()));
}

bool ListOutput::Open(WriteResult& told) {
  if (mode_ == Mode::kAppendAtEnd) {
    holding_ = true;
    return true;
  }
  if (mode_ == Mode::kAppend) return OpenToAppend(told);
  const bool opened = file_.OpenReplacement(path_, sweep_);
  if (file_.leftoversRemoved() > 0)
    told.Add(Notice{NoticeKind::kLeftovers, FolderOf(file_.target()), file_.leftoversRemoved()});
  if (opened && !options_.preamble.empty() && !file_.Write(options_.preamble)) {
    Fail(FailureKind::kWrite, told);
    file_.Close();
  }
  if (file_.is_open()) return true;
  Fail(FailureKind::kOpen, told);
  return false;
}

bool ListOutput::OpenToAppend(WriteResult& told) {
  if (!file_.Open(path_)) {
    Fail(FailureKind::kOpen, told);
    return false;
  }
  if (file_.cutBack() > 0) told.Add(Notice{NoticeKind::kCutBack, path_, file_.cutBack()});
  return true;
}

void ListOutput::TellOpenFailure(WriteResult& told) {
  Fail(FailureKind::kOpen, told);
}

bool ListOutput::Write(const std::vector<std::string_view>& pieces, WriteResult& told) {
  if (mode_ == Mode::kAppendAtEnd) {
    for (const std::string_view piece : pieces)
      held_.emplace_back(piece);
    return true;
  }
  if (file_.Write(pieces)) return true;
  Fail(FailureKind::kWrite, told);
  return false;
}

bool ListOutput::Write(const std::vector<std::string>& pieces, WriteResult& told) {
  return Write(std::vector<std::string_view>(pieces.begin(), pieces.end()), told);
}

void ListOutput::StartStoring() {
  file_.StartStoring();
}

std::string ListOutput::BeyondLimits(const ListCounts& counts, std::string_view head,
                                     std::string_view tail) const {
  const ListedSums old = SumsOfList(FormOf(options_.form), head, tail);
  struct Count {
    const char* name;
    bool written;
    const std::optional<ListedCount>& old;
    long double now;
    std::string nowText;
    long double least;  // growth below this is never refused
  };
  const Count families[] = {
      {"IPv4", HasIpv4(options_.family), old.ipv4, static_cast<long double>(counts.ipv4Addresses),
       Decimal(counts.ipv4Addresses), 65536.0L},
      {"IPv6", HasIpv6(options_.family), old.ipv6, ValueOf(counts.ipv6Addresses),
       Decimal(counts.ipv6Addresses), std::pow(2.0L, 96)},
  };
  for (const Count& family : families) {
    if (!family.written || !family.old || family.old->value <= 0) continue;
    const long double was = family.old->value;
    const long double change = family.now - was;
    const auto percent = static_cast<long long>(std::floor(std::fabs(change) * 100 / was));
    const std::string told = "would list " + family.nowText + " " + family.name + " addresses, " +
                             std::to_string(percent) + " % " + (change < 0 ? "fewer" : "more") +
                             " than the " + family.old->text + " of the list it replaces";
    // In whole percent, rounded down: a limit of 10 lets 10.9 % by.
    if (options_.maxShrink > 0 && change < 0 && percent > options_.maxShrink)
      return told + "; it may shrink by " + std::to_string(options_.maxShrink) + " % at most";
    if (options_.maxGrowth > 0 && change > 0 && percent > options_.maxGrowth &&
        change > family.least)
      return told + "; it may grow by " + std::to_string(options_.maxGrowth) + " % at most";
  }
  return {};
}

void ListOutput::HoldAgainstOld(const ListCounts& counts, WriteResult& told) {
  judged_ = true;
  verdict_ = ListState::kWritten;
  verdictWhy_.clear();
  if (mode_ != Mode::kReplace || !file_.is_open()) return;
  // Without limits nor the unchanged state, the old list decides nothing.
  const bool limits = options_.maxShrink > 0 || options_.maxGrowth > 0;
  if (!limits && !options_.tellUnchanged) return;
  // The list held against: the old one, or the one of its name elsewhere.
  int old = file_.oldFd();
  int against = -1;
  const bool look = !options_.against.empty();
  if (look) {
    const std::string name = path_.substr(path_.find_last_of(kFolderSeparator) + 1);
    against = ::open((options_.against + kFolderSeparator + name).c_str(),
                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    old = against;
  }
  const off_t oldSize = SizeOf(old);
  if (oldSize >= 0) {
    const std::string head = BytesOf(old, 0, kHead);
    const std::string tail = oldSize > static_cast<off_t>(kTail)
                                 ? BytesOf(old, oldSize - static_cast<off_t>(kTail), kTail)
                                 : head;
    const Form& form = FormOf(options_.form);
    if (limits) {
      const std::string beyond = BeyondLimits(counts, head, tail);
      if (!beyond.empty()) {
        told.Add(ListFailure(FailureKind::kRefused, path_, beyond));
        verdictWhy_ = beyond;
        verdict_ = ListState::kRefused;
      }
    }
    if (verdict_ == ListState::kWritten && options_.tellUnchanged &&
        SameBytes(file_.newFd(),
                  static_cast<off_t>(ProvenanceLengthOf(form, BytesOf(file_.newFd(), 0, kHead))),
                  old, static_cast<off_t>(ProvenanceLengthOf(form, head))))
      verdict_ = ListState::kUnchanged;
  }
  if (against >= 0) ::close(against);
}

ListState ListOutput::Finish(bool whole, const ListCounts& counts, WriteResult& told,
                             std::string* why, bool storeFolder) {
  if (mode_ == Mode::kAppendAtEnd) {
    holding_ = false;
    if (!whole) {
      held_.clear();
      if (why != nullptr) *why = "not written: something it needs failed";
      return ListState::kFailed;
    }
    if (!OpenToAppend(told)) {
      if (why != nullptr) *why = file_.error();
      return ListState::kFailed;
    }
    const bool written =
        file_.Write(std::vector<std::string_view>(held_.begin(), held_.end())) && file_.Close();
    held_.clear();
    if (written) return ListState::kWritten;
    Fail(FailureKind::kWrite, told);
    file_.Close();
    if (why != nullptr) *why = file_.error();
    return ListState::kFailed;
  }
  if (mode_ == Mode::kAppend) {
    if (file_.Close()) return ListState::kWritten;
    Fail(FailureKind::kWrite, told);
    if (why != nullptr) *why = file_.error();
    return ListState::kFailed;
  }
  if (!whole || !file_.is_open()) {
    file_.Close();
    if (why != nullptr) *why = "not written: something it needs failed";
    return ListState::kFailed;
  }
  if (!judged_) HoldAgainstOld(counts, told);
  if (verdict_ == ListState::kRefused && options_.against.empty()) {
    file_.Close();
    if (why != nullptr) *why = verdictWhy_;
    return verdict_;
  }
  if (!file_.Commit(storeFolder)) {
    Fail(FailureKind::kWrite, told);
    if (why != nullptr) *why = file_.error();
    return ListState::kFailed;
  }
  if (why != nullptr && verdict_ == ListState::kRefused) *why = verdictWhy_;
  return verdict_;
}

}  // namespace zelvan
