#ifndef ZELVAN_TESTS_FILESIZELIMIT_H
#define ZELVAN_TESTS_FILESIZELIMIT_H

#include <signal.h>
#include <sys/resource.h>

namespace zelvan::testing {

// Limits the size of files written while it lives. SIGXFSZ is ignored as the
// programs ignore it, so that a write past the limit fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction_);
    ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
    rlimit limit = oldLimit_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
    ::sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction oldAction_ {};
  rlimit oldLimit_{};
};

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_FILESIZELIMIT_H
