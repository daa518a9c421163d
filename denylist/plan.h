#ifndef ZELVAN_PLAN_H
#define ZELVAN_PLAN_H

#include <string>
#include <utility>
#include <vector>

namespace zelvan {

// Which records go into which lists: the one thing that sets Writes apart.
// A pass carries any plan out by the same steps (read, select, cover,
// format, write, report; see docs/design.md).
struct Plan {
  enum class Kind {
    kOneCode,    // the records of one code, its list: the Write of a button
    kEveryCode,  // the records of every code, each code its own list
    kNamed,      // the records of several codes, as one list of its own name
  };
  Kind kind = Kind::kOneCode;
  // The code, or the name of a list of several codes.
  std::string name;
  // kNamed: the codes whose records the list takes.
  std::vector<std::string> codes;

  static Plan OneCode(std::string code) { return {Kind::kOneCode, std::move(code), {}}; }
  static Plan EveryCode() { return {Kind::kEveryCode, {}, {}}; }
  static Plan Named(std::string name, std::vector<std::string> codes) {
    return {Kind::kNamed, std::move(name), std::move(codes)};
  }
};

}  // namespace zelvan

#endif  // ZELVAN_PLAN_H
