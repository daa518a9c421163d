#include "optionnames.h"

namespace zelvan {
namespace {

template <typename Value, std::size_t N>
std::optional<Value> Named(const std::array<OptionName<Value>, N>& names, const std::string& name) {
  for (const OptionName<Value>& each : names)
    if (name == each.name) return each.value;
  return std::nullopt;
}

template <typename Value, std::size_t N>
const char* NameIn(const std::array<OptionName<Value>, N>& names, Value value) {
  for (const OptionName<Value>& each : names)
    if (each.value == value) return each.name;
  return names.front().name;
}

}  // namespace

std::optional<LineForm> LineFormNamed(const std::string& name) {
  const Form* form = FormNamed(name);
  if (form == nullptr) return std::nullopt;
  return form->id;
}

std::optional<Family> FamilyNamed(const std::string& name) {
  return Named(kFamilyNames, name);
}

const char* NameOf(LineForm form) {
  return FormOf(form).name;
}

const char* NameOf(Family family) {
  return NameIn(kFamilyNames, family);
}

std::string FormOptionsText(const FormOptions& options) {
  const FormOptions defaults;
  std::string text;
  const auto add = [&text](const std::string& option) {
    if (!text.empty()) text += ' ';
    text += option;
  };
  if (options.form != defaults.form) add(std::string("--format ") + NameOf(options.form));
  if (options.family != defaults.family) add(std::string("--family ") + NameOf(options.family));
  if (options.merge) add("--merge");
  return text;
}

}  // namespace zelvan
