#ifndef ZELVAN_JSONFORM_H
#define ZELVAN_JSONFORM_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"
#include "listcheck.h"
#include "listsums.h"

namespace zelvan {

// The json row of Forms(): one document a list,
//   {
//     "provenance": {"program": ..., "time": ..., "files": [...]},   (replaced lists)
//     "list": "CN",
//     "ipv4": [
//       "1.0.1.0/24",
//       ...
//     ],
//     "ipv6": [...],
//     "sums": {"ipv4": 1053440, "ipv6": "9903520314283042199192993792"}
//   }
// a line each as shown, the blocks the fewest that cover the list's records
// over the five registries, in ascending order, each family only when
// written; the IPv6 sum is a string, as no double holds it whole.
bool WriteJsonDocument(const DocumentRequest& request, std::vector<std::string>& pieces,
                       std::string* error);
std::unique_ptr<LineChecker> JsonChecker(std::string_view name, const std::string& table);
ListedSums JsonSums(std::string_view head, std::string_view tail);
std::size_t JsonProvenanceLength(std::string_view head);

// The text as a JSON string, quotes and all; each byte that is no UTF-8 (of
// a Latin-1 file name, say) as U+FFFD: readers refuse a document that holds
// one.
std::string JsonString(std::string_view text);

}  // namespace zelvan

#endif  // ZELVAN_JSONFORM_H
