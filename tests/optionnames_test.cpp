#include "optionnames.h"
#include "passoptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace zelvan {
namespace {

TEST(OptionNames, EveryFormAndFamily_HasOneSpellingThatReadsBackToIt) {
  std::set<std::string> spellings;
  for (const Form& row : Forms()) {
    const char* name = row.name;
    const LineForm form = row.id;
    EXPECT_EQ(LineFormNamed(name), form) << name;
    EXPECT_STREQ(NameOf(form), name);
    spellings.insert(name);
  }
  for (const auto& [name, family] : kFamilyNames) {
    EXPECT_EQ(FamilyNamed(name), family) << name;
    EXPECT_STREQ(NameOf(family), name);
    spellings.insert(name);
  }
  EXPECT_EQ(spellings.size(), Forms().size() + kFamilyNames.size());
}

TEST(OptionNames, OtherTexts_NameNothing) {
  for (const char* text :
       {"", "Apache", "nginx ", " cidr", "nginx_geo", "ipv4,ipv6", "IPv6", "4"}) {
    EXPECT_FALSE(LineFormNamed(text)) << '"' << text << '"';
    EXPECT_FALSE(FamilyNamed(text)) << '"' << text << '"';
  }
}

TEST(OptionNames, CommandLineOptions_NameWhatDiffersFromTheDefaults_InTheOrderOfTheHelp) {
  struct Case {
    const char* name;
    PassOptions options;
    const char* expected;
  };
  PassOptions everything;
  everything.form = LineForm::kNginx;
  everything.family = Family::kBoth;
  everything.merge = true;
  everything.replace = true;
  everything.outFolder = "/srv/my lists";
  everything.exceptFile = "/etc/zelvan/our own";
  PassOptions ipv6;
  ipv6.family = Family::kIpv6;
  PassOptions folder;
  folder.outFolder = "/srv/lists";
  PassOptions ours;
  ours.exceptFile = "/etc/zelvan/O'Brien's\tlist";
  PassOptions unchosen;  // what the window does not choose is not named
  unchosen.threads = 3;
  unchosen.stream = true;
  // The set itself is what a Write reads; the option names its file.
  unchosen.except = std::make_shared<AddressSet>();
  const Case cases[] = {
      {"defaults", PassOptions(), ""},
      {"everything", everything,
       "--format nginx --family both --merge --replace --out '/srv/my lists' --except "
       "'/etc/zelvan/our own'"},
      {"family alone", ipv6, "--family ipv6"},
      {"folder alone", folder, "--out /srv/lists"},
      {"addresses no list covers, quoted for the shell", ours,
       "--except '/etc/zelvan/O'\\''Brien'\\''s'$'\\t''list'"},
      {"options the window never sets", unchosen, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandLineOptions(c.options), c.expected) << c.name;
}

}  // namespace
}  // namespace zelvan
