#include "lineform.h"

#include <array>
#include <cstring>
#include <string_view>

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

// A form's texts in room of fixed sizes, so that a line of a block is put
// together by copies of those sizes, which the compiler writes out, and
// appended in one go, instead of a library call for each text: --all writes a
// few hundred thousand lines.
struct FormBytes {
  char before[24] = {};
  char after[8] = {};
  std::size_t beforeSize = 0;
  std::size_t afterSize = 0;
};

constexpr FormBytes BytesOf(const FormText& text) {
  FormBytes bytes;
  for (std::size_t i = 0; i < text.before.size(); ++i)
    bytes.before[i] = text.before[i];
  for (std::size_t i = 0; i < text.after.size(); ++i)
    bytes.after[i] = text.after[i];
  bytes.beforeSize = text.before.size();
  bytes.afterSize = text.after.size();
  return bytes;
}

constexpr std::array<std::array<FormBytes, 2>, kForms.size()> FormBytesTable() {
  std::array<std::array<FormBytes, 2>, kForms.size()> table{};
  for (std::size_t form = 0; form < kForms.size(); ++form)
    for (std::size_t allow = 0; allow < 2; ++allow)
      table[form][allow] = BytesOf(kForms[form][allow]);
  return table;
}

constexpr auto kFormBytes = FormBytesTable();

// Puts the line of the block that FormatAddress writes together in `line`
// and appends it.
template <std::size_t kMaxAddressText, typename FormatAddress>
void AppendAddressLine(std::string& out, LineForm form, bool allow, int prefix,
                       FormatAddress formatAddress) {
  const FormBytes& text = kFormBytes[static_cast<std::size_t>(form)][allow ? 1 : 0];
  char line[sizeof text.before + kMaxAddressText + kMaxPrefixText + sizeof text.after];
  std::memcpy(line, text.before, sizeof text.before);
  char* block = line + text.beforeSize;
  const std::size_t length = AppendPrefix(block, formatAddress(block), prefix);
  std::memcpy(block + length, text.after, sizeof text.after);
  out.append(line, text.beforeSize + length + text.afterSize);
}

}  // namespace

void AppendIpv4BlockLine(std::string& out, LineForm form, bool allow, std::uint32_t address,
                         int prefix) {
  AppendAddressLine<kMaxIpv4Text>(out, form, allow, prefix,
                                  [&](char* text) { return FormatIpv4(address, text); });
}

void AppendIpv6BlockLine(std::string& out, LineForm form, bool allow, Uint128 address, int prefix) {
  AppendAddressLine<kMaxIpv6Text>(out, form, allow, prefix,
                                  [&](char* text) { return FormatIpv6(address, text); });
}

BlockLineText BlockLineTextOf(LineForm form, bool allow) {
  const FormText& text = kForms[static_cast<std::size_t>(form)][allow ? 1 : 0];
  return {text.before, text.after.substr(0, text.after.size() - 1)};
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
