#ifndef ZELVAN_CAPIRCAFORM_H
#define ZELVAN_CAPIRCAFORM_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"
#include "listcheck.h"

namespace zelvan {

// The capirca row of Forms(): one file of network definitions a list, for
// the naming library of Google's Capirca (aclgen), a token named after the
// list holding its blocks,
//   # Written by ... from:          (replaced lists, then a line a file)
//   CN = 1.0.1.0/24
//        1.0.2.0/23
//        2400:c000::/35
//   #  Sum is 1053440
//   #  IPv6 sum is 9903520314283042199192993792
// the blocks the fewest that cover the list's records over the five
// registries, each family written in ascending order, IPv4 first. A list of
// no block is refused: Capirca reads a token without addresses as any
// address, so that a term that denies it would deny everything.
bool WriteCapircaDocument(const DocumentRequest& request, std::vector<std::string>& pieces,
                          std::string* error);
std::unique_ptr<LineChecker> CapircaChecker(std::string_view name, const std::string& table);

// Why a token cannot be named so; null when it can: letters, digits, '_' and
// '-', starting with a letter or '_' (a policy reads a name that starts with
// a digit as a number), and no word of the policy language ("term",
// "action", ...) nor a DSCP value ("af11", "be", "cs1-cs3"), which a policy
// reads as such.
const char* CapircaTokenProblem(const std::string& name);

inline constexpr const char* kNoCapircaToken =
    "a Capirca token is letters, digits, _ and -, starting with a letter or _";
inline constexpr const char* kCapircaWord =
    "Capirca's policies read the name as a word of their own language";

}  // namespace zelvan

#endif  // ZELVAN_CAPIRCAFORM_H
