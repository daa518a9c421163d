#include "lineform.h"

#include <gtest/gtest.h>

#include <string>

#include "passoptions.h"

namespace zelvan {
namespace {

TEST(LineFormTest, EveryFormDeniesOrAllowsTheBlockInItsReadersWords) {
  struct Case {
    LineForm form;
    bool allow;
    const char* line;
  };
  const Case cases[] = {
      {LineForm::kApache, false, "    Deny from 1.0.1.0/24\n"},
      {LineForm::kApache, true, "    Allow from 1.0.1.0/24\n"},
      {LineForm::kApache24, false, "    Require not ip 1.0.1.0/24\n"},
      {LineForm::kApache24, true, "    Require ip 1.0.1.0/24\n"},
      {LineForm::kNginx, false, "deny 1.0.1.0/24;\n"},
      {LineForm::kNginx, true, "allow 1.0.1.0/24;\n"},
      {LineForm::kCidr, false, "1.0.1.0/24\n"},
      {LineForm::kCidr, true, "1.0.1.0/24\n"},
      {LineForm::kNginxGeo, false, "1.0.1.0/24 1;\n"},
      {LineForm::kNginxGeo, true, "1.0.1.0/24 1;\n"},
  };
  for (const Case& c : cases) {
    std::string out = "#  Sum is 0\n";
    AppendBlockLine(out, c.form, c.allow, "1.0.1.0/24");
    EXPECT_EQ(out, std::string("#  Sum is 0\n") + c.line) << c.line;
  }
}

TEST(LineFormTest, FormsReadAsAWhole_AreNamedAfterTheirLoader) {
  EXPECT_STREQ(DenyFileExtension(LineForm::kNginxGeo), ".geo");
  for (const LineForm form :
       {LineForm::kApache, LineForm::kApache24, LineForm::kNginx, LineForm::kCidr})
    EXPECT_STREQ(DenyFileExtension(form), ".deny");
}

}  // namespace
}  // namespace zelvan
