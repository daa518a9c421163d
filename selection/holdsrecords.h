#ifndef ZELVAN_HOLDSRECORDS_H
#define ZELVAN_HOLDSRECORDS_H

#include "sourceslot.h"

namespace zelvan {

// Whether one of the slot's lines is a delegation record of any country:
// five fields or more, the third one ipv4, ipv6 or asn, the second one not
// the "*" of a summary line. A file of anything else (binary junk, another
// kind of text, the header and summary lines alone) holds none. Looks at
// the lines only until it finds one.
bool HoldsRecords(const SourceSlot& slot);

}  // namespace zelvan

#endif  // ZELVAN_HOLDSRECORDS_H
