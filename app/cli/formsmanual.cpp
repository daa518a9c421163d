// Prints, in roff, the list of forms that zelvan-deny(1) gives under
// --format, from the table of forms: the build puts it into the page at its
// marker line, so that a form's row is the one place that describes it.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"

namespace {

constexpr std::size_t kWidth = 78;

// The text with roff's own characters escaped: a backslash as \e, every
// hyphen as \- (a minus, as options want), and each space of a run of them
// as "\ ", which keeps its width where filling would stretch it ("`    Deny
// from X'").
std::string Escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == ' ' &&
               ((i > 0 && text[i - 1] == ' ') || (i + 1 < text.size() && text[i + 1] == ' '))) {
      out += "\\ ";
    } else {
      out += c;
    }
  }
  return out;
}

// The pieces of a paragraph between the spaces that may end a line: the
// single ones, as a run of spaces is part of the text.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == ' ' && text[i - 1] != ' ' && text[i + 1] != ' ') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  words.push_back(text.substr(start));
  return words;
}

// One paragraph as filled roff lines of at most kWidth characters where the
// words allow; a line that would start with a control character ('.' or
// '\'') is led by \& so that it stays text.
std::string Paragraph(std::string_view text) {
  std::string out;
  std::string line;
  for (const std::string_view word : Words(text)) {
    const std::string escaped = Escaped(word);
    if (escaped.empty()) continue;
    if (!line.empty() && line.size() + 1 + escaped.size() > kWidth) {
      out += line + "\n";
      line.clear();
    }
    if (line.empty()) {
      line = escaped.front() == '.' || escaped.front() == '\'' ? "\\&" + escaped : escaped;
    } else {
      line += " " + escaped;
    }
  }
  return out + line + "\n";
}

}  // namespace

int main() {
  std::string roff;
  for (const zelvan::Form& form : zelvan::Forms()) {
    std::string_view manual = form.manual;
    if (manual.find_first_not_of(" \n") == std::string_view::npos) {
      std::cerr << "formsmanual: the form " << form.name << " says nothing for the manual page\n";
      return 1;
    }
    roff += ".TP\n.B " + Escaped(form.name) + "\n";
    // An empty line starts another paragraph of the same form.
    bool started = false;
    while (!manual.empty()) {
      const std::size_t end = manual.find("\n\n");
      std::string paragraph(manual.substr(0, end));
      manual.remove_prefix(end == std::string_view::npos ? manual.size() : end + 2);
      for (char& c : paragraph)
        if (c == '\n') c = ' ';
      if (paragraph.find_first_not_of(' ') == std::string::npos) continue;
      if (started) roff += ".IP\n";
      roff += Paragraph(paragraph);
      started = true;
    }
  }
  std::cout << roff << std::flush;
  if (!std::cout) {
    std::cerr << "formsmanual: cannot write to standard output\n";
    return 1;
  }
  return 0;
}
