#include "passreport.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(PassReportTest, SaysWhereAndHowManyWithCrLfAndAnEmptyLastLine) {
  struct Case {
    const char* name;
    PassFacts facts;
    const char* report;
  };
  const Case cases[] = {
      {"Ipv4",
       {"CN", "/rir/_CN.deny", 256, 0, false, "", 0},
       "CN 地域の Deny from を、\r\n/rir/_CN.deny\r\nに保存されました。これで、256 "
       "個のマシンを拒否できる。\r\n\r\n"},
      {"Ipv4Skipped",
       {"KR", "_KR.deny", 0, 3, false, "", 0},
       "KR 地域の Deny from を、\r\n_KR.deny\r\nに保存されました。これで、0 "
       "個のマシンを拒否できる。\r\n不正な ipv4 レコード 3 件を飛ばしました。\r\n\r\n"},
      {"BeyondThirtyTwoBits",
       {"", "_.deny", 6442450944, 0, false, "", 0},
       " 地域の Deny from を、\r\n_.deny\r\nに保存されました。これで、6442450944 "
       "個のマシンを拒否できる。\r\n\r\n"},
      {"Ipv6WithBothSkipped",
       {"JP", "/r/_JP.deny", 1024, 1, true, "340282366920938463463374607431768211456", 2},
       "JP 地域の Deny from を、\r\n/r/_JP.deny\r\nに保存されました。これで、1024 "
       "個のマシンを拒否できる。\r\nIPv6 では、340282366920938463463374607431768211456 "
       "個のアドレスを拒否できる。\r\n不正な ipv4 レコード 1 件を飛ばしました。\r\n不正な ipv6 "
       "レコード 2 件を飛ばしました。\r\n\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PassReport(c.facts), c.report) << c.name;
}

}  // namespace
}  // namespace zelvan
