#include "jsonform.h"

#include <optional>

#include "documentblocks.h"
#include "lineform.h"
#include "mendedutf8.h"
#include "setform.h"
#include "textparts.h"

namespace zelvan {
namespace {

template <typename Range>
void AppendFamily(std::string& out, const char* key, const std::vector<std::vector<Range>>& lists,
                  DocumentTally& tally) {
  out += std::string("  \"") + key + "\": [";
  bool first = true;
  ForEachDocumentBlock(lists, tally, [&](std::string_view block) {
    out += first ? "\n" : ",\n";
    out += "    \"";
    out += block;
    out += '"';
    first = false;
  });
  out += first ? "],\n" : "\n  ],\n";
}

std::string ProvenanceLine(const Provenance& provenance) {
  std::string line = "  \"provenance\": {\"program\": " + JsonString(provenance.program) +
                     ", \"time\": " + JsonString(provenance.time) + ", \"files\": [";
  bool first = true;
  for (const ProvenanceFile& file : provenance.files) {
    if (!first) line += ", ";
    first = false;
    line += "{\"name\": " + JsonString(file.name);
    if (file.header)
      line += ", \"registry\": " + JsonString(file.registry) +
              ", \"serial\": " + JsonString(file.serial) +
              ", \"records_to\": " + JsonString(file.endDate) +
              ", \"records\": " + JsonString(file.records);
    line += "}";
  }
  return line + "]},\n";
}

// The digits of a JSON number or of a string of digits, from `text` on.
std::optional<ListedCount> CountAt(std::string_view text) {
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return CountOf(text.substr(0, text.find_first_not_of("0123456789")));
}

bool IsPlainJsonText(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Takes a JSON string off the front of `text`, escapes and all.
bool TakeString(std::string_view& text) {
  if (!TakePrefix(text, "\"")) return false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      text.remove_prefix(at + 1);
      return true;
    }
  }
  return false;
}

// Takes the digits of a sum off the front of `text`, as the writer writes
// them: no sign, no leading zero.
bool TakeSum(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  if (digits == 0 || (digits > 1 && text[0] == '0')) return false;
  text.remove_prefix(digits);
  return true;
}

// The provenance line exactly as ProvenanceLine writes it, whatever its
// strings hold: a line that only begins and ends so could hold more keys,
// and a reader takes a key's last value.
bool IsProvenanceLine(std::string_view line) {
  if (!IsPlainJsonText(line) || !TakePrefix(line, "  \"provenance\": {\"program\": ") ||
      !TakeString(line) || !TakePrefix(line, ", \"time\": ") || !TakeString(line) ||
      !TakePrefix(line, ", \"files\": ["))
    return false;
  for (bool first = true; !TakePrefix(line, "]},"); first = false) {
    if ((!first && !TakePrefix(line, ", ")) || !TakePrefix(line, "{\"name\": ") ||
        !TakeString(line))
      return false;
    if (TakePrefix(line, ", \"registry\": ") &&
        (!TakeString(line) || !TakePrefix(line, ", \"serial\": ") || !TakeString(line) ||
         !TakePrefix(line, ", \"records_to\": ") || !TakeString(line) ||
         !TakePrefix(line, ", \"records\": ") || !TakeString(line)))
      return false;
    if (!TakePrefix(line, "}")) return false;
  }
  return line.empty();
}

// The sums line exactly as the writer writes it, of either family or both.
bool IsSumsLine(std::string_view line) {
  if (!TakePrefix(line, "  \"sums\": {")) return false;
  const bool ipv4 = TakePrefix(line, "\"ipv4\": ");
  if (ipv4 && !TakeSum(line)) return false;
  const bool ipv6 = TakePrefix(line, ipv4 ? ", \"ipv6\": \"" : "\"ipv6\": \"");
  if (ipv6 && (!TakeSum(line) || !TakePrefix(line, "\""))) return false;
  return (ipv4 || ipv6) && line == "}";
}

// The document's lines in their order: what each may be.
class JsonLines : public LineChecker {
 public:
  explicit JsonLines(std::string_view name) : name_(name) {}

