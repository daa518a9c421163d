#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>

#include "forms.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ReadFile;

// What a shell command printed on standard output.
std::string Shell(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    text.append(chunk, n);
  ::pclose(pipe);
  return text;
}

// Runs of white space as one space, so that a rendered page's filled lines
// read as the text they were made from.
std::string OneSpaced(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

// The installed page is made at build: the list of forms under --format
// comes from the table, so each row shows there by its name with all its
// words, in the table's order, and man shows the page without a warning.
TEST(ManualPageTest, MadePage_ListsEveryFormOfTheTableAndManShowsItWithoutWarnings) {
  const std::string page = ZELVAN_MADE_MAN_PAGE;
  const std::string source = ReadFile(page);
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(source.find("forms: made from the table"), std::string::npos)
      << "the marker line is still there";
  ASSERT_EQ(std::system("command -v man >/dev/null"), 0)
      << "man is not installed (man-db; ./scripts/test installs it)";

  // Unhyphenated and unjustified, in a locale whose output is plain ASCII
  // for the page's ASCII text.
  const std::string shown =
      OneSpaced(Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --nh --nj -l '" + page + "' 2>/dev/null"));
  const std::size_t start = shown.find(" --format FORMAT ");
  const std::size_t end = shown.find(" --name NAME ");
  ASSERT_NE(start, std::string::npos) << shown;
  ASSERT_NE(end, std::string::npos) << shown;
  const std::string list = shown.substr(start, end + 1 - start);
  std::size_t last = 0;
  for (const Form& form : Forms()) {
    const std::string entry = std::string(" ") + form.name + " " + OneSpaced(form.manual) + " ";
    const std::size_t at = list.find(entry);
    EXPECT_NE(at, std::string::npos) << form.name << " is not shown as\n"
                                     << entry << "\nin\n"
                                     << list;
    if (at == std::string::npos) continue;
    EXPECT_GT(at, last) << form.name << " is out of the table's order";
    last = at;
  }

  EXPECT_EQ(Shell("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1 >/dev/null"), "");
}

}  // namespace
}  // namespace zelvan
