#include "consoletoolkit.h"

#include <algorithm>
#include <string_view>

#include "resource.h"
#include "shellquote.h"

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

void ConsoleToolkit::Notice(const std::string& text) {
  err_ << "zelvan-deny: " << text << '\n' << std::flush;
}

void ConsoleToolkit::PrintFailure(const std::string& text, const std::string& caption,
                                  const std::string& detail) {
  // The box's lines, apart by CR LF, become one line apart by spaces. What
  // else a line holds of control characters came with a name (a path), and
  // the line is quoted so that it cannot split the message.
  std::string line = caption + ": ";
  std::size_t start = 0;
  bool afterBreak = false;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part(text.data() + start, end - start);
    if (!part.empty()) {
      if (afterBreak) line.push_back(' ');
      const bool hasControl = std::any_of(part.begin(), part.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      });
      line += hasControl ? ShellQuote(part) : std::string(part);
      afterBreak = false;
    }
    if (end == text.size()) break;
    afterBreak = true;
    start = end + 2;
  }
  if (afterBreak) line.push_back(' ');
  if (!detail.empty()) line += ": " + detail;
  if (!printed_.insert(line).second) return;
  err_ << line << '\n' << std::flush;
}

}  // namespace zelvan