  std::optional<std::string> Check(std::string_view line) override {
    switch (stage_) {
      case Stage::kOpen:
        if (line != "{") return std::string("holds no start of the document");
        stage_ = Stage::kProvenance;
        return std::nullopt;
      case Stage::kProvenance:
        stage_ = Stage::kList;
        if (StartsWith(line, "  \"provenance\": {\"program\": \"")) {
          if (IsProvenanceLine(line)) return std::nullopt;
          return std::string("holds more than the provenance that zelvan-deny writes");
        }
        [[fallthrough]];
      case Stage::kList:
        if (line != "  \"list\": " + JsonString(name_) + ",")
          return "names another list than " + JsonString(name_);
        stage_ = Stage::kFamily;
        return std::nullopt;
      case Stage::kFamily:
        for (const char* family : {"ipv4", "ipv6"}) {
          const std::string head = std::string("  \"") + family + "\": [";
          if (line == head + "],") return std::nullopt;
          if (line == head) {
            ipv6_ = family[3] == '6';
            stage_ = Stage::kBlocks;
            return std::nullopt;
          }
        }
        if (IsSumsLine(line)) {
          stage_ = Stage::kClose;
          return std::nullopt;
        }
        return std::string("holds no family, nor the sums, where they belong");
      case Stage::kBlocks: {
        if (line == "  ],") {
          stage_ = Stage::kFamily;
          return std::nullopt;
        }
        std::string_view block = line;
        if (!StartsWith(block, "    \"")) return std::string("holds no block of the list");
        block.remove_prefix(5);
        if (!block.empty() && block.back() == ',') block.remove_suffix(1);
        if (block.empty() || block.back() != '"') return std::string("holds no block of the list");
        block.remove_suffix(1);
        if (!IsBlockText(block, ipv6_)) return std::string("holds no block of the family");
        return std::nullopt;
      }
      case Stage::kClose:
        if (line != "}") return std::string("holds more after the end of the document");
        stage_ = Stage::kDone;
        return std::nullopt;
      case Stage::kDone:
        break;
    }
    return std::string("holds more after the end of the document");
  }

 private:
  enum class Stage { kOpen, kProvenance, kList, kFamily, kBlocks, kClose, kDone };
  std::string name_;
  Stage stage_ = Stage::kOpen;
  bool ipv6_ = false;
};

}  // namespace

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // JSON is UTF-8: a byte of anything else (a file name in Latin-1)
      // would make readers refuse the whole document.
      const std::size_t length = Utf8Length(text.substr(at));
      if (length == 0) {
        quoted += "\\ufffd";
        ++at;
      } else {
        quoted += text.substr(at, length);
        at += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
    ++at;
  }
  return quoted + '"';
}

bool WriteJsonDocument(const DocumentRequest& request, std::vector<std::string>& pieces,
                       std::string*) {
  std::string out = "{\n";
  if (request.provenance != nullptr) out += ProvenanceLine(*request.provenance);
  out += "  \"list\": " + JsonString(request.name) + ",\n";
  DocumentTally tally;
  if (HasIpv4(request.family)) AppendFamily(out, "ipv4", request.ranges.ipv4, tally);
  if (HasIpv6(request.family)) AppendFamily(out, "ipv6", request.ranges.ipv6, tally);
  out += "  \"sums\": {";
  if (HasIpv4(request.family)) {
    out += "\"ipv4\": ";
    AppendDecimal(out, tally.counts.ipv4);
  }
  if (HasIpv6(request.family)) {
    out += HasIpv4(request.family) ? ", \"ipv6\": \"" : "\"ipv6\": \"";
    tally.counts.ipv6.AppendDecimal(out);
    out += '"';
  }
  out += "}\n}\n";
  tally.TellTo(request);
  pieces.clear();
  pieces.push_back(std::move(out));
  return true;
}

std::unique_ptr<LineChecker> JsonChecker(std::string_view name, const std::string&) {
  return std::make_unique<JsonLines>(name);
}

ListedSums JsonSums(std::string_view, std::string_view tail) {
  ListedSums sums;
  const std::size_t at = tail.rfind("\n  \"sums\": {");
  if (at == std::string_view::npos) return sums;
  std::string_view line = tail.substr(at + 1);
  line = line.substr(0, line.find('\n'));
  if (const std::size_t ipv4 = line.find("\"ipv4\": "); ipv4 != std::string_view::npos)
    sums.ipv4 = CountAt(line.substr(ipv4 + 8));
  if (const std::size_t ipv6 = line.find("\"ipv6\": "); ipv6 != std::string_view::npos)
    sums.ipv6 = CountAt(line.substr(ipv6 + 8));
  return sums;
}

std::size_t JsonProvenanceLength(std::string_view head) {
  if (!StartsWith(head, "{\n  \"provenance\": ")) return 0;
  const std::size_t end = head.find('\n', 2);
  return end == std::string_view::npos ? 0 : end + 1;
}

}  // namespace zelvan
