#include "passoptions.h"

#include "optionnames.h"
#include "shellquote.h"

namespace zelvan {

std::string CommandLineOptions(const PassOptions& options) {
  std::string text = FormOptionsText(options);
  const auto add = [&text](const std::string& option) {
    if (!text.empty()) text += ' ';
    text += option;
  };
  if (options.replace) add("--replace");
  if (!options.outFolder.empty()) add("--out " + ShellQuote(options.outFolder));
  if (!options.exceptFile.empty()) add("--except " + ShellQuote(options.exceptFile));
  return text;
}

}  // namespace zelvan
