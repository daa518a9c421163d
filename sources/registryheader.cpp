#include "registryheader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zelvan {
namespace {

// Longer fields are cut: no header field of a registry comes near it.
constexpr std::size_t kFieldLimit = 32;
constexpr std::size_t kHeaderReach = 64 * 1024;

std::string Word(std::string_view field) {
  std::string word;
  for (const char c : field) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '.' || c == '+' || c == '-';
    if (kept && word.size() < kFieldLimit) word.push_back(c);
  }
  return word;
}

}  // namespace

std::optional<RegistryHeader> ParseRegistryHeader(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;

    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t bar = line.find('|', at);
      fields.push_back(line.substr(at, bar == std::string_view::npos ? bar : bar - at));
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
    const std::string_view version = fields[0];
    const bool header = fields.size() >= 7 && !version.empty() && version[0] == '2' &&
                        (version.size() == 1 || version[1] == '.');
    if (!header) return std::nullopt;
    return RegistryHeader{Word(fields[1]), Word(fields[2]), Word(fields[3]), Word(fields[5])};
  }
  return std::nullopt;
}

std::optional<RegistryHeader> ReadRegistryHeader(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from hanging the open; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.resize(kHeaderReach);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return ParseRegistryHeader(text);
}

}  // namespace zelvan
