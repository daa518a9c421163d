#include "zelvandeny.h"

#include <array>
#include <optional>

#include "consoletoolkit.h"
#include "denylist.h"
#include "platformpaths.h"
#include "sourceslot.h"
#include "version.h"

namespace zelvan {
namespace {

constexpr const char* kProgram = "zelvan-deny";

constexpr const char* kUsage =
    "Usage: zelvan-deny [--dir DIR] [--afrinic FILE] [--apnic FILE] [--arin FILE]\n"
    "                   [--lacnic FILE] [--ripencc FILE] CODE...\n"
    "\n"
    "For each country CODE in turn, appends the Deny lines of the country's ipv4\n"
    "blocks in the five delegation files, with a sum line after each registry's\n"
    "part, to _CODE.deny in the folder of each delegation file.\n"
    "\n"
    "  --dir DIR       folder of the five files (default: the current folder)\n"
    "  --afrinic FILE  AFRINIC's file (default: DIR/delegated-afrinic-extended-latest)\n"
    "  --apnic FILE    APNIC's file (default: DIR/delegated-apnic-extended-latest)\n"
    "  --arin FILE     ARIN's file (default: DIR/delegated-arin-extended-latest)\n"
    "  --lacnic FILE   LACNIC's file (default: DIR/delegated-lacnic-extended-latest)\n"
    "  --ripencc FILE  RIPE NCC's file (default: DIR/delegated-ripencc-extended-latest)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Reports go to standard output, failures to standard error.\n"
    "Exit status: 0 when every file was read and written, 1 when any failed,\n"
    "2 for a usage error.\n";

struct Options {
  std::string dir = ".";
  std::array<std::optional<std::string>, kSlotCount> files;
  std::vector<std::string> codes;
  bool help = false;
  bool version = false;
};

// Slot of a "--NAME" option, or 0 when NAME is no registry.
int SlotOfOption(const std::string& name) {
  for (const SlotInfo& info : kSlotInfo)
    if (name == std::string("--") + info.registry) return info.slot;
  return 0;
}

// Parses args into options; returns an error text, empty when they are fine.
std::string ParseArguments(const std::vector<std::string>& args, Options& options) {
  bool onlyCodes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyCodes || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      options.codes.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyCodes = true;
      continue;
    }
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const int slot = SlotOfOption(name);
    if (name != "--dir" && slot == 0) return "unknown option '" + name + "'";
    if (!value) {
      if (i + 1 == args.size()) return "option '" + name + "' needs a value";
      value = args[++i];
    }
    if (slot == 0) {
      options.dir = value->empty() ? "." : *value;
    } else {
      options.files[static_cast<std::size_t>(slot - 1)] = *value;
    }
  }
  if (!options.help && !options.version && options.codes.empty()) return "no country code given";
  return {};
}

std::string SlotPath(const Options& options, const SlotInfo& info) {
  const auto& file = options.files[static_cast<std::size_t>(info.slot - 1)];
  if (file) {
    // A bare file name stands in the current folder; its deny file goes beside it.
    if (file->find(kFolderSeparator) == std::string::npos)
      return std::string(".") + kFolderSeparator + *file;
    return *file;
  }
  std::string path = options.dir;
  if (path.back() != kFolderSeparator) path.push_back(kFolderSeparator);
  return path + info.fileName;
}

}  // namespace

int RunZelvanDeny(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  const std::string error = ParseArguments(args, options);
  if (!error.empty()) {
    err << kProgram << ": " << error << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage;
    return kExitOk;
  }
  if (options.version) {
    out << kProgram << ' ' << kVersion << '\n';
    return kExitOk;
  }

  ConsoleToolkit toolkit(out, err);
  SourceSlots slots;
  for (const SlotInfo& info : kSlotInfo)
    slots[info.slot].path = SlotPath(options, info);
  DenyList denyList(slots, toolkit);
  for (const std::string& code : options.codes)
    denyList.WriteCommand(code);

  out.flush();
  if (!out) {
    err << kProgram << ": cannot write the reports to standard output\n";
    return kExitFailure;
  }
  return toolkit.failures() > 0 ? kExitFailure : kExitOk;
}

}  // namespace zelvan
