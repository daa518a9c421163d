#include "passreport.h"

#include "lineform.h"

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

}  // namespace zelvan
