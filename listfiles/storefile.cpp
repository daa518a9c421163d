#include "storefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "denyfile.h"
#include "shellquote.h"
#include "temporaryfiles.h"

namespace zelvan {
namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Writes all of bytes; false with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool StoreFile(const std::string& path, std::string_view bytes, std::string* error) {
  std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  if (name.empty() || name == "." || name == "..") {
    *error = ShellQuote(path) + " names no file";
    return false;
  }
  if (folder.empty()) folder = ".";
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    *error = "cannot open the folder " + ShellQuote(folder) + ": " + std::strerror(errno);
    return false;
  }
  std::string temporary;
  int handle = -1;
  int fd = -1;
  const auto fail = [&](const std::string& why) {
    *error = "cannot write " + ShellQuote(path) + ": " + why;
    return false;
  };
  const auto run = [&]() -> bool {
    struct stat info {};
    if (::fstat(folderFd, &info) != 0) return fail(std::strerror(errno));
    const uid_t me = ::geteuid();
    if ((info.st_uid != me && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return fail("its folder " + ShellQuote(folder) + " (owner " + std::to_string(info.st_uid) +
                  ", mode " + Octal(info.st_mode) +
                  ") can be written by other users than this one and root, who could plant a link "
                  "or race the new file there");
    struct stat old {};
    if (::fstatat(folderFd, name.c_str(), &old, 0) == 0 && S_ISDIR(old.st_mode))
      return fail("it is a folder");
    // Known to the signal handler, so that a run ended meanwhile leaves no new file.
    fd = CreateReplacement(folderFd, name, temporary, handle);
    if (fd < 0) {
      temporary.clear();
      // Every name tried was taken: the system has no reason to give.
      if (errno == EEXIST) return fail("cannot make a new file in its folder");
      return fail("cannot make a new file in its folder: " + std::string(std::strerror(errno)));
    }
    if (!WriteAll(fd, bytes) || ::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
      return fail(std::strerror(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(std::strerror(errno));
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0)
      return fail(std::strerror(errno));
    ForgetReplacement(handle);
    handle = -1;
    temporary.clear();
    // The rename itself on disk; the file is whole either way.
    if (::fsync(folderFd) != 0)
      return fail("written, but its folder cannot be stored: " + std::string(std::strerror(errno)));
    return true;
  };
  const bool done = run();
  if (fd >= 0) ::close(fd);
  // Removed before it is forgotten, so that a signal in between still finds it.
  if (!temporary.empty()) ::unlinkat(folderFd, temporary.c_str(), 0);
  ForgetReplacement(handle);
  ::close(folderFd);
  return done;
}

}  // namespace zelvan
