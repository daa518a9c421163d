#include "setform.h"

#include "ipv6record.h"
#include "lineform.h"
#include "rangecover.h"
#include "rangecover6.h"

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

// Calls each(block text appender) for the blocks of one family's set, in
// ascending order. ipset's hash:net cannot hold a /0, which is two /1 there.
// `text` gets room first for the blocks and `around` bytes each.
template <typename Each>
void ForEachBlock(SetRanges& ranges, bool ipv6, bool noZeroPrefix, std::string& text,
                  std::size_t around, Each each) {
  if (!ipv6) {
    std::vector<CidrBlock> merged;
    MergeIpv4Blocks(ranges.ipv4, merged);
    text.reserve(text.size() + merged.size() * (around + kMaxIpv4Text + kMaxPrefixText));
    for (const CidrBlock& block : merged) {
      if (block.prefix == 0 && noZeroPrefix) {
        each([](std::string& out) { AppendBlock4(out, 0, 1); });
        each([](std::string& out) { AppendBlock4(out, 0x80000000u, 1); });
      } else {
        each([&](std::string& out) { AppendBlock4(out, block.address, block.prefix); });
      }
    }
  } else {
    std::vector<Cidr6Block> merged;
    MergeIpv6Blocks(ranges.ipv6, merged);
    text.reserve(text.size() + merged.size() * (around + kMaxIpv6Text + kMaxPrefixText));
    for (const Cidr6Block& block : merged) {
      if (block.prefix == 0 && noZeroPrefix) {
        each([](std::string& out) { AppendBlock6(out, 0, 1); });
        each([](std::string& out) { AppendBlock6(out, Uint128{1} << 127, 1); });
      } else {
        each([&](std::string& out) { AppendBlock6(out, block.address, block.prefix); });
      }
    }
  }
}

void AppendNftSet(std::string& out, const std::string& table, const std::string& set, bool ipv6,
                  SetRanges& ranges) {
  // With auto-merge nft loads the sets of every code a fifth faster (their
  // elements are disjoint already); a set made without it, by an earlier
  // version, takes this declaration as it is.
  out += "table inet " + table + " {\n\tset " + set + " {\n\t\ttype " +
         (ipv6 ? "ipv6_addr" : "ipv4_addr") + "\n\t\tflags interval\n\t\tauto-merge\n\t}\n}\n";
  out += "flush set inet " + table + " " + set + "\n";
  // One command for all: nft checks each command's intervals against the
  // set, so more of them load slower (a quarter slower at a thousand each).
  const std::string add = "add element inet " + table + " " + set + " { ";
  bool first = true;
  ForEachBlock(ranges, ipv6, false, out, 2, [&](auto append) {
    if (first) {
      out += add;
    } else {
      out.append(", ", 2);
    }
    first = false;
    append(out);
  });
  if (!first) out += " }\n";
}

void AppendIpset(std::string& out, const std::string& set, bool ipv6, SetRanges& ranges) {
  const std::string kind = std::string(" hash:net family ") + (ipv6 ? "inet6" : "inet") +
                           " maxelem " + kMaxElements + " -exist\n";
  const std::string fresh = set + "-new";
  out += "create " + set + kind;
  out += "create " + fresh + kind;
  out += "flush " + fresh + "\n";
  const std::string add = "add " + fresh + " ";
  ForEachBlock(ranges, ipv6, true, out, add.size() + 1, [&](auto append) {
    out += add;
    append(out);
    out += '\n';
  });
  out += "swap " + fresh + " " + set + "\n";
  out += "destroy " + fresh + "\n";
}

}  // namespace

void SetRanges::Append(std::vector<Ipv4Range>& more4, std::vector<Ipv6Range>& more6) {
  ipv4.insert(ipv4.end(), more4.begin(), more4.end());
  ipv6.insert(ipv6.end(), more6.begin(), more6.end());
  more4.clear();
  more6.clear();
}

bool IsSetName(const std::string& name) {
  if (name.empty() || name.size() > 24) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

std::string SetLoaderText(LineForm form, const std::string& table, const std::string& code,
                          Family family, SetRanges& ranges) {
  std::string out;
  for (const bool ipv6 : {false, true}) {
    if (ipv6 ? !HasIpv6(family) : !HasIpv4(family)) continue;
    const std::string set = code + (ipv6 ? "_v6" : "_v4");
    if (form == LineForm::kNft) {
      AppendNftSet(out, table, set, ipv6, ranges);
    } else {
      AppendIpset(out, set, ipv6, ranges);
    }
  }
  return out;
}

}  // namespace zelvan
