#include "forms.h"

#include "capircaform.h"
#include "firewalldform.h"
#include "jsonform.h"
#include "listcheck.h"
#include "listsums.h"
#include "setform.h"

namespace zelvan {

namespace {

// A row with the key, the name, the extension and the kind; the rest as a
// line-by-line form without an allow text of its own.
Form Row(LineForm id, const char* name, const char* extension, FormKind kind) {
  Form form{};
  form.id = id;
  form.name = name;
  form.extension = extension;
  form.kind = kind;
  return form;
}

std::vector<Form> MakeForms() {
  std::vector<Form> forms;
  // What the manual says of --merge for each form whose list is merged over
  // the registries anyway, and of the sets of both set forms.
  const std::string merged = "merged across the registries whatever --merge says";
  const std::string setsParagraph =
      "Each set holds the fewest blocks that cover all of the code's records of its family over "
      "the five registries, " +
      merged +
      "; the sum lines still give each registry's part. A code must be letters, digits and `_', "
      "at most 24 characters, to name a set. ";

  Form apache = Row(LineForm::kApache, "apache", ".deny", FormKind::kLines);
  apache.help = "'    Deny from X' (default; Apache 2.2, or 2.4\n  with mod_access_compat)";
  apache.windowText = "    Deny from X（Apache 2.2、既定）";
  apache.manual =
      "`    Deny from X' (the default): Apache 2.2, or Apache 2.4 with mod_access_compat.";
  apache.deny = {"    Deny from ", ""};
  apache.allow = {"    Allow from ", ""};
  apache.readLineByLine = true;
  forms.push_back(apache);

  Form apache24 = Row(LineForm::kApache24, "apache24", ".deny", FormKind::kLines);
  apache24.help = "'    Require not ip X' (Apache 2.4, inside\n  <RequireAll>)";
  apache24.windowText = "    Require not ip X（Apache 2.4）";
  apache24.manual =
      "`    Require not ip X': Apache 2.4, included inside <RequireAll> beside Require all "
      "granted.";
  apache24.deny = {"    Require not ip ", ""};
  apache24.allow = {"    Require ip ", ""};
  apache24.readLineByLine = true;
  forms.push_back(apache24);

  Form nginx = Row(LineForm::kNginx, "nginx", ".deny", FormKind::kLines);
  nginx.help = "'deny X;'";
  nginx.windowText = "deny X;（nginx）";
  nginx.manual = "`deny X;': nginx, included in an http, server or location block.";
  nginx.deny = {"deny ", ";"};
  nginx.allow = {"allow ", ";"};
  nginx.readLineByLine = true;

  Form geo = Row(LineForm::kNginxGeo, "nginx-geo", ".geo", FormKind::kLines);
  geo.help = "'X 1;' for an nginx geo block, in _CODE.geo";
  geo.windowText = "X 1;（nginx の geo ブロック、_CODE.geo）";
  geo.manual =
      "`X 1;': the entries of an nginx geo block, in _CODE.geo instead of _CODE.deny; nginx "
      "looks an address up in it at once, where it checks deny lines one after the other on "
      "every request.";
  geo.deny = geo.allow = {"", " 1;"};
  nginx.fasterForm = geo.name;
  forms.push_back(nginx);
  forms.push_back(geo);

  Form cidr = Row(LineForm::kCidr, "cidr", ".deny", FormKind::kLines);
  cidr.help = "'X' alone (firewalls, set loaders, HAProxy)";
  cidr.windowText = "X のみ（ファイアウォール、HAProxy）";
  cidr.manual =
      "`X' alone: firewalls and set loaders that read one network a line and skip lines that "
      "start with `#', and HAProxy's acl ... src -f files.";
  forms.push_back(cidr);

  Form nft = Row(LineForm::kNft, "nft", ".nft", FormKind::kSets);
  nft.help = "sets CODE_v4, CODE_v6 for 'nft -f', in _CODE.nft";
  nft.windowText = "nft -f で読む集合（_CODE.nft）";
  nft.manual =
      "A file for nft -f, in _CODE.nft: it declares, when missing, the table inet zelvan and an "
      "interval set per family written (CODE_v4, CODE_v6), flushes each and adds its elements, all "
      "in the one transaction of the load, so that a packet never meets an empty or half set. The "
      "operator's own rule uses the set, for example ip saddr @CN_v4 drop; the file never touches "
      "rules.\n\n" +
      setsParagraph +
      "nft takes no set name that starts with a digit and cannot quote one, so a code (or --name) "
      "that starts with a digit is a usage error; with --all, such a code's list fails and the "
      "others are written.";
  nft.nameProblem = NftSetNameProblem;
  nft.writeSets = WriteNftSets;
  nft.checker = NftChecker;
  forms.push_back(nft);

  Form ipset = Row(LineForm::kIpset, "ipset", ".ipset", FormKind::kSets);
  ipset.help = "sets CODE_v4, CODE_v6 for 'ipset restore', in\n  _CODE.ipset";
  ipset.windowText = "ipset restore で読む集合（_CODE.ipset）";
  ipset.manual =
      "A file for ipset restore, in _CODE.ipset: it creates the live set (hash:net) when missing, "
      "fills a new one, swaps it with the live one and destroys the new one, so the live set is "
      "replaced whole.\n\n" +
      setsParagraph +
      "A set holds at most 1048576 blocks (maxelem, the same for every set so that each later load "
      "can replace it): a list whose set would hold more gets no sets (with --replace its old file "
      "stays), and the run exits with 1.";
  ipset.nameProblem = IpsetSetNameProblem;
  ipset.writeSets = WriteIpsetSets;
  ipset.checker = IpsetChecker;
  forms.push_back(ipset);

  Form json = Row(LineForm::kJson, "json", ".json", FormKind::kDocument);
  json.help =
      "one JSON document in _CODE.json: each\n  family's blocks merged over the registries,\n  the "
      "sums, and the provenance of a replaced list";
  json.windowText = "JSON の文書（_CODE.json、全レジストリを統合）";
  json.manual =
      "One JSON document in _CODE.json, always replaced whole, never appended to: an object with "
      "\"list\", the code (or --name); \"ipv4\" and \"ipv6\", each family written as an array of "
      "its blocks, the fewest that cover all of the code's records over the five registries, " +
      merged +
      ", in ascending order; and \"sums\", the addresses listed per family (the IPv6 sum as a "
      "string of digits, since no JSON number holds it whole). With --replace, \"provenance\" "
      "comes first: the program, the time and each registry file's header.";
  json.commentStart = json.commentEnd = nullptr;
  json.writeDocument = WriteJsonDocument;
  json.checker = JsonChecker;
  json.sumsOf = JsonSums;
  json.provenanceLength = JsonProvenanceLength;
  forms.push_back(json);

  Form capirca = Row(LineForm::kCapirca, "capirca", ".net", FormKind::kDocument);
  capirca.help =
      "network definitions for Capirca in _CODE.net:\n  the token CODE holding the blocks merged "
      "over\n  the registries (source-address:: CODE)";
  capirca.windowText = "Capirca のネットワーク定義（_CODE.net、トークン CODE）";
  capirca.manual =
      "Network definitions for Google's Capirca, whose aclgen makes many firewalls' filters from "
      "one policy: in _CODE.net, for its definitions folder, the token CODE (or the --name) holds "
      "the fewest blocks that cover all of the code's records over the five registries, " +
      merged +
      ", a block a line, each family written in ascending order, IPv4 first. A term of a policy "
      "takes it as, for example, source-address:: CN. The file is always replaced whole, never "
      "appended to; its sums and, with --replace, its provenance are # comments.\n\n"
      "A token must be letters, digits, `_' and `-', starting with a letter or `_', and no word of "
      "the policy language (term, action, ...) nor a DSCP value (af11, be, ...), which a policy "
      "reads as such: any other code (or --name) is a usage error; with --all, such a code's list "
      "fails and the others are written. A list of no block at all fails too, and with --replace "
      "its old file stays: Capirca reads a token without addresses as any address, so that a term "
      "that denied it would deny everything.";
  capirca.nameProblem = CapircaTokenProblem;
  capirca.named = "tokens";
  capirca.writeDocument = WriteCapircaDocument;
  capirca.checker = CapircaChecker;
  forms.push_back(capirca);

  Form firewalld = Row(LineForm::kFirewalld, "firewalld", ".xml", FormKind::kDocument);
  firewalld.help =
      "ipsets for firewalld, a file a family:\n  _CODE_v4.xml and _CODE_v6.xml, the blocks "
      "merged\n  "
      "over the registries";
  firewalld.windowText = "firewalld の ipset（_CODE_v4.xml と _CODE_v6.xml）";
  firewalld.manual =
      "ipsets for firewalld, a file for each family written, _CODE_v4.xml and _CODE_v6.xml (or "
      "after the --name): an ipset of type hash:net and of the family (inet, inet6), whose entries "
      "are the fewest blocks that cover all of the code's records of the family over the five "
      "registries, " +
      merged +
      ", in ascending order. firewall-cmd --permanent --new-ipset-from-file=_CN_v4.xml "
      "--name=CN_v4 (or firewall-offline-cmd) takes one in, and a zone's source uses it, for "
      "example firewall-cmd --permanent --zone=drop --add-source=ipset:CN_v4. A set of more "
      "entries than firewalld's default of 65536 names its maxelem, the next power of two. Each "
      "file is always replaced whole, never appended to; its sums and, with --replace, its "
      "provenance are XML comments before the ipset.";
  firewalld.commentStart = "<!--";
  firewalld.commentEnd = " -->";
  firewalld.commentForbids = "--";
  firewalld.filePerFamily = true;
  firewalld.writeDocument = WriteFirewalldDocument;
  firewalld.checker = FirewalldChecker;
  forms.push_back(firewalld);

  return forms;
}

}  // namespace

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = MakeForms();
  return forms;
}

