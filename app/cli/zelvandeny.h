#ifndef ZELVAN_ZELVANDENY_H
#define ZELVAN_ZELVANDENY_H

#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "filecalls.h"

namespace zelvan {

enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// The command-line front end: runs the Write command for each CODE given in
// args (the arguments without the program name) and returns the exit status.
// The files' bytes are read, written and stored by `files`; --store reads `in`.
int RunZelvanDeny(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  FileCalls& files = FileCalls::Standard(), std::istream& in = std::cin);

}  // namespace zelvan

#endif  // ZELVAN_ZELVANDENY_H
