// Fuzzes the one rule of which records a code owns, through whole Writes:
// the input is the text of two registries' files, and the list that --all
// writes for each code must be byte for byte the list that a Write of that
// code alone writes, in the form, family and merging the input chooses.
// One thread, the registries' files served from memory and the lists on
// tmpfs where there is one, so that it runs a thousand inputs a second.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "denylist.h"
#include "filecalls.h"
#include "fuzzcheck.h"
#include "showndenylist.h"
#include "sourceslot.h"
#include "tempdir.h"
#include "toolkit.h"

namespace zelvan::fuzz {
namespace {

using testing::ReadFile;
using testing::ShownDenyList;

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

// The registries' files as texts in memory, each open one under a number far
// above any that the system gives; every other file is the system's. A
// Write opens its sources some twenty times for each input: from memory that
// costs no system call.
class MemorySources : public FileCalls {
 public:
  // Where the file at `path` is served from; it is never a file on disk.
  std::string& operator[](const std::string& path) { return texts_[path]; }

  int Open(const char* path, int flags) override {
    const auto text = texts_.find(path);
    if (text == texts_.end()) return FileCalls::Open(path, flags);
    const int fd = nextFd_++;
    open_[fd] = &text->second;
    return fd;
  }
  int Fstat(int fd, struct stat* info) override {
    const std::string* text = TextOf(fd);
    if (text == nullptr) return FileCalls::Fstat(fd, info);
    *info = {};
    info->st_mode = S_IFREG | 0644;
    info->st_size = static_cast<off_t>(text->size());
    return 0;
  }
  int Advise(int fd, off_t offset, off_t length, int advice) override {
    return TextOf(fd) != nullptr ? 0 : FileCalls::Advise(fd, offset, length, advice);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    const std::string* text = TextOf(fd);
    if (text == nullptr) return FileCalls::Pread(fd, buffer, count, offset);
    if (offset < 0) {
      errno = EINVAL;
      return -1;
    }
    const auto from = std::min(static_cast<std::size_t>(offset), text->size());
    const std::size_t n = std::min(count, text->size() - from);
    std::memcpy(buffer, text->data() + from, n);
    return static_cast<ssize_t>(n);
  }
  int Close(int fd) override { return open_.erase(fd) > 0 ? 0 : FileCalls::Close(fd); }

 private:
  const std::string* TextOf(int fd) const {
    const auto open = open_.find(fd);
    return open != open_.end() ? open->second : nullptr;
  }

  std::map<std::string, std::string> texts_;
  std::map<int, const std::string*> open_;
  int nextFd_ = 1 << 24;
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

// The folders of the lists; the registries' files are named as in a folder
// "sources" beside them, which is never made.
struct Folders {
  Folders() : root(MakeRoot()), sources(root + "/sources"), all(root + "/all"), one(root + "/one") {
    for (const std::string* folder : {&all, &one})
      ::mkdir(folder->c_str(), 0700);
  }
  ~Folders() {
    Empty(all);
    Empty(one);
    for (const std::string* folder : {&all, &one, &root})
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
  static MemorySources sources;
  SourceSlots slots;
  for (const SlotInfo& info : kSlotInfo)
    slots[info.slot].path = folders.sources + "/" + info.fileName;
  // Once: a Write reads what is served, or both sides of every comparison
  // would be lists of nothing.
  static const bool served = [&] {
    sources[slots[2].path] = "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n";
    QuietToolkit toolkit;
    PassOptions options;
    options.outFolder = folders.one;
    options.stream = true;
    ShownDenyList(slots, toolkit, options, sources).WriteCommand("CN");
    return ReadFile(folders.one + "/_CN.deny").find("    Deny from 1.0.1.0/24\n") !=
           std::string::npos;
  }();
  Check(served, "the Writes do not read the files served from memory");
  // The other slots' files stay empty.
  for (const SlotInfo& info : kSlotInfo) {
    std::string& source = sources[slots[info.slot].path];
    if (info.slot == 2) source = text.substr(0, cut);
    if (info.slot == 3) source = text.substr(cut);
  }
  Empty(folders.all);
  Empty(folders.one);

  PassOptions options;
  options.form = kForms[choice % std::size(kForms)];
  options.family = kFamilies[choice / 4 % std::size(kFamilies)];
  options.merge = (choice & 0x10) != 0;
  options.threads = 1;
  // Now and then small pieces, whose borders fall inside lines.
  if ((choice & 0x20) != 0) options.pieceSize = 1 + choice % 37;

  QuietToolkit toolkit;
  PassOptions allOptions = options;
  allOptions.outFolder = folders.all;
  ShownDenyList(slots, toolkit, allOptions, sources).WriteAll();
  const std::vector<std::string> lists = FilesIn(folders.all);

  PassOptions oneOptions = options;
  oneOptions.outFolder = folders.one;
  oneOptions.stream = true;
  ShownDenyList single(slots, toolkit, oneOptions, sources);
  for (std::size_t i = 0; i < lists.size() && i < kMostCodes; ++i) {
    const std::string& name = lists[i];
    const std::string code = name.substr(1, name.find('.', 1) - 1);
    single.WriteCommand(code);
    Check(ReadFile(folders.one + "/" + name) == ReadFile(folders.all + "/" + name),
          "--all and a Write of " + code + " alone wrote other lists");
  }
  return 0;
}
