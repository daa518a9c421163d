#ifndef ZELVAN_PASSREPORT_H
#define ZELVAN_PASSREPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit.h"
#include "writeresult.h"

namespace zelvan {

// The texts of a Write's boxes and reports, which the window and zelvan-deny
// both show.
inline constexpr const char* kDenyCaption = "Put_motROMData 実行中";
inline constexpr const char* kDenyOpenFailed = "ファイルオープンに失敗しました";
inline constexpr const char* kDenyWriteFailed = "ファイル書き込みに失敗しました";
inline constexpr const char* kDenyNotReplaced = "リストを置き換えませんでした";

// The box text for a code that IsUsableCountryCode refuses.
std::string RefusedCodeText(const std::string& countryCode);

// The report, with CR LF line ends and an empty line at its end.
std::string PassReport(const PassFacts& facts);

// The notice of a deny file whose unfinished last line, left by a run that
// was killed, was cut off before the new lines were appended.
std::string CutBackNotice(const std::string& path, std::int64_t bytes);

// The notice of a list of a line-by-line form so long that the server slows
// down: it checks the lines one after the other on every request.
// `faster` names the form to take instead, or, when null, the firewall's sets.
std::string LongListNotice(const std::string& path, std::size_t lines, const char* faster);

// The notice of new files that killed runs had left in a folder and that
// were removed.
std::string LeftoversNotice(const std::string& folder, int count);

// The notice of a slot that a Write passes over because no file is chosen
// for it: its deny file would land in whatever folder the program runs in.
std::string SkippedSlotNotice(const std::string& fileName);

// The notice of a source that was read whole but holds no record at all.
std::string NoRecordsNotice(const std::string& path);

// The text of a notice of a Write.
std::string NoticeText(const Notice& notice);

// Shows what a Write did, in its order, as the window shows it: the output
// path in its field, the reports and notices in the log pane, a box for each
// failure.
void ShowResult(const WriteResult& result, Toolkit& toolkit);

}  // namespace zelvan

#endif  // ZELVAN_PASSREPORT_H
