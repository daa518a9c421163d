#ifndef ZELVAN_FAMILY_H
#define ZELVAN_FAMILY_H

namespace zelvan {

// Which records of a code a list takes: IPv4, IPv6 or both.
enum class Family { kIpv4, kIpv6, kBoth };

inline bool HasIpv4(Family family) {
  return family != Family::kIpv6;
}
inline bool HasIpv6(Family family) {
  return family != Family::kIpv4;
}

}  // namespace zelvan

#endif  // ZELVAN_FAMILY_H
