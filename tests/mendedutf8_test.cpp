#include "mendedutf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvan {
namespace {

TEST(MendedUtf8Test, EachByteThatIsNoUtf8_BecomesUFFFDAndTheRestStays) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string mended;
  };
  const Case cases[] = {
      {"", ""},
      {"delegated-apnic-extended-latest", "delegated-apnic-extended-latest"},
      {"d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xf0\x9f\x98\x80",
       "d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xf0\x9f\x98\x80"},
      {"d\xe9l\xe9gu\xe9", "d" + fffd + "l" + fffd + "gu" + fffd},
      {"\xe6\x97", fffd + fffd},
      {"\xc0\xaf", fffd + fffd},
      {"\xed\xa0\x80", fffd + fffd + fffd},
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\x80z\xff", fffd + "z" + fffd},
      {fffd, fffd},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MendedUtf8(c.text), c.mended) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace zelvan
