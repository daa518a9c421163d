#include "setform.h"

#include "ipv6record.h"
#include "rangecover.h"
#include "rangecover6.h"

namespace zelvan {
namespace {

// Far more than any country's blocks: ipset keeps only what it holds, and
// the same bound every night keeps "create -exist" the same set.
constexpr const char* kMaxElements = "1048576";
// Elements a line of an nft file, so that no line grows without bound.
constexpr std::size_t kElementsPerLine = 1000;

std::string Block4(std::uint32_t address, int prefix) {
  char text[kMaxIpv4Text];
  return std::string(text, FormatIpv4(address, text)) + "/" + std::to_string(prefix);
}

std::string Block6(Uint128 address, int prefix) {
  char text[kMaxIpv6Text];
  return std::string(text, FormatIpv6(address, text)) + "/" + std::to_string(prefix);
}

// The blocks of one family's set, in ascending order. ipset's hash:net
// cannot hold a /0, which is two /1 there.
std::vector<std::string> Blocks(SetRanges& ranges, bool ipv6, bool noZeroPrefix) {
  std::vector<std::string> blocks;
  if (!ipv6) {
    std::vector<CidrBlock> merged;
    MergeIpv4Blocks(ranges.ipv4, merged);
    for (const CidrBlock& block : merged) {
      if (block.prefix == 0 && noZeroPrefix) {
        blocks.push_back(Block4(0, 1));
        blocks.push_back(Block4(0x80000000u, 1));
      } else {
        blocks.push_back(Block4(block.address, block.prefix));
      }
    }
  } else {
    std::vector<Cidr6Block> merged;
    MergeIpv6Blocks(ranges.ipv6, merged);
    for (const Cidr6Block& block : merged) {
      if (block.prefix == 0 && noZeroPrefix) {
        blocks.push_back(Block6(0, 1));
        blocks.push_back(Block6(Uint128{1} << 127, 1));
      } else {
        blocks.push_back(Block6(block.address, block.prefix));
      }
    }
  }
  return blocks;
}

void AppendNftSet(std::string& out, const std::string& table, const std::string& set, bool ipv6,
                  const std::vector<std::string>& blocks) {
  out += "table inet " + table + " {\n\tset " + set + " {\n\t\ttype " +
         (ipv6 ? "ipv6_addr" : "ipv4_addr") + "\n\t\tflags interval\n\t}\n}\n";
  out += "flush set inet " + table + " " + set + "\n";
  for (std::size_t first = 0; first < blocks.size(); first += kElementsPerLine) {
    out += "add element inet " + table + " " + set + " { ";
    for (std::size_t i = first; i < blocks.size() && i < first + kElementsPerLine; ++i) {
      if (i > first) out += ", ";
      out += blocks[i];
    }
    out += " }\n";
  }
}

void AppendIpset(std::string& out, const std::string& set, bool ipv6,
                 const std::vector<std::string>& blocks) {
  const std::string kind = std::string(" hash:net family ") + (ipv6 ? "inet6" : "inet") +
                           " maxelem " + kMaxElements + " -exist\n";
  const std::string fresh = set + "-new";
  out += "create " + set + kind;
  out += "create " + fresh + kind;
  out += "flush " + fresh + "\n";
  for (const std::string& block : blocks)
    out += "add " + fresh + " " + block + "\n";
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
    const std::vector<std::string> blocks = Blocks(ranges, ipv6, form == LineForm::kIpset);
    if (form == LineForm::kNft) {
      AppendNftSet(out, table, set, ipv6, blocks);
    } else {
      AppendIpset(out, set, ipv6, blocks);
    }
  }
  return out;
}

}  // namespace zelvan
