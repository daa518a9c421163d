#ifndef ZELVAN_LOGLINES_H
#define ZELVAN_LOGLINES_H

#include <string>

namespace zelvan {

// The log pane's text with `line` added as a line of its own, ended by CR LF:
// a text that does not end a line (a " < < " leaves its count so) gets its
// line end first.
std::string WithLineAdded(const std::string& log, const std::string& line);

// Whether the log's last whole line is `line`, ended by CR LF.
bool LastLineIs(const std::string& log, const std::string& line);

}  // namespace zelvan

#endif  // ZELVAN_LOGLINES_H
