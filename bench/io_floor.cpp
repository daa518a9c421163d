// io_floor [--threads N] [--durable] [--lists DIR --out DIR] FILE...
//
// The least that any program making zelvan-deny's lists pays on this machine:
// it reads FILE... and writes files of the sizes of the lists (_CODE.*) in
// DIR, with nothing in between. compare.sh times it beside each goal, so that
// a goal can be set against what the kernel and the disk leave for the work
// itself.
//
// One thread reads each file front to back in 128 KiB reads, as cat does; N
// threads read pieces of 256 KiB side by side. The lists are written with one
// write each into new files in OUT, by N threads; --durable writes each under
// a temporary name, flushes it, renames it over and flushes OUT at the end, as
// a replacing run must.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kStreamRead = 128 * 1024;
constexpr std::size_t kPiece = 256 * 1024;
constexpr std::size_t kPage = 4096;

struct Input {
  int fd;
  std::size_t size;
};

struct List {
  std::string name;
  std::size_t size;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "io_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Page-aligned, as the kernel copies into such a buffer at full speed.
std::unique_ptr<char, decltype(&std::free)> PageBuffer(std::size_t bytes) {
  void* data = nullptr;
  // It gives its error back rather than in errno, which Fail reports.
  if (const int error = posix_memalign(&data, kPage, bytes); error != 0) {
    errno = error;
    Fail("memory");
  }
  return {static_cast<char*>(data), &std::free};
}

// Runs work(worker) on `threads` threads, this one among them.
template <typename Work>
void OnThreads(unsigned threads, Work work) {
  std::vector<std::thread> others;
  for (unsigned worker = 1; worker < threads; ++worker)
    others.emplace_back(work, worker);
  work(0u);
  for (std::thread& other : others)
    other.join();
}

void ReadAll(const std::vector<Input>& inputs, unsigned threads) {
  if (threads == 1) {
    const auto buffer = PageBuffer(kStreamRead);
    for (const Input& input : inputs) {
      ::posix_fadvise(input.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      ssize_t got = 0;
      while ((got = ::read(input.fd, buffer.get(), kStreamRead)) > 0) {
      }
      if (got < 0) Fail("read");
    }
    return;
  }
  // The files' pieces in turn, as zelvan-deny hands them out.
  std::vector<std::pair<const Input*, std::size_t>> pieces;
  for (std::size_t offset = 0, added = 1; added != 0; offset += kPiece) {
    added = 0;
    for (const Input& input : inputs) {
      if (offset >= input.size) continue;
      pieces.emplace_back(&input, offset);
      ++added;
    }
  }
  std::vector<std::unique_ptr<char, decltype(&std::free)>> buffers;
  for (unsigned worker = 0; worker < threads; ++worker)
    buffers.push_back(PageBuffer(kPiece));
  std::atomic<std::size_t> next{0};
  OnThreads(threads, [&](unsigned worker) {
    for (std::size_t i; (i = next++) < pieces.size();)
      if (::pread(pieces[i].first->fd, buffers[worker].get(), kPiece,
                  static_cast<off_t>(pieces[i].second)) < 0)
        Fail("read");
  });
}

std::vector<List> ListsIn(const std::string& folder) {
  std::vector<List> lists;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) Fail(folder);
  while (const dirent* entry = ::readdir(dir)) {
    // The lists only (_CN.deny, _CN.nft, ...): never a copy of anything else.
    if (entry->d_name[0] != '_') continue;
    struct stat st {};
    const std::string path = folder + "/" + entry->d_name;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      lists.push_back({entry->d_name, static_cast<std::size_t>(st.st_size)});
  }
  ::closedir(dir);
  return lists;
}

void WriteAll(const std::vector<List>& lists, const std::string& out, unsigned threads,
              bool durable) {
  std::size_t largest = 1;
  for (const List& list : lists)
    largest = std::max(largest, list.size);
  const auto text = PageBuffer(largest);
  std::memset(text.get(), 'x', largest);
  std::atomic<std::size_t> next{0};
  OnThreads(threads, [&](unsigned) {
    for (std::size_t i; (i = next++) < lists.size();) {
      const std::string path = out + "/" + lists[i].name;
      const std::string written = durable ? out + "/." + lists[i].name + ".new" : path;
      const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) Fail(written);
      if (::write(fd, text.get(), lists[i].size) != static_cast<ssize_t>(lists[i].size))
        Fail(written);
      if (durable && ::fsync(fd) != 0) Fail(written);
      ::close(fd);
      if (durable && ::rename(written.c_str(), path.c_str()) != 0) Fail(path);
    }
  });
  if (durable) {
    const int dir = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) Fail(out);
    ::close(dir);
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 1;
  bool durable = false;
  std::string lists;
  std::string out;
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (arg == "--durable") {
      durable = true;
    } else if (arg == "--lists" && i + 1 < argc) {
      lists = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "Usage: io_floor [--threads N] [--durable] [--lists DIR --out DIR] FILE...\n");
      return 2;
    } else {
      const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || ::fstat(fd, &st) != 0) Fail(arg);
      inputs.push_back({fd, static_cast<std::size_t>(st.st_size)});
    }
  }
  ReadAll(inputs, threads);
  if (!lists.empty() && !out.empty()) WriteAll(ListsIn(lists), out, threads, durable);
  return 0;
}
