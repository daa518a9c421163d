#include "loglines.h"

namespace zelvan {
namespace {

constexpr const char* kLineEnd = "\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string WithLineAdded(const std::string& log, const std::string& line) {
  std::string text = log;
  if (!text.empty() && !EndsWith(text, kLineEnd)) text += kLineEnd;
  return text + line + kLineEnd;
}

bool LastLineIs(const std::string& log, const std::string& line) {
  const std::string whole = line + kLineEnd;
  if (!EndsWith(log, whole)) return false;
  return log.size() == whole.size() || log[log.size() - whole.size() - 1] == '\n';
}

}  // namespace zelvan
