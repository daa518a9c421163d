#include "lineform.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace zelvan {
namespace {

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

// The line feed ends every line.
FormBytes BytesOf(const BlockLineText& text) {
  FormBytes bytes;
  for (std::size_t i = 0; i < text.before.size() && i < sizeof bytes.before; ++i)
    bytes.before[i] = text.before[i];
  for (std::size_t i = 0; i < text.after.size() && i + 1 < sizeof bytes.after; ++i)
    bytes.after[i] = text.after[i];
  bytes.beforeSize = text.before.size();
  bytes.after[text.after.size()] = '\n';
  bytes.afterSize = text.after.size() + 1;
  return bytes;
}

// By the forms' keys: the rows' texts, the set forms' as cidr's, should one
// be asked for.
std::vector<std::array<FormBytes, 2>> FormBytesTable() {
  std::vector<std::array<FormBytes, 2>> table;
  for (const Form& form : Forms()) {
    const auto key = static_cast<std::size_t>(form.id);
    if (table.size() <= key) table.resize(key + 1);
    table[key] = {BytesOf(form.deny), BytesOf(form.allow)};
  }
  return table;
}

const std::vector<std::array<FormBytes, 2>> kFormBytes = FormBytesTable();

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
