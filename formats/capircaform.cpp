#include "capircaform.h"

#include <algorithm>
#include <array>

#include "documentblocks.h"
#include "listsums.h"
#include "mendedutf8.h"
#include "setform.h"

namespace zelvan {
namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The words of a Capirca policy (its lexer's reserved words), which it never
// reads as a token's name.
constexpr std::array<std::string_view, 68> kPolicyWords = {
    "action",
    "address",
    "address-exclude",
    "apply-groups",
    "apply-groups-except",
    "comment",
    "counter",
    "destination-address",
    "destination-exclude",
    "destination-interface",
    "destination-port",
    "destination-prefix",
    "destination-prefix-except",
    "destination-tag",
    "dscp-except",
    "dscp-match",
    "dscp-set",
    "encapsulate",
    "ether-type",
    "expiration",
    "filter-term",
    "flexible-match-range",
    "forwarding-class",
    "forwarding-class-except",
    "fragment-offset",
    "header",
    "hex",
    "hop-limit",
    "icmp-code",
    "icmp-type",
    "log-limit",
    "log_name",
    "logging",
    "loss-priority",
    "next-ip",
    "option",
    "owner",
    "packet-length",
    "pan-application",
    "platform",
    "platform-exclude",
    "policer",
    "port",
    "port-mirror",
    "precedence",
    "priority",
    "protocol",
    "protocol-except",
    "qos",
    "restrict-address-family",
    "routing-instance",
    "source-address",
    "source-exclude",
    "source-interface",
    "source-port",
    "source-prefix",
    "source-prefix-except",
    "source-tag",
    "target",
    "target-resources",
    "target-service-accounts",
    "term",
    "timeout",
    "traffic-class-count",
    "traffic-type",
    "ttl",
    "verbatim",
    "vpn",
};

bool IsPolicyWord(std::string_view name) {
  return std::find(kPolicyWords.begin(), kPolicyWords.end(), name) != kPolicyWords.end();
}

// A DSCP value as a policy reads one: b and six bits, af11 to af43, be, ef,
// cs0 to cs7 (in lower case only).
bool IsDscp(std::string_view word) {
  if (word.size() == 7 && word[0] == 'b')
    return std::all_of(word.begin() + 1, word.end(), [](char c) { return c == '0' || c == '1'; });
  if (word.size() == 4 && word.substr(0, 2) == "af")
    return word[2] >= '1' && word[2] <= '4' && word[3] >= '1' && word[3] <= '3';
  if (word == "be" || word == "ef") return true;
  return word.size() == 3 && word.substr(0, 2) == "cs" && word[2] >= '0' && word[2] <= '7';
}

// The token's lines (the comment lines never reach it): the line that
// names the list's token and holds its first block, then a block a line,
// IPv4 before IPv6, each indented under the first.
class CapircaLines : public LineChecker {
 public:
  explicit CapircaLines(std::string_view name)
      : head_(std::string(name) + " = "), indent_(head_.size(), ' ') {}

  std::optional<std::string> Check(std::string_view line) override {
    std::string_view block = line;
    if (!named_) {
      if (block.substr(0, head_.size()) != head_)
        return "defines no token " + head_.substr(0, head_.size() - 3) + " first";
      named_ = true;
    } else if (block.substr(0, indent_.size()) != indent_) {
      return std::string("holds another definition than the list's token");
    }
    block.remove_prefix(head_.size());
    if (IsBlockText(block, true)) {
      ipv6_ = true;
      return std::nullopt;
    }
    if (IsBlockText(block, false)) {
      if (ipv6_) return std::string("holds an IPv4 block after the IPv6 ones");
      return std::nullopt;
    }
    return std::string("holds no block of the list's token");
  }

 private:
  std::string head_;
  std::string indent_;
  bool named_ = false;
  bool ipv6_ = false;
};

}  // namespace

const char* CapircaTokenProblem(const std::string& name) {
  if (name.empty() || !(IsLetter(name[0]) || name[0] == '_')) return kNoCapircaToken;
  for (const char c : name)
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '-')) return kNoCapircaToken;
  if (IsPolicyWord(name) || IsDscp(name)) return kCapircaWord;
  // A policy reads "be-ef" and what starts so ("be-ef-x") as a range of DSCP
  // values first.
  const std::size_t dash = name.find('-');
  if (dash != std::string::npos && IsDscp(std::string_view(name).substr(0, dash))) {
    const std::string_view rest = std::string_view(name).substr(dash + 1);
    if (IsDscp(rest.substr(0, rest.find('-')))) return kCapircaWord;
  }
  return nullptr;
}

bool WriteCapircaDocument(const DocumentRequest& request, std::vector<std::string>& pieces,
                          std::string* error) {
  const Form& form = FormOf(LineForm::kCapirca);
  // Capirca reads its files as UTF-8: a file's name of other bytes in the
  // provenance would stop it.
  std::string out =
      request.provenance != nullptr
          ? MendedUtf8(ProvenanceLines(*request.provenance, form.commentStart, form.commentEnd))
          : "";
  const std::string head = request.name + " = ";
  const std::string indent(head.size(), ' ');
  out += head;
  // The blocks as the token's values, a line each, the first on the line
  // that names the token.
  bool first = true;
  const auto value = [&](std::string_view block) {
    if (!first) out += indent;
    out += block;
    out += '\n';
    first = false;
  };
  DocumentTally tally;
  if (HasIpv4(request.family)) ForEachDocumentBlock(request.ranges.ipv4, tally, value);
  if (HasIpv6(request.family)) ForEachDocumentBlock(request.ranges.ipv6, tally, value);
  if (first) {
    *error =
        "the list holds no block, and Capirca reads a token without addresses as any "
        "address: a term that denied it would deny everything";
    return false;
  }
  out += SumLines(request.family, tally.counts, form.commentStart, form.commentEnd);
  tally.TellTo(request);
  pieces.clear();
  pieces.push_back(std::move(out));
  return true;
}

std::unique_ptr<LineChecker> CapircaChecker(std::string_view name, const std::string&) {
  return std::make_unique<CapircaLines>(name);
}

}  // namespace zelvan
