#include "forms.h"

#include "listcheck.h"
#include "setform.h"

namespace zelvan {

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {LineForm::kApache,
       "apache",
       "'    Deny from X' (default; Apache 2.2, or 2.4\n  with mod_access_compat)",
       "    Deny from X（Apache 2.2、既定）",
       ".deny",
       FormKind::kLines,
       {"    Deny from ", ""},
       {"    Allow from ", ""},
       true,
       nullptr,
       nullptr,
       nullptr,
       nullptr},
      {LineForm::kApache24,
       "apache24",
       "'    Require not ip X' (Apache 2.4, inside\n  <RequireAll>)",
       "    Require not ip X（Apache 2.4）",
       ".deny",
       FormKind::kLines,
       {"    Require not ip ", ""},
       {"    Require ip ", ""},
       true,
       nullptr,
       nullptr,
       nullptr,
       nullptr},
      {LineForm::kNginx,
       "nginx",
       "'deny X;'",
       "deny X;（nginx）",
       ".deny",
       FormKind::kLines,
       {"deny ", ";"},
       {"allow ", ";"},
       true,
       "nginx-geo",
       nullptr,
       nullptr,
       nullptr},
      {LineForm::kNginxGeo,
       "nginx-geo",
       "'X 1;' for an nginx geo block, in _CODE.geo",
       "X 1;（nginx の geo ブロック、_CODE.geo）",
       ".geo",
       FormKind::kLines,
       {"", " 1;"},
       {"", " 1;"},
       false,
       nullptr,
       nullptr,
       nullptr,
       nullptr},
      {LineForm::kCidr,
       "cidr",
       "'X' alone (firewalls, set loaders, HAProxy)",
       "X のみ（ファイアウォール、HAProxy）",
       ".deny",
       FormKind::kLines,
       {"", ""},
       {"", ""},
       false,
       nullptr,
       nullptr,
       nullptr,
       nullptr},
      {LineForm::kNft,
       "nft",
       "sets CODE_v4, CODE_v6 for 'nft -f', in _CODE.nft",
       "nft -f で読む集合（_CODE.nft）",
       ".nft",
       FormKind::kSets,
       {"", ""},
       {"", ""},
       false,
       nullptr,
       NftSetNameProblem,
       WriteNftSets,
       NftChecker},
      {LineForm::kIpset,
       "ipset",
       "sets CODE_v4, CODE_v6 for 'ipset restore', in\n  _CODE.ipset",
       "ipset restore で読む集合（_CODE.ipset）",
       ".ipset",
       FormKind::kSets,
       {"", ""},
       {"", ""},
       false,
       nullptr,
       IpsetSetNameProblem,
       WriteIpsetSets,
       IpsetChecker},
  };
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
