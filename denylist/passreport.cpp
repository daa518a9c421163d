#include "passreport.h"

#include "lineform.h"
#include "shellquote.h"

namespace zelvan {

std::string PassReport(const PassFacts& facts) {
  std::string report = facts.code;
  report += " 地域の Deny from を、\r\n";
  report += facts.path;
  report += "\r\nに保存されました。これで、";
  AppendDecimal(report, facts.nSum);
  report += " 個のマシンを拒否できる。\r\n";
  if (facts.ipv6) {
    report += "IPv6 では、";
    report += facts.ipv6Sum;
    report += " 個のアドレスを拒否できる。\r\n";
  }
  if (facts.skippedIpv4 > 0) {
    report += "不正な ipv4 レコード ";
    AppendDecimal(report, facts.skippedIpv4);
    report += " 件を飛ばしました。\r\n";
  }
  if (facts.skippedIpv6 > 0) {
    report += "不正な ipv6 レコード ";
    AppendDecimal(report, facts.skippedIpv6);
    report += " 件を飛ばしました。\r\n";
  }
  report += "\r\n";
  return report;
}

std::string CutBackNotice(const std::string& path, std::int64_t bytes) {
  std::string notice = ShellQuote(path) + " の末尾の書きかけの行（";
  AppendDecimal(notice, bytes);
  return notice + " バイト）を切り取ってから追記しました。";
}

std::string LeftoversNotice(const std::string& folder, int count) {
  std::string notice =
      ShellQuote(folder.empty() ? "." : folder) + " に残っていた書きかけの一時ファイル ";
  AppendDecimal(notice, count);
  return notice + " 個を削除しました。";
}

std::string LongListNotice(const std::string& path, std::size_t lines, const char* faster) {
  std::string notice = ShellQuote(path) + " の規則は ";
  AppendDecimal(notice, static_cast<std::int64_t>(lines));
  notice += " 行あり、サーバーは要求のたびに一行ずつ調べます。";
  if (faster != nullptr)
    return notice + "一度に引ける --format " + faster + " を使うと速くなります。";
  std::string sets;
  for (const Form& form : Forms()) {
    if (form.kind != FormKind::kSets) continue;
    if (!sets.empty()) sets += " か ";
    sets += form.name;
  }
  return notice + "ファイアウォールの集合（--format " + sets + "）で落とすと速くなります。";
}

std::string SkippedSlotNotice(const std::string& fileName) {
  return fileName + " のファイルが選ばれていないため、飛ばしました（\" < < \" で選べます）。";
}

std::string NoRecordsNotice(const std::string& path) {
  return ShellQuote(path) +
         " には委任レコード（ipv4、ipv6、asn "
         "の行）がひとつもありません。ファイルを確かめてください。";
}

}  // namespace zelvan
