#include "firewalldform.h"

#include "documentblocks.h"
#include "listsums.h"
#include "mendedutf8.h"
#include "setform.h"
#include "textparts.h"

namespace zelvan {
namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr std::string_view kIpsetOpen = "<ipset type=\"hash:net\">";
constexpr std::string_view kIpsetClose = "</ipset>";
constexpr std::string_view kEntryOpen = "  <entry>";
constexpr std::string_view kEntryClose = "</entry>";
constexpr std::string_view kMaxelemOpen = "  <option name=\"maxelem\" value=\"";
constexpr std::string_view kOptionClose = "\"/>";

std::string FamilyOption(bool ipv6) {
  return std::string("  <option name=\"family\" value=\"") + (ipv6 ? "inet6" : "inet") + "\"/>";
}

// The entries of the family's blocks, a line each, counted as they come.
template <typename Range>
std::string Entries(const std::vector<std::vector<Range>>& lists, DocumentTally& tally) {
  std::string out;
  ForEachDocumentBlock(lists, tally, [&](std::string_view block) {
    out += kEntryOpen;
    out += block;
    out += kEntryClose;
    out += '\n';
  });
  return out;
}

// The provenance as XML comments: UTF-8, as the declaration says, with no
// "--" (which would end the comment) and no character that XML cannot hold.
std::string ProvenanceComments(const Provenance& provenance, const Form& form) {
  std::string lines = MendedUtf8(
      ProvenanceLines(provenance, form.commentStart, form.commentEnd, form.commentForbids));
  for (const std::string_view noCharacter : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    for (std::size_t at; (at = lines.find(noCharacter)) != std::string::npos;)
      lines.replace(at, noCharacter.size(), "?");
  return lines;
}

// A maxelem as the writer writes it: a decimal number of at most 19 digits.
bool IsMaxelem(std::string_view text) {
  return text.size() <= 19 && IsDecimal(text);
}

// The file's lines in their order (comments never reach it): what each may
// be, and the entries only blocks of the file's family.
class FirewalldLines : public LineChecker {
 public:
  explicit FirewalldLines(bool ipv6) : ipv6_(ipv6), family_(FamilyOption(ipv6)) {}

  std::optional<std::string> Check(std::string_view line) override {
    switch (stage_) {
      case Stage::kDeclaration:
        if (line != kXmlDeclaration) return std::string("holds no XML declaration first");
        stage_ = Stage::kOpen;
        return std::nullopt;
      case Stage::kOpen:
        if (line != kIpsetOpen) return std::string("holds no ipset of type hash:net");
        stage_ = Stage::kFamily;
        return std::nullopt;
      case Stage::kFamily:
        if (line != family_)
          return std::string("holds no option of the family ") + (ipv6_ ? "inet6" : "inet");
        stage_ = Stage::kMaxelem;
        return std::nullopt;
      case Stage::kMaxelem:
        stage_ = Stage::kEntries;
        if (StartsWith(line, kMaxelemOpen) && EndsWith(line, kOptionClose) &&
            IsMaxelem(line.substr(kMaxelemOpen.size(),
                                  line.size() - kMaxelemOpen.size() - kOptionClose.size())))
          return std::nullopt;
        [[fallthrough]];
      case Stage::kEntries:
        if (line == kIpsetClose) {
          stage_ = Stage::kDone;
          return std::nullopt;
        }
        if (StartsWith(line, kEntryOpen) && EndsWith(line, kEntryClose) &&
            IsBlockText(line.substr(kEntryOpen.size(),
                                    line.size() - kEntryOpen.size() - kEntryClose.size()),
                        ipv6_))
          return std::nullopt;
        return std::string("holds no entry of a block of the set's family");
      case Stage::kDone:
        break;
    }
    return std::string("holds more after the end of the ipset");
  }

 private:
  enum class Stage { kDeclaration, kOpen, kFamily, kMaxelem, kEntries, kDone };
  bool ipv6_;
  std::string family_;
  Stage stage_ = Stage::kDeclaration;
};

}  // namespace

bool WriteFirewalldDocument(const DocumentRequest& request, std::vector<std::string>& pieces,
                            std::string*) {
  // A file holds one family, which the writer is asked for alone.
  const bool ipv6 = !HasIpv4(request.family);
  DocumentTally tally;
  std::string entries =
      ipv6 ? Entries(request.ranges.ipv6, tally) : Entries(request.ranges.ipv4, tally);
  std::string head(kXmlDeclaration);
  head += '\n';
  const Form& form = FormOf(LineForm::kFirewalld);
  if (request.provenance != nullptr) head += ProvenanceComments(*request.provenance, form);
  head += SumLines(ipv6 ? Family::kIpv6 : Family::kIpv4, tally.counts, form.commentStart,
                   form.commentEnd);
  head += kIpsetOpen;
  head += '\n';
  head += FamilyOption(ipv6) + "\n";
  const std::size_t blocks = ipv6 ? tally.elements.ipv6 : tally.elements.ipv4;
  if (blocks > kFirewalldMaxElements) {
    // Room to grow a while: a bound that changed every night would have
    // firewalld make the set anew each time.
    std::size_t maxelem = kFirewalldMaxElements;
    while (maxelem < blocks)
      maxelem *= 2;
    head += std::string(kMaxelemOpen) + std::to_string(maxelem) + std::string(kOptionClose) + "\n";
  }
  tally.TellTo(request);
  pieces.clear();
  pieces.push_back(std::move(head));
  pieces.push_back(std::move(entries));
  pieces.push_back(std::string(kIpsetClose) + "\n");
  return true;
}

std::unique_ptr<LineChecker> FirewalldChecker(std::string_view name, const std::string&) {
  for (const bool ipv6 : {false, true})
    if (EndsWith(name, FamilyListName("", ipv6))) return std::make_unique<FirewalldLines>(ipv6);
  return nullptr;
}

}  // namespace zelvan
