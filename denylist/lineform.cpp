#include "lineform.h"

#include <array>
#include <cstring>

namespace zelvan {
namespace {

struct FormText {
  std::string_view before;
  std::string_view after;
};

// Indexed by LineForm: the line that denies a block, and the one that allows it.
// The set forms write no line of their own; as cidr, should one be asked for.
constexpr std::array<std::array<FormText, 2>, 7> kForms = {{
    {{{"    Deny from ", "\n"}, {"    Allow from ", "\n"}}},
    {{{"    Require not ip ", "\n"}, {"    Require ip ", "\n"}}},
    {{{"deny ", ";\n"}, {"allow ", ";\n"}}},
    {{{"", "\n"}, {"", "\n"}}},
    {{{"", " 1;\n"}, {"", " 1;\n"}}},
    {{{"", "\n"}, {"", "\n"}}},
    {{{"", "\n"}, {"", "\n"}}},
}};

}  // namespace

void AppendBlockLine(std::string& out, LineForm form, bool allow, std::string_view block) {
  const FormText& text = kForms[static_cast<std::size_t>(form)][allow ? 1 : 0];
  // The line is put together first and appended in one go: --all appends
  // hundreds of thousands, and each append checks and grows the text.
  char line[96];
  const std::size_t length = text.before.size() + block.size() + text.after.size();
  if (length > sizeof line) {
    out.append(text.before);
    out.append(block);
    out.append(text.after);
    return;
  }
  std::memcpy(line, text.before.data(), text.before.size());
  std::memcpy(line + text.before.size(), block.data(), block.size());
  std::memcpy(line + text.before.size() + block.size(), text.after.data(), text.after.size());
  out.append(line, length);
}

void AppendDecimal(std::string& out, std::int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  const bool negative = value < 0;
  // Works on the magnitude as unsigned, so the most negative value is safe too.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace zelvan
