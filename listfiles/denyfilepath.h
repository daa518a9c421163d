#ifndef ZELVAN_DENYFILEPATH_H
#define ZELVAN_DENYFILEPATH_H

#include <string>

namespace zelvan {

// The deny file of a country beside a slot's file: the slot path up to and
// with its last folder separator, then "_", the code and the extension
// (".deny" but for the forms named after their loader). A separator at the
// first character is the root folder, so "/data" gives "/_CN.deny"; a path
// without one keeps its whole text.
std::string DenyFilePath(const std::string& slotPath, const std::string& countryCode,
                         const char* extension = ".deny");

}  // namespace zelvan

#endif  // ZELVAN_DENYFILEPATH_H
