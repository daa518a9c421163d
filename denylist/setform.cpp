#include "setform.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "ipv6record.h"
#include "lineform.h"
#include "rangecover.h"
#include "rangecover6.h"
#include "workerpool.h"

namespace zelvan {
namespace {

// Far more than any country's blocks: ipset keeps only what it holds, and
// the same bound every night keeps "create -exist" the same set.
constexpr const char* kMaxElements = "1048576";

void AppendBlock4(std::string& out, std::uint32_t address, int prefix) {
  char text[kMaxIpv4Text + kMaxPrefixText];
  out.append(text, AppendPrefix(text, FormatIpv4(address, text), prefix));
}

void AppendBlock6(std::string& out, Uint128 address, int prefix) {
  char text[kMaxIpv6Text + kMaxPrefixText];
  out.append(text, AppendPrefix(text, FormatIpv6(address, text), prefix));
}

// Blocks formatted per task: enough to be worth a task, few enough that the
// workers share a country's set.
constexpr std::size_t kBlocksPerTask = 1024;

// One family's set: its name, its merged blocks, and the text of the
// elements, in pieces that the workers format side by side.
struct FamilySet {
  bool ipv6 = false;
  std::string name;
  std::vector<CidrBlock> blocks4;
  std::vector<Cidr6Block> blocks6;
  std::vector<std::string> pieces;

  std::size_t size() const { return ipv6 ? blocks6.size() : blocks4.size(); }
};

// The elements of blocks [from, to) of the set, as the form lists them: nft's
// after the first apart by ", ", ipset's one "add" line each (ipset's hash:net
// cannot hold a /0, which is two /1 there).
std::string FormatElements(LineForm form, const FamilySet& set, std::size_t from, std::size_t to) {
  const bool nft = form == LineForm::kNft;
  const std::string add = nft ? std::string() : "add " + set.name + "-new ";
  std::string out;
  out.reserve((to - from) *
              (add.size() + 3 + (set.ipv6 ? kMaxIpv6Text : kMaxIpv4Text) + kMaxPrefixText));
  const auto element = [&](std::size_t index, auto append) {
    if (nft && index > 0) out.append(", ", 2);
    out += add;
    append();
    if (!nft) out += '\n';
  };
  for (std::size_t i = from; i < to; ++i) {
    if (set.ipv6) {
      const Cidr6Block& block = set.blocks6[i];
      if (block.prefix == 0 && !nft) {
        element(i, [&] { AppendBlock6(out, 0, 1); });
        element(i + 1, [&] { AppendBlock6(out, Uint128{1} << 127, 1); });
      } else {
        element(i, [&] { AppendBlock6(out, block.address, block.prefix); });
      }
    } else {
      const CidrBlock& block = set.blocks4[i];
      if (block.prefix == 0 && !nft) {
        element(i, [&] { AppendBlock4(out, 0, 1); });
        element(i + 1, [&] { AppendBlock4(out, 0x80000000u, 1); });
      } else {
        element(i, [&] { AppendBlock4(out, block.address, block.prefix); });
      }
    }
  }
  return out;
}

void AppendNftSet(std::vector<std::string>& out, const std::string& table, FamilySet& set) {
  // With auto-merge nft loads the sets of every code a fifth faster (their
  // elements are disjoint already); a set made without it, by an earlier
  // version, takes this declaration as it is. Commands, not a table block:
  // nft keeps a block's parse tree, 80 MB more for the sets of every code.
  std::string head = "add table inet " + table + "\nadd set inet " + table + " " + set.name +
                     " { type " + (set.ipv6 ? "ipv6_addr" : "ipv4_addr") +
                     "; flags interval; auto-merge; }\n";
  head += "flush set inet " + table + " " + set.name + "\n";
  if (set.size() == 0) {
    out.push_back(std::move(head));
    return;
  }
  // One command for all: nft checks each command's intervals against the
  // set, so more of them load slower (a quarter slower at a thousand each).
  head += "add element inet " + table + " " + set.name + " { ";
  out.push_back(std::move(head));
  for (std::string& piece : set.pieces)
    out.push_back(std::move(piece));
  out.emplace_back(" }\n");
}

void AppendIpset(std::vector<std::string>& out, FamilySet& set) {
  const std::string kind = std::string(" hash:net family ") + (set.ipv6 ? "inet6" : "inet") +
                           " maxelem " + kMaxElements + " -exist\n";
  const std::string fresh = set.name + "-new";
  out.push_back("create " + set.name + kind + "create " + fresh + kind + "flush " + fresh + "\n");
  for (std::string& piece : set.pieces)
    out.push_back(std::move(piece));
  out.push_back("swap " + fresh + " " + set.name + "\ndestroy " + fresh + "\n");
}

}  // namespace

void SetRanges::Append(std::vector<Ipv4Range>& more4, std::vector<Ipv6Range>& more6) {
  AppendRanges(ipv4, more4);
  AppendRanges(ipv6, more6);
}

bool IsSetName(const std::string& name) {
  if (name.empty() || name.size() > 24) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

std::vector<std::string> SetLoaderPieces(LineForm form, const std::string& table,
                                         const std::string& code, Family family, SetRanges& ranges,
                                         WorkerPool* pool) {
  std::vector<FamilySet> sets;
  for (const bool ipv6 : {false, true}) {
    if (ipv6 ? !HasIpv6(family) : !HasIpv4(family)) continue;
    sets.emplace_back();
    sets.back().ipv6 = ipv6;
    sets.back().name = code + (ipv6 ? "_v6" : "_v4");
  }
  const auto run = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
    if (pool == nullptr || count < 2) {
      for (std::size_t i = 0; i < count; ++i)
        task(i);
    } else {
      pool->Run(count, [&](std::size_t i, unsigned) { task(i); });
    }
  };
  // Each family's merge, then the elements' text in pieces, side by side.
  run(sets.size(), [&](std::size_t i) {
    FamilySet& set = sets[i];
    if (set.ipv6) {
      MergeIpv6Blocks(ranges.ipv6, set.blocks6);
    } else {
      MergeIpv4Blocks(ranges.ipv4, set.blocks4);
    }
    set.pieces.resize((set.size() + kBlocksPerTask - 1) / kBlocksPerTask);
  });
  std::vector<std::pair<std::size_t, std::size_t>> tasks;  // set, piece
  for (std::size_t i = 0; i < sets.size(); ++i)
    for (std::size_t piece = 0; piece < sets[i].pieces.size(); ++piece)
      tasks.emplace_back(i, piece);
  run(tasks.size(), [&](std::size_t task) {
    FamilySet& set = sets[tasks[task].first];
    const std::size_t from = tasks[task].second * kBlocksPerTask;
    set.pieces[tasks[task].second] =
        FormatElements(form, set, from, std::min(from + kBlocksPerTask, set.size()));
  });

  std::vector<std::string> out;
  for (FamilySet& set : sets) {
    if (form == LineForm::kNft) {
      AppendNftSet(out, table, set);
    } else {
      AppendIpset(out, set);
    }
  }
  return out;
}

std::string SetLoaderText(LineForm form, const std::string& table, const std::string& code,
                          Family family, SetRanges& ranges, WorkerPool* pool) {
  std::string text;
  for (const std::string& piece : SetLoaderPieces(form, table, code, family, ranges, pool))
    text += piece;
  return text;
}

}  // namespace zelvan
