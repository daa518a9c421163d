#include "denyfilepath.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(DenyFilePathTest, PutsTheDenyFileInTheSlotsFolder) {
  struct Case {
    const char* slotPath;
    const char* code;
    const char* denyPath;
  };
  const Case cases[] = {
      {"/rir/delegated-apnic-extended-latest", "CN", "/rir/_CN.deny"},
      {"x.txt", "CN", "x.txt_CN.deny"},
      // The separator at the first character is the root folder.
      {"/data", "CN", "/_CN.deny"},
      {"/", "CN", "/_CN.deny"},
      {"", "CN", "_CN.deny"},
      {"./delegated-arin-extended-latest", "US", "./_US.deny"},
      {"/a/b/", "KR", "/a/b/_KR.deny"},
      {"//x", "KR", "//_KR.deny"},
      {"C:\\rir\\delegated-apnic-extended-latest", "CN",
       "C:\\rir\\delegated-apnic-extended-latest_CN.deny"},
      {"/rir/delegated-lacnic-extended-latest", "", "/rir/_.deny"},
      {"/rir/f", "cn", "/rir/_cn.deny"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DenyFilePath(c.slotPath, c.code), c.denyPath) << c.slotPath;
}

}  // namespace
}  // namespace zelvan
