#ifndef ZELVAN_PROVENANCE_H
#define ZELVAN_PROVENANCE_H

#include <ctime>
#include <string>

#include "sourceslot.h"

namespace zelvan {

// The comment lines first in every list that a Write replaces: the program
// and its version, the time, and each registry file's header, so that a
// list tells which night's files it was made from.
std::string ProvenanceOf(const SourceSlots& slots, const std::string& program, std::time_t now);

}  // namespace zelvan

#endif  // ZELVAN_PROVENANCE_H
