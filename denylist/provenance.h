#ifndef ZELVAN_PROVENANCE_H
#define ZELVAN_PROVENANCE_H

#include <ctime>
#include <string>

#include "forms.h"
#include "sourceslot.h"

namespace zelvan {

// What made the lists that a Write replaces: the program and its version,
// the time, and each registry file's header, so that a list tells which
// night's files it was made from. The header's fields keep only letters,
// digits and ".+-" (see RegistryHeader).
Provenance ProvenanceOf(const SourceSlots& slots, const std::string& program, std::time_t now);

}  // namespace zelvan

#endif  // ZELVAN_PROVENANCE_H
