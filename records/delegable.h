#ifndef ZELVAN_DELEGABLE_H
#define ZELVAN_DELEGABLE_H

#include <string>

#include "ipv4record.h"
#include "ipv6record.h"

namespace zelvan {

// Whether a registry can have delegated the range: no registry delegates an
// address of the special-purpose ranges (loopback, private use,
// documentation, multicast, ...), nor more than IANA hands a registry at once
// (a /8 of IPv4, a /12 of IPv6). A record that claims such a range is no
// delegation but a fault, and a list built from it could block every address,
// its operator's own among them.
bool IsDelegable(const Ipv4Range& range);
bool IsDelegable(Uint128 first, Uint128 last);

// Whether the range holds an address of a special-purpose range; a block of
// a list never does, since its records' ranges are delegable.
bool OverlapsSpecial(const Ipv4Range& range);
bool OverlapsSpecial(Uint128 first, Uint128 last);

// Why a range is not delegable, as "overlaps 10.0.0.0/8 (private use)" or
// "is wider than a /8"; empty when it is delegable.
std::string WhyNotDelegable(const Ipv4Range& range);
std::string WhyNotDelegable(Uint128 first, Uint128 last);

}  // namespace zelvan

#endif  // ZELVAN_DELEGABLE_H
