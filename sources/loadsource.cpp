#include "loadsource.h"

#include <cstring>

#include "cmyfile.h"

namespace zelvan {
namespace {

std::size_t CountLineFeeds(const char* data, const char* end) {
  std::size_t n = 0;
  while ((data = static_cast<const char*>(std::memchr(data, '\n', end - data))) != nullptr) {
    ++n;
    ++data;
  }
  return n;
}

}  // namespace

std::size_t SplitLines(char* data, std::size_t count, std::vector<const char*>& lines) {
  lines.clear();
  if (count == 0) return 0;
  char* const end = data + count;
  // A CR ends a line's text wherever it stands, not only before a LF.
  for (char* cr = data; (cr = static_cast<char*>(std::memchr(cr, '\r', end - cr))) != nullptr;)
    *cr++ = '\0';
  lines.reserve(CountLineFeeds(data, end) + 1);
  for (char* start = data;;) {
    lines.push_back(start);
    char* lf = static_cast<char*>(std::memchr(start, '\n', end - start));
    if (lf == nullptr) break;
    *lf = '\0';
    start = lf + 1;
    if (start == end) break;
  }
  return lines.size();
}

std::int32_t LoadSource(SourceSlot& slot, Toolkit& toolkit) {
  CMyFile file(slot.path, toolkit);
  slot.nBuff = 0;
  slot.length = file.ReadWholeFile(slot.path.c_str(), slot.buffer);
  // The size limit of ReadWholeFile keeps the count within 32 bits.
  slot.nBuff =
      static_cast<std::int32_t>(SplitLines(slot.buffer.get(), slot.length, slot.LineTable));
  return slot.nBuff;
}

}  // namespace zelvan
