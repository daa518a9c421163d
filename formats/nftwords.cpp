#include "nftwords.h"

#include <algorithm>
#include <array>

namespace zelvan {
namespace {

// Made with nftables 1.0.6 (Debian 12): every word of letters, digits and _
// among the strings of libnftables.so.1, its parser's token names, the words
// of nft(8) and the keywords of its scanner was tried as a table's name and
// as a set's name in a file of the nft form, with `nft -c -f` in a network
// namespace of its own; these are the words it refused, the same in both
// places. A name that starts with a digit is refused too, as a number.
// tests/nftwords_test.cpp tries them again with the nft installed.
constexpr std::array<std::string_view, 151> kNftWords = {
    "accept",    "add",      "ah",        "all",      "and",      "arp",        "bridge",
    "cgroup",    "chain",    "comment",   "comp",     "constant", "continue",   "counter",
    "cpu",       "create",   "ct",        "day",      "dccp",     "define",     "delete",
    "describe",  "device",   "devices",   "dnat",     "drop",     "dst",        "dup",
    "dynamic",   "ecn",      "element",   "elements", "eq",       "esp",        "ether",
    "exists",    "expires",  "export",    "exthdr",   "fib",      "flags",      "flow",
    "flowtable", "flush",    "frag",      "fwd",      "ge",       "get",        "goto",
    "gt",        "handle",   "hbh",       "hook",     "hour",     "ibriport",   "ibrname",
    "icmp",      "icmpv6",   "igmp",      "iif",      "iifgroup", "iifname",    "iiftype",
    "import",    "include",  "index",     "inet",     "insert",   "interval",   "ip",
    "ip6",       "ipsec",    "jhash",     "jump",     "le",       "limit",      "list",
    "log",       "lshift",   "lt",        "map",      "mark",     "masquerade", "meta",
    "meter",     "mh",       "missing",   "monitor",  "ne",       "netdev",     "nftrace",
    "not",       "notrack",  "numgen",    "obriport", "obrname",  "offload",    "oif",
    "oifgroup",  "oifname",  "oiftype",   "or",       "osf",      "pkttype",    "policy",
    "position",  "priority", "queue",     "quota",    "random",   "redefine",   "redirect",
    "reject",    "rename",   "replace",   "reset",    "return",   "rshift",     "rt",
    "rt0",       "rt2",      "rtclassid", "rule",     "ruleset",  "sctp",       "secmark",
    "set",       "size",     "skgid",     "skuid",    "snat",     "socket",     "srh",
    "symhash",   "synproxy", "table",     "tcp",      "th",       "time",       "timeout",
    "tproxy",    "type",     "typeof",    "udp",      "udplite",  "undefine",   "update",
    "vlan",      "vmap",     "xor",       "xt",
};

}  // namespace

const std::vector<std::string_view>& NftWords() {
  static const std::vector<std::string_view> words(kNftWords.begin(), kNftWords.end());
  return words;
}

bool IsNftWord(std::string_view word) {
  return std::binary_search(kNftWords.begin(), kNftWords.end(), word);
}

const char* NftNameProblem(std::string_view name) {
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') return "starts with a digit";
  if (IsNftWord(name)) return "is a word of nft's language";
  return nullptr;
}

}  // namespace zelvan
