#include "temporaryfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "forms.h"

namespace zelvan {
namespace {

constexpr std::size_t kSuffixLength = 6;
constexpr const char kSuffixCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A live run holds its replacement locked, but only from a moment after it
// made it; a file younger than this may be in that moment.
constexpr std::time_t kLeftoverAge = 10;

bool IsSuffixCharacter(char c) {
  return c != '\0' && std::strchr(kSuffixCharacters, c) != nullptr;
}

// The replacements being written, for the signal handler: a slot is taken
// (1), filled, then published (2); the handler reads only published slots.
struct Known {
  std::atomic<int> state{0};
  int folderFd = -1;
  char name[256] = {};
};
// Room for a whole batch of --all replacements, five files a code.
std::array<Known, 512> known;

extern "C" void RemoveAndEnd(int signal) {
  for (Known& entry : known)
    if (entry.state.load() == 2) ::unlinkat(entry.folderFd, entry.name, 0);
  // Ended as the signal ends a process, so that the caller sees which one.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  ::sigaction(signal, &defaultAction, nullptr);
  ::raise(signal);
}

}  // namespace

bool IsReplacementName(const std::string& name) {
  // "." "_" CODE "." EXTENSION "." SUFFIX, for the extension of every form.
  if (name.size() < 2 + kSuffixLength || name.compare(0, 2, "._") != 0) return false;
  const std::size_t suffix = name.size() - kSuffixLength;
  for (std::size_t i = suffix; i < name.size(); ++i)
    if (!IsSuffixCharacter(name[i])) return false;
  for (const Form& form : Forms()) {
    const std::string middle = std::string(form.extension) + ".";
    if (suffix >= 2 + middle.size() &&
        name.compare(suffix - middle.size(), middle.size(), middle) == 0)
      return true;
  }
  return false;
}

int CreateReplacement(int folderFd, const std::string& denyName, std::string& name, int& handle) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, kSuffixLength> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
      return -1;
    name = "." + denyName + ".";
    for (const unsigned char r : random)
      name += kSuffixCharacters[r % (sizeof kSuffixCharacters - 1)];
    // Known before it exists, so that a signal at any moment finds it.
    handle = RememberReplacement(folderFd, name);
    const int fd =
        ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      ForgetReplacement(handle);
      handle = -1;
      if (fd >= 0) {
        ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
      }
      if (reason == EEXIST) continue;
      errno = reason;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int RememberReplacement(int folderFd, const std::string& name) {
  if (name.size() >= sizeof(Known::name)) return -1;
  for (std::size_t i = 0; i < known.size(); ++i) {
    int expected = 0;
    if (!known[i].state.compare_exchange_strong(expected, 1)) continue;
    known[i].folderFd = folderFd;
    std::memcpy(known[i].name, name.c_str(), name.size() + 1);
    known[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetReplacement(int handle) {
  if (handle >= 0) known[static_cast<std::size_t>(handle)].state.store(0);
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &action, nullptr);
}

int LeftoverSweep::Sweep(int folderFd) {
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!seen_.emplace(folder.st_dev, folder.st_ino).second) return 0;
  }
  // A copy of the folder's descriptor, since closedir closes what it reads.
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return 0;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return 0;
  }
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsReplacementName(name)) continue;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat file {};
    struct stat named {};
    // Only our own, unlocked, old files, still under this name.
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid() &&
        now - file.st_mtime >= kLeftoverAge && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == file.st_dev && named.st_ino == file.st_ino &&
        ::unlinkat(folderFd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(listing);
  return removed;
}

}  // namespace zelvan
