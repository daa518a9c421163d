#include "windowoptions.h"


#include "optionnames.h"

namespace zelvan {
namespace {

constexpr const char* kFormat = "format";
constexpr const char* kFamily = "family";
constexpr const char* kMerge = "merge";
constexpr const char* kReplace = "replace";
constexpr const char* kOutDir = "outDir";

std::string UnreadableLine(const char* entry, const std::string& text, const char* used) {
  return std::string("設定 [") + kOptionsSection + "] の " + entry + " の値「" + text +
         "」は読めないため、既定の " + used + " を使います。";
}

}  // namespace

PassOptions LoadWindowOptions(const SettingsStore& settings, std::vector<std::string>& unreadable) {
  PassOptions options;
  // A list the window replaces says that the window wrote it.
  options.program = "Zelvan";
  const auto read = [&](const char* entry, auto parse, const char* defaultText) {
    const std::string text = settings.GetProfileString(kOptionsSection, entry);
    if (text.empty()) return;
    if (!parse(text)) unreadable.push_back(UnreadableLine(entry, text, defaultText));
  };
  read(
      kFormat,
      [&](const std::string& text) {
        const auto form = LineFormNamed(text);
        if (form) options.form = *form;
        return form.has_value();
      },
      NameOf(options.form));
  read(
      kFamily,
      [&](const std::string& text) {
        const auto family = FamilyNamed(text);
        if (family) options.family = *family;
        return family.has_value();
      },
      NameOf(options.family));
  const auto flag = [](bool& value) {
    return [&value](const std::string& text) {
      if (text != "0" && text != "1") return false;
      value = text == "1";
      return true;
    };
  };
  read(kMerge, flag(options.merge), "0");
  read(kReplace, flag(options.replace), "0");
  options.outFolder = settings.GetProfileString(kOptionsSection, kOutDir);
  return options;
}

void StoreWindowOptions(SettingsStore& settings, const PassOptions& options) {
  settings.WriteProfileString(kOptionsSection, kFormat, NameOf(options.form));
  settings.WriteProfileString(kOptionsSection, kFamily, NameOf(options.family));
  settings.WriteProfileString(kOptionsSection, kMerge, options.merge ? "1" : "0");
  settings.WriteProfileString(kOptionsSection, kReplace, options.replace ? "1" : "0");
  settings.WriteProfileString(kOptionsSection, kOutDir, options.outFolder);
}

std::string OptionsInForce(const PassOptions& options) {
  const std::string named = CommandLineOptions(options);
  if (named.empty()) return {};
  return "オプション: " + named;
}

std::string OptionsChosen(const PassOptions& options) {
  const std::string inForce = OptionsInForce(options);
  return inForce.empty() ? "オプション: 既定（--format apache --family ipv4、各ファイルの隣に追記）"
                         : inForce;
}

}  // namespace zelvan
