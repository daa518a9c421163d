#ifndef ZELVAN_OTHERUSER_H
#define ZELVAN_OTHERUSER_H

#include <unistd.h>

#include <gtest/gtest.h>

namespace zelvan {

// While it lives, a process that runs as root works as the account nobody,
// whose writes the files' modes refuse (root's they do not refuse), so that a
// read-only file or folder is read-only to the window too. A process of
// another account is refused by the modes already and stays as it is.
class AsAnotherUser {
 public:
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNogroup = 65534;

  AsAnotherUser() {
    if (::geteuid() != 0) return;
    // Root's groups would let it in through a group's bits.
    EXPECT_EQ(::setegid(kNogroup), 0);
    EXPECT_EQ(::seteuid(kNobody), 0);
    switched_ = true;
  }
  ~AsAnotherUser() {
    if (!switched_) return;
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
  AsAnotherUser(const AsAnotherUser&) = delete;
  AsAnotherUser& operator=(const AsAnotherUser&) = delete;

 private:
  bool switched_ = false;
};

}  // namespace zelvan

#endif  // ZELVAN_OTHERUSER_H
