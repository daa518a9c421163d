// Fuzzes the one rule of which records a code owns, through whole Writes:
// the input is the text of two registries' files, and the list that --all
// writes for each code must be byte for byte the list that a Write of that
// code alone writes, in the form, family and merging the input chooses.
// One thread and files in memory (tmpfs where there is one), so that it
// runs a thousand inputs a second and more.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "denylist.h"
#include "fuzzcheck.h"
#include "sourceslot.h"
#include "tempdir.h"
#include "toolkit.h"

namespace zelvan::fuzz {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Keeps nothing: the lists are what is compared, and a log that grows with
// every report would cost more than the Writes.
class QuietToolkit : public Toolkit {
 public:
  void SetDlgItemText(int, const std::string&) override {}
  std::string GetDlgItemText(int) override { return {}; }
  void MessageBox(const std::string&, const std::string&, BoxOwner) override {}
  void Notice(const std::string&) override {}
  std::optional<std::string> GetOpenFileName(const OpenFileRequest&) override {
    return std::nullopt;
  }
  void WriteProfileString(const char*, const char*, const std::string&) override {}
};

// The codes whose lists are compared for one input: enough to meet every
// kind of line, few enough to stay fast.
constexpr std::size_t kMostCodes = 3;

constexpr LineForm kForms[] = {LineForm::kApache, LineForm::kCidr, LineForm::kNft,
                               LineForm::kIpset};
constexpr Family kFamilies[] = {Family::kIpv4, Family::kIpv6, Family::kBoth};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(listing))
      if (entry->d_name[0] == '_') names.emplace_back(entry->d_name);
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Empty(const std::string& folder) {
  for (const std::string& name : FilesIn(folder))
    ::unlink((folder + "/" + name).c_str());
}

// A fresh folder below /dev/shm when it is there: the lists never reach a disk.
std::string MakeRoot() {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zelvan-allcodes-XXXXXX";
  Check(::mkdtemp(pattern.data()) != nullptr, "no folder for the files");
  return pattern;
}

struct Folders {
  Folders() : root(MakeRoot()), sources(root + "/sources"), all(root + "/all"), one(root + "/one") {
    for (const std::string* folder : {&sources, &all, &one})
      ::mkdir(folder->c_str(), 0700);
  }
  ~Folders() {
    Empty(all);
    Empty(one);
    for (const SlotInfo& info : kSlotInfo)
      ::unlink((sources + "/" + info.fileName).c_str());
    for (const std::string* folder : {&sources, &all, &one, &root})
      ::rmdir(folder->c_str());
  }
  const std::string root;
  const std::string sources;
  const std::string all;
  const std::string one;
};

}  // namespace
}  // namespace zelvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvan;
  using namespace zelvan::fuzz;
  static const Folders folders;
  if (size == 0) return 0;
  // The first byte chooses the form, the family and merging; the rest is cut
  // in two files where the second byte says.
  const std::uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = text.empty() ? 0 : (size > 1 ? data[1] : 0) % (text.size() + 1);
  // The other slots' files stay empty: they are written once.
  static const bool emptyFilesWritten = [] {
    for (const SlotInfo& info : kSlotInfo)
      if (info.slot != 2 && info.slot != 3) WriteFile(folders.sources + "/" + info.fileName, "");
    return true;
  }();
  static_cast<void>(emptyFilesWritten);
  for (const SlotInfo& info : kSlotInfo)
    if (info.slot == 2 || info.slot == 3)
      WriteFile(folders.sources + "/" + info.fileName,
                info.slot == 2 ? text.substr(0, cut) : text.substr(cut));
  Empty(folders.all);
  Empty(folders.one);

  PassOptions options;
  options.form = kForms[choice % std::size(kForms)];
  options.family = kFamilies[choice / 4 % std::size(kFamilies)];
  options.merge = (choice & 0x10) != 0;
  options.threads = 1;
  // Now and then small pieces, whose borders fall inside lines.
  if ((choice & 0x20) != 0) options.pieceSize = 1 + choice % 37;
  SourceSlots slots;
  for (const SlotInfo& info : kSlotInfo)
    slots[info.slot].path = folders.sources + "/" + info.fileName;

  QuietToolkit toolkit;
  PassOptions allOptions = options;
  allOptions.outFolder = folders.all;
  DenyList(slots, toolkit, allOptions).WriteAll();
  const std::vector<std::string> lists = FilesIn(folders.all);

  PassOptions oneOptions = options;
  oneOptions.outFolder = folders.one;
  oneOptions.stream = true;
  DenyList single(slots, toolkit, oneOptions);
  for (std::size_t i = 0; i < lists.size() && i < kMostCodes; ++i) {
    const std::string& name = lists[i];
    const std::string code = name.substr(1, name.find('.', 1) - 1);
    single.WriteCommand(code);
    Check(ReadFile(folders.one + "/" + name) == ReadFile(folders.all + "/" + name),
          "--all and a Write of " + code + " alone wrote other lists");
  }
  return 0;
}
