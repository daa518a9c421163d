#ifndef ZELVAN_FIREWALLDFORM_H
#define ZELVAN_FIREWALLDFORM_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"
#include "listcheck.h"

namespace zelvan {

// The firewalld row of Forms(): an ipset of firewalld a family, each in its
// own file (_CN_v4.xml, _CN_v6.xml),
//   <?xml version="1.0" encoding="utf-8"?>
//   <!-- Written by ... from: -->          (replaced lists, then a line a file)
//   <!--  Sum is 1053440 -->
//   <ipset type="hash:net">
//     <option name="family" value="inet"/>
//     <entry>1.0.1.0/24</entry>
//     ...
//   </ipset>
// the entries the fewest blocks that cover the list's records of the family
// over the five registries, in ascending order. A set of more entries than
// firewalld's default maxelem says a maxelem of the next power of two.
bool WriteFirewalldDocument(const DocumentRequest& request, std::vector<std::string>& pieces,
                            std::string* error);
// The checker of the file of one family: `name` is the list's name and the
// family's suffix ("CN_v4"); null for a name of no family.
std::unique_ptr<LineChecker> FirewalldChecker(std::string_view name, const std::string& table);

// The entries of an ipset that firewalld makes when its file names no
// maxelem (ipset's own default).
inline constexpr std::size_t kFirewalldMaxElements = 65536;

}  // namespace zelvan

#endif  // ZELVAN_FIREWALLDFORM_H
