#include "consoletoolkit.h"

#include "resource.h"

namespace zelvan {

void ConsoleToolkit::SetDlgItemText(int item, const std::string& text) {
  if (item != kItemLog) {
    items_[item] = text;
    return;
  }
  // The log pane is a stream here: it reads back empty, so whatever the engine
  // sets is new and is printed once.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out_.put(text[i]);
  }
}

std::string ConsoleToolkit::GetDlgItemText(int item) {
  if (item == kItemLog) return {};
  const auto found = items_.find(item);
  return found == items_.end() ? std::string() : found->second;
}

void ConsoleToolkit::MessageBox(const std::string& text, const std::string& caption, BoxOwner) {
  PrintFailure(text, caption, {});
}

void ConsoleToolkit::FailureBox(const std::string& text, const std::string& caption, BoxOwner,
                                const std::string& detail) {
  PrintFailure(text, caption, detail);
}

void ConsoleToolkit::PrintFailure(const std::string& text, const std::string& caption,
                                  const std::string& detail) {
  ++failures_;
  std::string line = caption + ": ";
  bool inBreak = false;
  for (const char c : text) {
    const bool isBreak = c == '\r' || c == '\n';
    if (isBreak && !inBreak) line.push_back(' ');
    if (!isBreak) line.push_back(c);
    inBreak = isBreak;
  }
  if (!detail.empty()) line += ": " + detail;
  err_ << line << '\n' << std::flush;
}

}  // namespace zelvan
