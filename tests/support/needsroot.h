#ifndef ZELVAN_TESTS_NEEDSROOT_H
#define ZELVAN_TESTS_NEEDSROOT_H

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// Tests of what another account can do need root, to own files as that
// account. CI runs as root, so there a missing root is a failure; elsewhere
// the test is skipped with a message.
#define ZELVAN_NEEDS_ROOT()                                                         \
  do {                                                                              \
    if (::geteuid() != 0) {                                                         \
      const char* ci = std::getenv("CI");                                           \
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "needs root in CI"; \
      GTEST_SKIP() << "needs root, to plant files as another user";                 \
    }                                                                               \
  } while (false)

namespace zelvan::testing {

// The account that plants files: nobody, on every Debian.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_NEEDSROOT_H
