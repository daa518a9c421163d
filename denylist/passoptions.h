#ifndef ZELVAN_PASSOPTIONS_H
#define ZELVAN_PASSOPTIONS_H

namespace zelvan {

// Which records of the code a pass selects.
enum class Family { kIpv4, kIpv6, kBoth };

// The form of a deny line, after the server or tool that reads the file.
enum class LineForm {
  kApache,    // "    Deny from X": Apache 2.2, and 2.4 with mod_access_compat
  kApache24,  // "    Require not ip X", inside <RequireAll>
  kNginx,     // "deny X;"
  kCidr,      // "X" alone, for firewalls and set loaders
};

// What a pass writes. The window always writes the defaults.
struct PassOptions {
  Family family = Family::kIpv4;
  LineForm form = LineForm::kApache;
};

}  // namespace zelvan

#endif  // ZELVAN_PASSOPTIONS_H
