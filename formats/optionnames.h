#ifndef ZELVAN_OPTIONNAMES_H
#define ZELVAN_OPTIONNAMES_H

#include <array>
#include <optional>
#include <string>

#include "forms.h"

namespace zelvan {

// A value of an option and how zelvan-deny spells it.
template <typename Value>
struct OptionName {
  const char* name;
  Value value;
};

// The values of --family, as zelvan-deny spells them and the window stores
// them, in the order its help lists them; the forms' names are their rows'
// (Forms()).
inline constexpr std::array<OptionName<Family>, 3> kFamilyNames = {{
    {"ipv4", Family::kIpv4},
    {"ipv6", Family::kIpv6},
    {"both", Family::kBoth},
}};

// The form or family spelled so; nothing for any other text (the spellings
// are compared byte for byte).
std::optional<LineForm> LineFormNamed(const std::string& name);
std::optional<Family> FamilyNamed(const std::string& name);

const char* NameOf(LineForm form);
const char* NameOf(Family family);

// The zelvan-deny options that write what a Write with these options writes,
// as far as the window chooses them (form, family and merge; the caller adds
// its own), in order; empty for the defaults.
std::string FormOptionsText(const FormOptions& options);

}  // namespace zelvan

#endif  // ZELVAN_OPTIONNAMES_H
