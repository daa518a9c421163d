#include "zelvandeny.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "addressset.h"
#include "consoletoolkit.h"
#include "cpubudget.h"
#include "denylist.h"
#include "forms.h"
#include "listcheck.h"
#include "nftwords.h"
#include "optionnames.h"
#include "passreport.h"
#include "platformpaths.h"
#include "registrycheck.h"
#include "registryheader.h"
#include "setform.h"
#include "shellquote.h"
#include "sourceslot.h"
#include "storefile.h"
#include "version.h"

namespace zelvan {
namespace {

constexpr const char* kProgram = "zelvan-deny";

constexpr const char* kUsage =
    "Usage: zelvan-deny [--dir DIR] [--afrinic FILE] [--apnic FILE] [--arin FILE]\n"
    "                   [--lacnic FILE] [--ripencc FILE] [--family FAMILY]\n"
    "                   [--format FORMAT] [--allow] [--merge] [--out DIR]\n"
    "                   [--replace] [--table NAME] [--threads N]\n"
    "                   [--except FILE]... [--max-shrink PERCENT]\n"
    "                   [--max-growth PERCENT] [--summary FILE] [--against DIR]\n"
    "                   [--name NAME] (CODE... | --all)\n"
    "       zelvan-deny --check-sources [--dir DIR] [--afrinic FILE] ...\n"
    "                   [--last-good DIR]\n"
    "       zelvan-deny --check DIR [--table NAME] [--allow]\n"
    "       zelvan-deny --store FILE\n"
    "\n"
    "For each country CODE in turn, appends the deny lines of the country's\n"
    "blocks in the five delegation files, with sum lines after each registry's\n"
    "part, to _CODE.deny in the folder of each delegation file.\n"
    "\n"
    "  --dir DIR        folder of the five files (default: the current folder)\n"
    "  --afrinic FILE   AFRINIC's file\n"
    "                   (default: DIR/delegated-afrinic-extended-latest)\n"
    "  --apnic FILE     APNIC's file\n"
    "                   (default: DIR/delegated-apnic-extended-latest)\n"
    "  --arin FILE      ARIN's file\n"
    "                   (default: DIR/delegated-arin-extended-latest)\n"
    "  --lacnic FILE    LACNIC's file\n"
    "                   (default: DIR/delegated-lacnic-extended-latest)\n"
    "  --ripencc FILE   RIPE NCC's file\n"
    "                   (default: DIR/delegated-ripencc-extended-latest)\n"
    "  --family FAMILY  ipv4 (default), ipv6 or both\n"
    "  --format FORMAT  the form of a line for block X:\n"
    "@FORMS@"
    "                   (the sets hold the fewest blocks over all five registries)\n"
    "  --table NAME     the nft table of the sets (default: zelvan)\n"
    "  --name NAME      one list, _NAME.deny (or the form's), of every record of\n"
    "                   all the CODEs over the five files, with one sum line;\n"
    "                   with --merge, the fewest blocks across the registries\n"
    "  --except FILE    no list covers an address of FILE (addresses and blocks,\n"
    "                   IPv4 or IPv6, one a line; # comments): a block is cut into\n"
    "                   the fewest blocks around them, and the sums count what is\n"
    "                   listed; may be given more than once\n"
    "  --allow          lines that allow the blocks instead: '    Allow from X',\n"
    "                   '    Require ip X', 'allow X;' (the other forms are the\n"
    "                   same either way)\n"
    "  --merge          within each registry's part, the fewest blocks that cover\n"
    "                   the country's records, in ascending order\n"
    "  --out DIR        write every deny file into DIR (which must exist)\n"
    "  --replace        replace each deny file in one step with what this run\n"
    "                   writes, instead of appending; when anything fails (a\n"
    "                   source that cannot be read included) the old file stays;\n"
    "                   a replaced file begins with comment lines that name this\n"
    "                   program, the time and each delegation file's header\n"
    "  --max-shrink PERCENT  with --replace: a list whose new version lists more\n"
    "                   than PERCENT fewer addresses of a family (by its sum lines,\n"
    "                   in whole percent rounded down) than the list it replaces\n"
    "                   is not replaced; one line says both counts, the exit\n"
    "                   status is 1, the other lists go on (default: 10; 0: no\n"
    "                   limit)\n"
    "  --max-growth PERCENT  the same for more than PERCENT more addresses, once\n"
    "                   the growth is also more than a /16 of IPv4 (a /32 of IPv6)\n"
    "                   (default: 100; 0: no limit)\n"
    "  --summary FILE   write one line per list to FILE, apart by tabs after a\n"
    "                   head line: the code, the list, written, unchanged, refused\n"
    "                   or failed, its blocks and addresses per family, and why\n"
    "  --against DIR    with --replace: hold each new list against the list of its\n"
    "                   name in DIR (the limits; unchanged) instead of the one it\n"
    "                   replaces, and write it even when beyond the limits: a look\n"
    "                   at what a run into DIR would do\n"
    "  --all            every code of the chosen family's records, each to its\n"
    "                   own file; prints one line per code instead of the\n"
    "                   reports: CODE, the file, the IPv4 sum and, when IPv6 is\n"
    "                   written, the IPv6 sum, apart by tabs\n"
    "  --threads N      work on N threads, 1 to 256 (default: ZELVAN_THREADS, else\n"
    "                   as many as the processors this process may use, at most\n"
    "                   16)\n"
    "  --check-sources  write nothing: check that each delegation file given (or\n"
    "                   each of the five in DIR) agrees with itself: its header\n"
    "                   names its registry, as do its summary lines, and its\n"
    "                   record counts match its records; it holds no record of a\n"
    "                   range that no registry delegates; with --last-good DIR,\n"
    "                   its serial is not older than that of the file of its name\n"
    "                   there; one line per file found wanting\n"
    "  --check DIR      write nothing: check that every list in DIR holds only\n"
    "                   what zelvan-deny writes (its comment, sum and block lines;\n"
    "                   for nft and ipset only the commands on the list's own\n"
    "                   sets, in the --table of nft; allow lines only with\n"
    "                   --allow), follows no link, and names each list that\n"
    "                   holds anything else with the line and why\n"
    "  --store FILE     write nothing else: replace FILE in one step with what\n"
    "                   standard input holds, through a folder that no user but\n"
    "                   this one and root can write to (for metrics)\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Each part ends with '#  Sum is N' (IPv4 addresses so far) and, when IPv6 is\n"
    "written, '#  IPv6 sum is N' (IPv6 addresses so far).\n"
    "A CODE may not hold '/'; put -- before codes that start with '-'.\n"
    "Reports go to standard output, failures to standard error.\n"
    "Exit status: 0 when every file was read and written, 1 when any failed,\n"
    "2 for a usage error.\n";

// The usage, with the forms of the table of forms.
std::string Usage() {
  std::string forms;
  for (const Form& form : Forms()) {
    std::string line = std::string(21, ' ') + form.name;
    line.resize(std::max<std::size_t>(line.size() + 1, 31), ' ');
    for (std::string_view help = form.help;;) {
      const std::size_t end = help.find('\n');
      line += std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      while (!help.empty() && help.front() == ' ')
        help.remove_prefix(1);
      line += std::string(31, ' ');
    }
    forms += line;
  }
  std::string usage = kUsage;
  usage.replace(usage.find("@FORMS@"), 7, forms);
  return usage;
}

struct Options {
  std::string dir = ".";
  std::optional<std::string> check;  // a folder of lists to check
  bool checkSources = false;
  std::optional<std::string> lastGood;  // the folder of the files' last good copies
  std::vector<std::string> except;      // files of addresses that no list covers
  std::optional<unsigned> maxShrink;
  std::optional<unsigned> maxGrowth;
  std::optional<std::string> summary;  // the file of one line per list
  std::optional<std::string> store;    // a file to replace with standard input
  std::array<std::optional<std::string>, kSlotCount> files;
  std::vector<std::string> codes;
  std::optional<std::string> name;  // one list of all the codes
  PassOptions pass;
  bool all = false;
  bool help = false;
  bool version = false;
};

// Slot of a "--NAME" option, or 0 when NAME is no registry.
int SlotOfOption(const std::string& name) {
  for (const SlotInfo& info : kSlotInfo)
    if (name == std::string("--") + info.registry) return info.slot;
  return 0;
}

// Takes the value of option `name`; returns an error text, empty when fine.
std::string TakeValue(const std::string& name, const std::string& value, Options& options) {
  if (name == "--dir") {
    options.dir = value.empty() ? "." : value;
  } else if (name == "--check") {
    if (value.empty()) return "--check needs the folder of the lists";
    options.check = value;
  } else if (name == "--max-shrink" || name == "--max-growth") {
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos)
      return name + " must be a whole number of percent, not " + ShellQuote(value);
    (name == "--max-shrink" ? options.maxShrink : options.maxGrowth) =
        static_cast<unsigned>(std::stoul(value));
  } else if (name == "--summary") {
    if (value.empty()) return "--summary needs a file";
    options.summary = value;
  } else if (name == "--against") {
    struct stat info {};
    if (value.empty() || ::stat(value.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return "--against needs an existing folder, not " + ShellQuote(value);
    options.pass.against = value;
  } else if (name == "--except") {
    if (value.empty()) return "--except needs a file of addresses";
    options.except.push_back(value);
  } else if (name == "--last-good") {
    if (value.empty()) return "--last-good needs the folder of the last good copies";
    options.lastGood = value;
  } else if (name == "--store") {
    if (value.empty()) return "--store needs a file";
    options.store = value;
  } else if (name == "--out") {
    struct stat info {};
    if (value.empty() || ::stat(value.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return "--out needs an existing folder, not " + ShellQuote(value);
    options.pass.outFolder = value;
  } else if (name == "--name") {
    if (value.empty() || !IsUsableCountryCode(value))
      return "--name needs a name for the list's file, not " + ShellQuote(value);
    options.name = value;
  } else if (name == "--table") {
    if (!IsSetName(value))
      return "--table needs a name of letters, digits and _, not " + ShellQuote(value);
    if (const char* problem = NftNameProblem(value))
      return "--table '" + value + "' " + problem + "; nft cannot take it as a table name";
    options.pass.table = value;
  } else if (name == "--threads") {
    const std::optional<unsigned> threads = ParseWorkerCount(value);
    if (!threads) return "--threads must be a whole number from 1 to 256, not " + ShellQuote(value);
    options.pass.threads = *threads;
  } else if (name == "--family") {
    const std::optional<Family> family = FamilyNamed(value);
    if (!family) return "--family must be ipv4, ipv6 or both, not '" + value + "'";
    options.pass.family = *family;
  } else if (name == "--format") {
    const std::optional<LineForm> form = LineFormNamed(value);
    if (!form) return "--format must be " + FormNames() + ", not " + ShellQuote(value);
    options.pass.form = *form;
  } else {
    options.files[static_cast<std::size_t>(SlotOfOption(name) - 1)] = value;
  }
  return {};
}

bool TakesValue(const std::string& name) {
  return name == "--dir" || name == "--family" || name == "--format" || name == "--out" ||
         name == "--threads" || name == "--table" || name == "--name" || name == "--check" ||
         name == "--store" || name == "--last-good" || name == "--except" ||
         name == "--max-shrink" || name == "--max-growth" || name == "--summary" ||
         name == "--against" || SlotOfOption(name) != 0;
}

// Parses args into options; returns an error text, empty when they are fine.
std::string ParseArguments(const std::vector<std::string>& args, Options& options) {
  bool onlyCodes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyCodes || arg.empty() || arg[0] != '-') {
      if (!IsUsableCountryCode(arg)) return "'" + arg + "' cannot be a country code";
      options.codes.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyCodes = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--merge") {
      options.pass.merge = true;
    } else if (arg == "--allow") {
      options.pass.allow = true;
    } else if (arg == "--replace") {
      options.pass.replace = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--check-sources") {
      options.checkSources = true;
    } else {
      std::string name = arg;
      std::optional<std::string> value;
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
      if (!TakesValue(name))
        return "unknown option '" + name + "' (use -- before a code that starts with -)";
      if (!value) {
        if (i + 1 == args.size()) return "option '" + name + "' needs a value";
        value = args[++i];
      }
      if (std::string error = TakeValue(name, *value, options); !error.empty()) return error;
    }
  }
  if (options.help || options.version) return {};
  if (options.lastGood && !options.checkSources) return "--last-good goes with --check-sources";
  if (options.check || options.store || options.checkSources) {
    if ((options.check ? 1 : 0) + (options.store ? 1 : 0) + (options.checkSources ? 1 : 0) > 1)
      return "--check, --check-sources and --store do not go together";
    if (options.all || options.name || !options.codes.empty())
      return std::string(options.check   ? "--check"
                         : options.store ? "--store"
                                         : "--check-sources") +
             " writes no list: no country code, --all or --name";
    return {};
  }
  if (!options.except.empty()) {
    auto except = std::make_shared<AddressSet>();
    for (const std::string& file : options.except) {
      std::string error;
      if (!except->AddFile(file, &error)) return "--except: " + error;
    }
    options.pass.except = std::move(except);
  }
  if (!options.pass.replace &&
      (options.maxShrink || options.maxGrowth || !options.pass.against.empty()))
    return std::string(options.maxShrink   ? "--max-shrink"
                       : options.maxGrowth ? "--max-growth"
                                           : "--against") +
           " goes with --replace";
  if (options.pass.replace) {
    options.pass.maxShrink = options.maxShrink.value_or(10);
    options.pass.maxGrowth = options.maxGrowth.value_or(100);
  }
  options.pass.tellUnchanged = options.summary.has_value();
  if (options.all && !options.codes.empty()) return "--all takes no country code";
  if (options.all && options.name) return "--all and --name do not go together";
  if (!options.all && options.codes.empty()) return "no country code given";
  // A form may name what its list holds after the list (the set forms their
  // sets: nft cannot take every name that ipset can). The codes of --all
  // are met in the files, and fail there; for the set forms a name of no
  // set at all fails in the Write, as ever.
  const Form& form = FormOf(options.pass.form);
  if (form.nameProblem != nullptr) {
    const auto problem = [&](const std::string& name) -> const char* {
      return form.kind != FormKind::kSets || IsSetName(name) ? form.nameProblem(name) : nullptr;
    };
    const std::string names = std::string(" cannot name ") + form.name + " " + form.named + ": ";
    if (options.name) {
      if (const char* why = problem(*options.name))
        return "--name '" + *options.name + "'" + names + why;
    } else {
      for (const std::string& code : options.codes)
        if (const char* why = problem(code)) return "'" + code + "'" + names + why;
    }
  }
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

// Flushes standard output: what could not be written there is a failure too.
int FinishOutput(std::ostream& out, std::ostream& err, int status) {
  out.flush();
  if (!out) {
    err << kProgram << ": cannot write to standard output\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace

namespace {

// The most that --store takes: metrics are a few kilobytes.
constexpr std::size_t kMaxStoredSize = 16u * 1024 * 1024;

int Check(const std::string& folder, const std::string& table, bool allowLines, std::ostream& err) {
  std::vector<std::string> problems;
  if (CheckListFolder(folder, table, allowLines, &problems)) return kExitOk;
  for (const std::string& problem : problems)
    err << kProgram << ": " << problem << '\n';
  err << kProgram << ": " << problems.size() << (problems.size() == 1 ? " entry" : " entries")
      << " of " << ShellQuote(folder) << " hold what no list of zelvan-deny's holds\n";
  return kExitFailure;
}

// Feeds the lines of the regular file at path to the check; false, with the
// reason, when it cannot be read.
bool CheckFile(const std::string& path, RegistryCheck& check, std::string& why) {
  // O_NONBLOCK keeps a FIFO from hanging the open; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = "no regular file";
    return false;
  }
  std::string buffer(1 << 20, '\0');
  std::string line;
  bool going = true;
  while (going) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    for (std::size_t end; going && (end = text.find('\n')) != std::string_view::npos;) {
      if (line.empty()) {
        going = check.TakeLine(text.substr(0, end));
      } else {
        line.append(text.data(), end);
        going = check.TakeLine(line);
        line.clear();
      }
      text.remove_prefix(end + 1);
    }
    line.append(text);
  }
  ::close(fd);
  if (going && !line.empty()) check.TakeLine(line);
  return true;
}

// The serial of the last good copy of the file `name` in `folder`, when it
// is a number.
std::string LastSerial(const std::optional<std::string>& folder, const char* name) {
  if (!folder) return {};
  const std::optional<RegistryHeader> header = ReadRegistryHeader(*folder + "/" + name);
  if (!header || header->serial.empty() ||
      header->serial.find_first_not_of("0123456789") != std::string::npos)
    return {};
  return header->serial;
}

int CheckSources(const Options& options, std::ostream& err) {
  const bool some =
      std::any_of(options.files.begin(), options.files.end(),
                  [](const std::optional<std::string>& file) { return file.has_value(); });
  int status = kExitOk;
  for (const SlotInfo& info : kSlotInfo) {
    if (some && !options.files[static_cast<std::size_t>(info.slot - 1)]) continue;
    const std::string path = SlotPath(options, info);
    RegistryCheck check(info.registry, LastSerial(options.lastGood, info.fileName));
    std::string why;
    if (!CheckFile(path, check, why)) {
      err << kProgram << ": " << ShellQuote(path) << ": " << why << '\n';
      status = kExitFailure;
    } else if (!check.Finish()) {
      err << kProgram << ": " << ShellQuote(path) << ": " << check.problem() << '\n';
      status = kExitFailure;
    }
  }
  return status;
}

const char* StateName(ListState state) {
  switch (state) {
    case ListState::kWritten:
      return "written";
    case ListState::kUnchanged:
      return "unchanged";
    case ListState::kRefused:
      return "refused";
    case ListState::kFailed:
      break;
  }
  return "failed";
}

// The summary of the lists, one line each after the head line, apart by
// tabs; a path is quoted as the shell would need it, and why is one line.
bool WriteSummary(const std::string& path, const std::vector<ListResult>& lists, Family family,
                  std::ostream& err) {
  std::string text =
      "code\tlist\tstate\tipv4_blocks\tipv4_addresses\tipv6_blocks\tipv6_addresses\twhy\n";
  for (const ListResult& list : lists) {
    std::string why = list.why;
    for (char& c : why)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    text += ShellQuote(list.code) + "\t" + ShellQuote(list.path) + "\t" + StateName(list.state);
    text += "\t" + (HasIpv4(family) ? std::to_string(list.ipv4Blocks) : std::string("-"));
    text += "\t" + (HasIpv4(family) ? std::to_string(list.ipv4Addresses) : std::string("-"));
    text += "\t" + (HasIpv6(family) ? std::to_string(list.ipv6Blocks) : std::string("-"));
    text += "\t";
    if (HasIpv6(family)) {
      list.ipv6Addresses.AppendDecimal(text);
    } else {
      text += "-";
    }
    text += "\t" + why + "\n";
  }
  // Never through a link: the file is the caller's own.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool written = fd >= 0;
  for (std::size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  int failure = written ? 0 : (errno != 0 ? errno : EIO);
  struct stat info {};
  const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  // No summary rather than a cut one, which would tell of fewer lists than
  // were written (never a device or the like that the path names).
  if (regular) ::unlink(path.c_str());
  err << kProgram << ": cannot write the summary " << ShellQuote(path) << ": "
      << std::strerror(failure) << '\n';
  return false;
}

int Store(const std::string& path, std::istream& in, std::ostream& err) {
  std::string bytes;
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxStoredSize) {
      err << kProgram << ": standard input holds more than the " << kMaxStoredSize
          << " bytes that --store takes; " << ShellQuote(path) << " stays as it was\n";
      return kExitFailure;
    }
  }
  if (in.bad()) {
    err << kProgram << ": cannot read standard input; " << ShellQuote(path) << " stays as it was\n";
    return kExitFailure;
  }
  std::string error;
  if (StoreFile(path, bytes, &error)) return kExitOk;
  err << kProgram << ": " << error << '\n';
  return kExitFailure;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        FileCalls& files, std::istream& in) {
  Options options;
  std::string error;
  // The variable sets the default that --threads overrides.
  if (const char* threads = std::getenv("ZELVAN_THREADS"); threads != nullptr && *threads != '\0') {
    if (const std::optional<unsigned> count = ParseWorkerCount(threads)) {
      options.pass.threads = *count;
    } else {
      error = std::string("ZELVAN_THREADS must be a whole number from 1 to 256, not ") +
              ShellQuote(threads);
    }
  }
  if (error.empty()) error = ParseArguments(args, options);
  if (!error.empty()) {
    err << kProgram << ": " << error << "\n\n" << Usage();
    return kExitUsage;
  }
  if (options.help || options.version) {
    if (options.help) {
      out << Usage();
    } else {
      out << kProgram << ' ' << kVersion << '\n';
    }
    return FinishOutput(out, err, kExitOk);
  }
  if (options.check) return Check(*options.check, options.pass.table, options.pass.allow, err);
  if (options.checkSources) return CheckSources(options, err);
  if (options.store) return Store(*options.store, in, err);

  // A line-by-line list longer than this slows the server down on every
  // request; the notice names the form that looks an address up at once.
  options.pass.longList = 10000;
  ConsoleToolkit toolkit(out, err);
  SourceSlots slots;
  for (const SlotInfo& info : kSlotInfo)
    slots[info.slot].path = SlotPath(options, info);
  // One code reads each file once anyway: reading it in pieces costs
  // no memory for whole files. More codes share the files loaded once.
  options.pass.program = kProgram;
  options.pass.stream = !options.all && (options.codes.size() == 1 || options.name);
  DenyList denyList(slots, options.pass, files);
  // Each Write is shown as it ends; the exit status is what they did.
  bool failed = false;
  std::vector<ListResult> lists;
  const auto show = [&](const WriteResult& result) {
    ShowResult(result, toolkit);
    failed = failed || result.failed();
    lists.insert(lists.end(), result.lists.begin(), result.lists.end());
  };
  if (options.all) {
    show(denyList.Write(Plan::EveryCode()));
  } else if (options.name) {
    show(denyList.Write(Plan::Named(*options.name, options.codes)));
  } else {
    for (const std::string& code : options.codes)
      show(denyList.Write(Plan::OneCode(code)));
  }

  if (options.summary && !WriteSummary(*options.summary, lists, options.pass.family, err))
    failed = true;
  return FinishOutput(out, err, failed ? kExitFailure : kExitOk);
}

}  // namespace

int RunZelvanDeny(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  FileCalls& files, std::istream& in) {
  try {
    return Run(args, out, err, files, in);
  } catch (const std::bad_alloc&) {
    // The engine fails a Write that runs out of memory on its own; this is
    // for what lies around it.
    err << kProgram << ": not enough memory\n" << std::flush;
    return kExitFailure;
  }
}

}  // namespace zelvan
