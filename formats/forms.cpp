#include "forms.h"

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

  Form apache = Row(LineForm::kApache, "apache", ".deny", FormKind::kLines);
  apache.help = "'    Deny from X' (default; Apache 2.2, or 2.4\n  with mod_access_compat)";
  apache.windowText = "    Deny from X（Apache 2.2、既定）";
  apache.deny = {"    Deny from ", ""};
  apache.allow = {"    Allow from ", ""};
  apache.readLineByLine = true;
  forms.push_back(apache);

  Form apache24 = Row(LineForm::kApache24, "apache24", ".deny", FormKind::kLines);
  apache24.help = "'    Require not ip X' (Apache 2.4, inside\n  <RequireAll>)";
  apache24.windowText = "    Require not ip X（Apache 2.4）";
  apache24.deny = {"    Require not ip ", ""};
  apache24.allow = {"    Require ip ", ""};
  apache24.readLineByLine = true;
  forms.push_back(apache24);

  Form nginx = Row(LineForm::kNginx, "nginx", ".deny", FormKind::kLines);
  nginx.help = "'deny X;'";
  nginx.windowText = "deny X;（nginx）";
  nginx.deny = {"deny ", ";"};
  nginx.allow = {"allow ", ";"};
  nginx.readLineByLine = true;
  nginx.fasterForm = "nginx-geo";
  forms.push_back(nginx);

  Form geo = Row(LineForm::kNginxGeo, "nginx-geo", ".geo", FormKind::kLines);
  geo.help = "'X 1;' for an nginx geo block, in _CODE.geo";
  geo.windowText = "X 1;（nginx の geo ブロック、_CODE.geo）";
  geo.deny = geo.allow = {"", " 1;"};
  forms.push_back(geo);

  Form cidr = Row(LineForm::kCidr, "cidr", ".deny", FormKind::kLines);
  cidr.help = "'X' alone (firewalls, set loaders, HAProxy)";
  cidr.windowText = "X のみ（ファイアウォール、HAProxy）";
  forms.push_back(cidr);

  Form nft = Row(LineForm::kNft, "nft", ".nft", FormKind::kSets);
  nft.help = "sets CODE_v4, CODE_v6 for 'nft -f', in _CODE.nft";
  nft.windowText = "nft -f で読む集合（_CODE.nft）";
  nft.setNameProblem = NftSetNameProblem;
  nft.writeSets = WriteNftSets;
  nft.checker = NftChecker;
  forms.push_back(nft);

  Form ipset = Row(LineForm::kIpset, "ipset", ".ipset", FormKind::kSets);
  ipset.help = "sets CODE_v4, CODE_v6 for 'ipset restore', in\n  _CODE.ipset";
  ipset.windowText = "ipset restore で読む集合（_CODE.ipset）";
  ipset.setNameProblem = IpsetSetNameProblem;
  ipset.writeSets = WriteIpsetSets;
  ipset.checker = IpsetChecker;
  forms.push_back(ipset);

  Form json = Row(LineForm::kJson, "json", ".json", FormKind::kDocument);
  json.help =
      "one JSON document in _CODE.json: each family's blocks\n  merged over the registries, the "
      "sums, and the provenance\n  of a replaced list";
  json.windowText = "JSON の文書（_CODE.json、全レジストリを統合）";
  json.commentStart = json.commentEnd = nullptr;
  json.writeDocument = WriteJsonDocument;
  json.checker = JsonChecker;
  json.sumsOf = JsonSums;
  json.provenanceLength = JsonProvenanceLength;
  forms.push_back(json);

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
                            std::string_view suffix) {
  std::string lines = std::string(prefix) + " Written by " + provenance.program + " at " +
                      provenance.time + " from:" + std::string(suffix) + "\n";
  for (const ProvenanceFile& file : provenance.files) {
    lines += std::string(prefix) + "   " + file.name + ": ";
    if (file.header) {
      lines += file.registry + ", serial " + file.serial + ", records to " + file.endDate + ", " +
               file.records + " records";
    } else {
      lines += "no header line";
    }
    lines += std::string(suffix) + "\n";
  }
  return lines;
}

std::string FamilyListName(const std::string& name, bool ipv6) {
  return name + (ipv6 ? "_v6" : "_v4");
}

ListedSums SumsOfList(const Form& form, std::string_view head, std::string_view tail) {
  if (form.sumsOf != nullptr) return form.sumsOf(head, tail);
  if (form.commentStart == nullptr) return {};
  return LastSums(head, tail, form.commentStart, form.commentEnd);
}

std::size_t ProvenanceLengthOf(const Form& form, std::string_view head) {
  if (form.provenanceLength != nullptr) return form.provenanceLength(head);
  if (form.commentStart == nullptr) return 0;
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
