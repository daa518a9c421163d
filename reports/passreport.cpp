#include "passreport.h"

#include <type_traits>

#include "forms.h"
#include "lineform.h"
#include "resource.h"
#include "shellquote.h"

namespace zelvan {

std::string RefusedCodeText(const std::string& countryCode) {
  std::string shown;
  for (const char c : countryCode)
    shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return "国コード「" + shown + "」には使えない文字（/ または NUL）があるため、書き込みません。";
}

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

std::string NoticeText(const Notice& notice) {
  switch (notice.kind) {
    case NoticeKind::kCutBack:
      return CutBackNotice(notice.path, notice.count);
    case NoticeKind::kLongList:
      return LongListNotice(notice.path, static_cast<std::size_t>(notice.count), notice.faster);
    case NoticeKind::kLeftovers:
      return LeftoversNotice(notice.path, static_cast<int>(notice.count));
    case NoticeKind::kSkippedSlot:
      return SkippedSlotNotice(notice.path);
  }
  return {};
}

void ShowResult(const WriteResult& result, Toolkit& toolkit) {
  const auto log = [&](const std::string& text) {
    toolkit.SetDlgItemText(kItemLog, toolkit.GetDlgItemText(kItemLog) + text);
  };
  for (const Event& event : result.events) {
    std::visit(
        [&](const auto& what) {
          using What = std::decay_t<decltype(what)>;
          if constexpr (std::is_same_v<What, OutPath>) {
            toolkit.SetDlgItemText(kItemOutPath, what.path);
          } else if constexpr (std::is_same_v<What, PassFacts>) {
            log(PassReport(what));
          } else if constexpr (std::is_same_v<What, CodeLine>) {
            std::string line = what.code + "\t" + ShellQuote(what.path) + "\t";
            AppendDecimal(line, what.ipv4Sum);
            if (what.ipv6) {
              line += "\t";
              what.ipv6Sum.AppendDecimal(line);
            }
            log(line + "\r\n");
          } else if constexpr (std::is_same_v<What, Notice>) {
            toolkit.Notice(NoticeText(what));
          } else {
            switch (what.kind) {
              case FailureKind::kOpen:
                toolkit.FailureBox(kDenyOpenFailed, kDenyCaption, BoxOwner::kDialog, what.detail);
                break;
              case FailureKind::kWrite:
                toolkit.FailureBox(kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog, what.detail);
                break;
              case FailureKind::kRefusedCode:
                toolkit.MessageBox(RefusedCodeText(what.code), kDenyCaption, BoxOwner::kDialog);
                break;
              case FailureKind::kRead:
                toolkit.ReadFailed(what.read);
                break;
              case FailureKind::kRefused:
                toolkit.FailureBox(kDenyNotReplaced, kDenyCaption, BoxOwner::kDialog, what.detail);
                break;
            }
          }
        },
        event);
  }
}

}  // namespace zelvan
