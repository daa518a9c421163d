#include "windowoptions.h"

#include <memory>

#include "optionnames.h"
#include "shellquote.h"

namespace zelvan {
namespace {

constexpr const char* kFormat = "format";
constexpr const char* kFamily = "family";
constexpr const char* kMerge = "merge";
constexpr const char* kReplace = "replace";
constexpr const char* kOutDir = "outDir";
constexpr const char* kExcept = "except";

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
  options.exceptFile = settings.GetProfileString(kOptionsSection, kExcept);
  return options;
}

void StoreWindowOptions(SettingsStore& settings, const PassOptions& options) {
  settings.WriteProfileString(kOptionsSection, kFormat, NameOf(options.form));
  settings.WriteProfileString(kOptionsSection, kFamily, NameOf(options.family));
  settings.WriteProfileString(kOptionsSection, kMerge, options.merge ? "1" : "0");
  settings.WriteProfileString(kOptionsSection, kReplace, options.replace ? "1" : "0");
  settings.WriteProfileString(kOptionsSection, kOutDir, options.outFolder);
  settings.WriteProfileString(kOptionsSection, kExcept, options.exceptFile);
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

bool ReadExceptFile(PassOptions& options, AddressFileError* error) {
  options.except.reset();
  if (options.exceptFile.empty()) return true;
  auto except = std::make_shared<AddressSet>();
  if (!except->AddFile(options.exceptFile, error)) return false;
  options.except = std::move(except);
  return true;
}

std::string ExceptFileProblem(const AddressFileError& error) {
  const std::string file = "除外するアドレスのファイル " + ShellQuote(error.path);
  const auto atLine = [&](const char* why) {
    return file + " の " + std::to_string(error.line) + " 行目「" + error.text + "」は、" + why +
           "。";
  };
  switch (error.fault) {
    case AddressFault::kNoAddress:
      return atLine("IPv4 や IPv6 のアドレスでもブロックでもありません");
    case AddressFault::kNoPrefixLength:
      return atLine("/ の後に 0 から 128 のプレフィックス長がありません");
    case AddressFault::kPrefixTooLong:
      return atLine("プレフィックス長が IPv4 の 32 を超えています");
    case AddressFault::kHostBits:
      return atLine("プレフィックス長より後ろのビットが立っているため、ブロックではありません");
    case AddressFault::kUnreadable:
      break;
  }
  return file + " を読めません" + (error.reason.empty() ? "" : "（" + error.reason + "）") + "。";
}

std::string ExceptFileFailedText(const AddressFileError& error) {
  return ExceptFileProblem(error) + "\r\nどのリストも書き込みませんでした。";
}

}  // namespace zelvan