const Form& FormOf(LineForm form) {
  for (const Form& row : Forms())
    if (row.id == form) return row;
  return Forms().front();
}

const Form* FormNamed(std::string_view name) {
  for (const Form& row : Forms())
    if (name == row.name) return &row;
  return nullptr;
}

std::string ProvenanceLines(const Provenance& provenance, std::string_view prefix,
                            std::string_view suffix, std::string_view forbidden) {
  std::string lines;
  const auto add = [&](std::string text) {
    if (!forbidden.empty())
      for (std::size_t at; (at = text.find(forbidden)) != std::string::npos;)
        text[at + forbidden.size() - 1] = '?';
    lines += std::string(prefix) + text + std::string(suffix) + "\n";
  };
  add(std::string(kWrittenByText) + provenance.program + " at " + provenance.time + " from:");
  for (const ProvenanceFile& file : provenance.files) {
    std::string line = "   " + file.name + ": ";
    if (file.header) {
      line += file.registry + ", serial " + file.serial + ", records to " + file.endDate + ", " +
              file.records + " records";
    } else {
      line += "no header line";
    }
    add(std::move(line));
  }
  return lines;
}

std::string FamilyListName(const std::string& name, bool ipv6) {
  return name + (ipv6 ? "_v6" : "_v4");
}

ListedSums SumsOfList(const Form& form, std::string_view head, std::string_view tail) {
  if (form.sumsOf != nullptr) return form.sumsOf(head, tail);
  return LastSums(head, tail, form.commentStart, form.commentEnd);
}

std::size_t ProvenanceLengthOf(const Form& form, std::string_view head) {
  if (form.provenanceLength != nullptr) return form.provenanceLength(head);
  return ProvenanceLength(head, form.commentStart, form.commentEnd);
}

std::string FormNames() {
  std::string names;
  const std::vector<Form>& forms = Forms();
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (i > 0) names += i + 1 == forms.size() ? " or " : ", ";
    names += forms[i].name;
  }
  return names;
}

}  // namespace zelvan
