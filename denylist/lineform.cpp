#include "lineform.h"

#include <array>

namespace zelvan {
namespace {

struct FormText {
  std::string_view before;
  std::string_view after;
};

// Indexed by LineForm.
constexpr std::array<FormText, 4> kForms = {{
    {"    Deny from ", "\n"},
    {"    Require not ip ", "\n"},
    {"deny ", ";\n"},
    {"", "\n"},
}};

}  // namespace

void AppendBlockLine(std::string& out, LineForm form, std::string_view block) {
  const FormText& text = kForms[static_cast<std::size_t>(form)];
  out.append(text.before);
  out.append(block);
  out.append(text.after);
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
