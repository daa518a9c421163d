#ifndef ZELVAN_SHELLQUOTE_H
#define ZELVAN_SHELLQUOTE_H

#include <string>
#include <string_view>

namespace zelvan {

// The text as a shell would need it typed, as `ls --quoting-style=shell-escape`
// writes a name: unchanged when it holds only safe characters, else in single
// quotes, with each control character as $'\n', $'\t' or $'\ooo' outside them.
// A path so quoted cannot split a one-line message or a tab-separated field.
// Bytes from 0x80 up are kept as they are, so that Japanese names stay legible.
inline std::string ShellQuote(std::string_view text) {
  const auto isSafe = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 ||
           std::string_view("_./:@%+,=-").find(static_cast<char>(c)) != std::string_view::npos;
  };
  bool plain = !text.empty();
  for (const char c : text)
    plain = plain && isSafe(static_cast<unsigned char>(c));
  if (plain) return std::string(text);

  std::string quoted;
  bool inQuotes = false;
  const auto open = [&] {
    if (!inQuotes) quoted += '\'';
    inQuotes = true;
  };
  const auto close = [&] {
    if (inQuotes) quoted += '\'';
    inQuotes = false;
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      close();
      static const char kDigits[] = "01234567";
      quoted += "$'";
      switch (c) {
        case '\n':
          quoted += "\\n";
          break;
        case '\t':
          quoted += "\\t";
          break;
        case '\r':
          quoted += "\\r";
          break;
        default:
          quoted += '\\';
          quoted += kDigits[(byte >> 6) & 7];
          quoted += kDigits[(byte >> 3) & 7];
          quoted += kDigits[byte & 7];
      }
      quoted += '\'';
    } else if (c == '\'') {
      close();
      quoted += "\\'";
    } else {
      open();
      quoted += c;
    }
  }
  close();
  return quoted.empty() ? "''" : quoted;
}

}  // namespace zelvan

#endif  // ZELVAN_SHELLQUOTE_H
