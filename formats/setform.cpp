#include "setform.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "documentblocks.h"
#include "ipv6record.h"
#include "lineform.h"
#include "nftwords.h"
#include "rangecover6.h"
#include "workerpool.h"

namespace zelvan {
namespace {

// Ranges per slice that the workers merge and format side by side: enough to
// be worth a task.
constexpr std::size_t kFewestRangesPerSlice = 1024;

// One family's set: its name, its ranges cut into slices whose merged runs
// never cross, and the text of each slice's elements.
template <typename Range>
struct FamilySet {
  FamilySet(const std::vector<std::vector<Range>>& ranges, const std::string& setName, bool nft)
      : name(setName), runs(ranges) {
    if (!nft) elementHead = "add " + name + "-new ";
  }

  std::string name;
  // What comes before each element: "add NAME-new " for ipset, nothing for nft.
  std::string elementHead;
  AscendingRuns<Range> runs;
  std::vector<typename AscendingRuns<Range>::Cut> cuts;
  std::vector<std::string> pieces;
  std::vector<std::size_t> elements;  // of each slice

  std::size_t Slices() const { return cuts.empty() ? 0 : cuts.size() - 1; }
  std::size_t Elements() const {
    std::size_t all = 0;
    for (const std::size_t count : elements)
      all += count;
    return all;
  }

  // Cuts the ranges for `workers` and reserves each slice's text, here: a
  // worker's first allocation maps memory of its own, which stops the
  // others' page faults meanwhile.
  void Cut(std::size_t workers) {
    cuts = runs.Slices(workers, kFewestRangesPerSlice);
    pieces.resize(Slices());
    elements.assign(Slices(), 0);
    constexpr bool kIpv6 = std::is_same<Range, Ipv6Range>::value;
    const std::size_t element =
        elementHead.size() + 3 + (kIpv6 ? kMaxIpv6Text : kMaxIpv4Text) + kMaxPrefixText;
    for (std::size_t slice = 0; slice < Slices(); ++slice) {
      std::size_t ranges = 0;
      for (std::size_t run = 0; run < runs.size(); ++run)
        ranges += cuts[slice + 1][run] - cuts[slice][run];
      // Nearly every merged run is one block or two.
      pieces[slice].reserve((ranges + ranges / 2 + 2) * element);
    }
  }

