#include "provenance.h"

#include <optional>

#include "platformpaths.h"
#include "registryheader.h"
#include "version.h"

namespace zelvan {
namespace {

// A path's last name, control characters shown as '?': a comment line
// must stay one line.
std::string ShownName(const std::string& path) {
  std::string name = path.substr(path.find_last_of(kFolderSeparator) + 1);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return name;
}

}  // namespace

Provenance ProvenanceOf(const SourceSlots& slots, const std::string& program, std::time_t now) {
  Provenance provenance;
  provenance.program = program + ' ' + kVersion;
  std::tm utc{};
  char when[32] = "?";
  if (::gmtime_r(&now, &utc) != nullptr)
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  provenance.time = when;
  for (const SlotInfo& info : kSlotInfo) {
    const std::string& path = slots[info.slot].path;
    ProvenanceFile file;
    file.name = ShownName(path);
    if (const std::optional<RegistryHeader> header = ReadRegistryHeader(path)) {
      file.header = true;
      file.registry = header->registry;
      file.serial = header->serial;
      file.endDate = header->endDate;
      file.records = header->records;
    }
    provenance.files.push_back(std::move(file));
  }
  return provenance;
}

}  // namespace zelvan
