#ifndef ZELVAN_TESTS_WITHOUTPROVENANCE_H
#define ZELVAN_TESTS_WITHOUTPROVENANCE_H

#include <string>

namespace zelvan::testing {

// A replaced list without the comment lines first in it that say when and
// from what it was made: two runs a second apart differ there alone.
inline std::string WithoutProvenance(const std::string& list) {
  std::size_t at = 0;
  if (list.rfind("# Written by ", 0) == 0) {
    do {
      at = list.find('\n', at) + 1;
    } while (list.compare(at, 4, "#   ") == 0);
  }
  return list.substr(at);
}

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_WITHOUTPROVENANCE_H