  // The elements of a slice, as the form lists them: nft's apart by ", ",
  // ipset's one "add" line each (ipset's hash:net cannot hold a /0, which is
  // two /1 there). `room` holds one range's blocks.
  void Format(bool nft, std::size_t slice, std::vector<Cidr6Block>& room) {
    // Written here, not in place: the pieces lie side by side, and the
    // workers' writes to their lengths in one cache line would make each
    // wait for the others.
    std::string out = std::move(pieces[slice]);
    std::size_t count = 0;
    const auto element = [&](auto address, int prefix) {
      ++count;
      if (nft && !out.empty()) out.append(", ", 2);
      out += elementHead;
      char text[kMaxBlockText];
      out.append(text, FormatBlock(address, prefix, text));
      if (!nft) out += '\n';
    };
    runs.ForEachMergedRun(cuts[slice], cuts[slice + 1], [&](auto first, auto last) {
      ForEachBlock(first, last, room, [&](auto address, int prefix) {
        if (prefix == 0 && !nft) {
          element(address, 1);
          element(static_cast<decltype(address)>(~decltype(address){0} / 2 + 1), 1);
        } else {
          element(address, prefix);
        }
      });
    });
    pieces[slice] = std::move(out);
    elements[slice] = count;
  }
};

template <typename Range>
void AppendNftSet(std::vector<std::string>& out, const std::string& table, FamilySet<Range>& set) {
  constexpr bool kIpv6 = std::is_same<Range, Ipv6Range>::value;
  // With auto-merge nft loads the sets of every code a fifth faster (their
  // elements are disjoint already); a set made without it, by an earlier
  // version, takes this declaration as it is. Commands, not a table block:
  // nft keeps a block's parse tree, 80 MB more for the sets of every code.
  std::string head = "add table inet " + table + "\nadd set inet " + table + " " + set.name +
                     " { type " + (kIpv6 ? "ipv6_addr" : "ipv4_addr") +
                     "; flags interval; auto-merge; }\n";
  head += "flush set inet " + table + " " + set.name + "\n";
  if (set.runs.size() == 0) {
    out.push_back(std::move(head));
    return;
  }
  // One command for all: nft checks each command's intervals against the
  // set, so more of them load slower (a quarter slower at a thousand each).
  head += "add element inet " + table + " " + set.name + " { ";
  out.push_back(std::move(head));
  bool apart = false;  // from the element before
  for (std::string& piece : set.pieces) {
    if (piece.empty()) continue;
    if (apart) out.emplace_back(", ");
    out.push_back(std::move(piece));
    apart = true;
  }
  out.emplace_back(" }\n");
}

template <typename Range>
void AppendIpset(std::vector<std::string>& out, FamilySet<Range>& set) {
  constexpr bool kIpv6 = std::is_same<Range, Ipv6Range>::value;
  const std::string kind = std::string(" hash:net family ") + (kIpv6 ? "inet6" : "inet") +
                           " maxelem " + std::to_string(kIpsetMaxElements) + " -exist\n";
  const std::string fresh = set.name + "-new";
  out.push_back("create " + set.name + kind + "create " + fresh + kind + "flush " + fresh + "\n");
  for (std::string& piece : set.pieces)
    out.push_back(std::move(piece));
  out.push_back("swap " + fresh + " " + set.name + "\ndestroy " + fresh + "\n");
}

// Runs task(i) for each i below count on the pool's threads that run already
// (or here alone): a thread started now changes the process's mappings while
// the others fault pages in.
template <typename Task>
void RunOnStarted(WorkerPool* pool, std::size_t count, const Task& task) {
  if (pool == nullptr || count < 2 || pool->started() < 2) {
    for (std::size_t i = 0; i < count; ++i)
      task(i, 0u);
  } else {
    pool->Run(count, task, pool->started());
  }
}

}  // namespace

void SetRanges::Append(std::vector<Ipv4Range>& more4, std::vector<Ipv6Range>& more6) {
  if (!more4.empty()) ipv4.push_back(std::move(more4));
  if (!more6.empty()) ipv6.push_back(std::move(more6));
  more4.clear();
  more6.clear();
}

void SetRanges::Append(SetRanges& more) {
  for (std::vector<Ipv4Range>& list : more.ipv4)
    ipv4.push_back(std::move(list));
  for (std::vector<Ipv6Range>& list : more.ipv6)
    ipv6.push_back(std::move(list));
  more.ipv4.clear();
  more.ipv6.clear();
}

std::size_t SetRanges::size() const {
  std::size_t all = 0;
  for (const std::vector<Ipv4Range>& list : ipv4)
    all += list.size();
  for (const std::vector<Ipv6Range>& list : ipv6)
    all += list.size();
  return all;
}

bool IsSetName(const std::string& name) {
  if (name.empty() || name.size() > 24) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

const char* IpsetSetNameProblem(const std::string& code) {
  return IsSetName(code) ? nullptr : kNoSetName;
}

const char* NftSetNameProblem(const std::string& code) {
  if (!IsSetName(code)) return kNoSetName;
  // CODE_v4 is no word of nft's: only its first character can be refused.
  if (NftNameProblem(code + "_v4") != nullptr) return kNftDigitFirst;
  return nullptr;
}

namespace {

// The text that replaces the code's sets, in pieces: nft's or ipset's.
bool WriteSets(bool nft, const SetsRequest& request, std::vector<std::string>& out,
               std::string* err) {
  const std::string& code = request.code;
  WorkerPool* pool = request.pool;
  std::optional<FamilySet<Ipv4Range>> set4;
  std::optional<FamilySet<Ipv6Range>> set6;
  // The slices of both families at once, one round for the threads the read
  // started: a second round waits for the slowest of the first.
  const std::size_t workers = pool != nullptr ? pool->started() : 1;
  if (HasIpv4(request.family)) set4.emplace(request.ranges.ipv4, FamilyListName(code, false), nft);
  if (HasIpv6(request.family)) set6.emplace(request.ranges.ipv6, FamilyListName(code, true), nft);
  // Each family a share of the workers as large as its share of the ranges.
  const std::size_t ranges4 = set4 ? set4->runs.ranges() : 0;
  const std::size_t all = ranges4 + (set6 ? set6->runs.ranges() : 0);
  std::size_t workers4 = set4 ? workers : 0;
  if (set4 && set6 && all > 0)
    workers4 = std::clamp<std::size_t>((workers * ranges4 + all / 2) / all, 1,
                                       std::max<std::size_t>(workers, 2) - 1);
  if (set4) set4->Cut(workers4);
  if (set6) set6->Cut(std::max<std::size_t>(workers - workers4, 1));
  const std::size_t slices4 = set4 ? set4->Slices() : 0;
  const std::size_t slices = slices4 + (set6 ? set6->Slices() : 0);
  std::vector<std::vector<Cidr6Block>> rooms(workers);
  for (std::vector<Cidr6Block>& room : rooms)
    room.reserve(kMaxCover6Blocks);
  RunOnStarted(pool, slices, [&](std::size_t slice, unsigned worker) {
    // On this worker's stack while it is used, as a slice's text is.
    std::vector<Cidr6Block> room = std::move(rooms[worker]);
    if (slice < slices4) {
      set4->Format(nft, slice, room);
    } else {
      set6->Format(nft, slice - slices4, room);
    }
    rooms[worker] = std::move(room);
  });

  // ipset would stop filling a larger set at its bound, half full, and
  // leave the new set behind.
  const auto fits = [&](const auto& set) {
    const std::size_t elements = set.Elements();
    if (nft || elements <= kIpsetMaxElements) return true;
    if (err != nullptr)
      *err = "the set " + set.name + " would hold " + std::to_string(elements) +
             " blocks, more than the " + std::to_string(kIpsetMaxElements) +
             " that an ipset set of this form can hold";
    return false;
  };
  if ((set4 && !fits(*set4)) || (set6 && !fits(*set6))) return false;
  if (request.elements != nullptr) {
    request.elements->ipv4 = set4 ? set4->Elements() : 0;
    request.elements->ipv6 = set6 ? set6->Elements() : 0;
  }
  out.clear();
  const auto append = [&](auto& set) {
    if (nft) {
      AppendNftSet(out, request.table, set);
    } else {
      AppendIpset(out, set);
    }
  };
  if (set4) append(*set4);
  if (set6) append(*set6);
  return true;
}

}  // namespace

bool WriteNftSets(const SetsRequest& request, std::vector<std::string>& pieces, std::string* err) {
  return WriteSets(true, request, pieces, err);
}

bool WriteIpsetSets(const SetsRequest& request, std::vector<std::string>& pieces,
                    std::string* err) {
  return WriteSets(false, request, pieces, err);
}

bool SetLoaderText(LineForm form, const SetsRequest& request, std::string& text, std::string* err) {
  std::vector<std::string> pieces;
  if (!FormOf(form).writeSets(request, pieces, err)) return false;
  text.clear();
  for (const std::string& piece : pieces)
    text += piece;
  return true;
}

}  // namespace zelvan
