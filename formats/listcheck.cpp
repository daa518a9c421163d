#include "listcheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "delegable.h"
#include "forms.h"
#include "ipv4record.h"
#include "ipv6record.h"
#include "listsums.h"
#include "shellquote.h"
#include "textparts.h"

namespace zelvan {
namespace {

enum class Families { kIpv4 = 1, kIpv6 = 2, kEither = 3 };

// A block as zelvan-deny writes it, "1.0.1.0/24" or "2001:200::/23", of the
// families allowed: a network address and its prefix length, holding no
// special-purpose address (so neither 0.0.0.0/0 nor 10.0.0.0/8), as no
// block of a list does.
bool IsBlock(std::string_view text, Families families) {
  const std::size_t slash = text.find('/');
  int prefix = 0;
  if (slash == std::string_view::npos || !ReadPrefixLength(text.substr(slash + 1), prefix))
    return false;
  const std::string_view address = text.substr(0, slash);
  std::uint32_t ipv4 = 0;
  if ((static_cast<int>(families) & 1) != 0 && ParseIpv4(address, ipv4)) {
    if (prefix > 32) return false;
    const std::uint32_t host =
        prefix == 0 ? ~std::uint32_t{0} : (std::uint32_t{1} << (32 - prefix)) - 1;
    return (ipv4 & host) == 0 && !OverlapsSpecial(Ipv4Range{ipv4, ipv4 | host});
  }
  Uint128 ipv6 = 0;
  if ((static_cast<int>(families) & 2) != 0 && ParseIpv6(address, ipv6)) {
    return IsIpv6Block(ipv6, prefix) && !OverlapsSpecial(ipv6, Ipv6BlockLast(ipv6, prefix));
  }
  return false;
}

// Text that every reader takes as the rest of a comment: no control
// character, and no backslash at the end, which would make Apache read
// the next line as part of it.
bool IsPlainText(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) &&
         !EndsWith(text, "\\");
}

// The comment lines zelvan-deny writes, their text between `start` and
// `end`: the sums after each registry's part, and the provenance of a
// replaced list.
bool IsCommentText(std::string_view text) {
  std::string_view rest = text;
  if (TakePrefix(rest, kSumText)) {
    TakePrefix(rest, "-");
    return IsDecimal(rest);
  }
  if (TakePrefix(rest, kIpv6SumText)) return IsDecimal(rest);
  if (StartsWith(text, kWrittenByText) && EndsWith(text, " from:")) return IsPlainText(text);
  if (StartsWith(text, "   ")) return IsPlainText(text);
  return false;
}

// The line-by-line forms that share an extension: the first block line
// tells which one the list is in, and every other must be in the same. Allow
// lines only when asked for: in a deny list one would let in what the
// server's own rules after the list deny.
class BlockLineChecker : public LineChecker {
 public:
  BlockLineChecker(std::string_view extension, bool allowLines) {
    for (const bool allow : {false, true}) {
      for (const Form& form : Forms()) {
        if (form.kind != FormKind::kLines || extension != form.extension) continue;
        const BlockLineText text = allow ? form.allow : form.deny;
        if (std::find_if(shapes_.begin(), shapes_.end(), [&](const Shape& shape) {
              return shape.text.before == text.before && shape.text.after == text.after;
            }) == shapes_.end())
          shapes_.push_back({text, allow && !allowLines});
      }
    }
  }

  std::optional<std::string> Check(std::string_view line) override {
    if (chosen_ != nullptr) {
      if (Fits(chosen_->text, line)) return std::nullopt;
      return std::string("holds no block line of the form of the lines before it");
    }
    for (const Shape& shape : shapes_) {
      if (!Fits(shape.text, line)) continue;
      if (shape.refused) return std::string("holds an allow line, which only --allow lists hold");
      chosen_ = &shape;
      return std::nullopt;
    }
    return std::string("holds neither a block line nor a comment that zelvan-deny writes");
  }

 private:
  static bool Fits(const BlockLineText& shape, std::string_view line) {
    if (!StartsWith(line, shape.before) || !EndsWith(line, shape.after) ||
        line.size() < shape.before.size() + shape.after.size())
      return false;
    line.remove_prefix(shape.before.size());
    line.remove_suffix(shape.after.size());
    return IsBlock(line, Families::kEither);
  }

  struct Shape {
    BlockLineText text;
    bool refused;  // an allow line, not asked for
  };
  std::vector<Shape> shapes_;
  const Shape* chosen_ = nullptr;
};

// The names of a list's sets, CODE_v4 and CODE_v6, after its code.
struct SetNames {
  explicit SetNames(std::string_view code)
      : ipv4(FamilyListName(std::string(code), false)),
        ipv6(FamilyListName(std::string(code), true)) {}

  // The family a set's name says, or nothing for another set.
  std::optional<Families> FamilyOf(std::string_view set) const {
    if (set == ipv4) return Families::kIpv4;
    if (set == ipv6) return Families::kIpv6;
    return std::nullopt;
  }
  // Why a line that names another set is refused.
  std::string Refusal(std::string_view set) const {
    return "names the set " + ShellQuote(set) + ", not " + ipv4 + " or " + ipv6;
  }

  std::string ipv4;
  std::string ipv6;
};

// Takes a set's name, up to the next space (or the end), off the front.
std::string_view TakeWord(std::string_view& text) {
  const std::size_t end = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// nft: the commands that replace the list's sets in the table and nothing
// else, so that no other table, set or rule of the host can be touched.
class NftLines : public LineChecker {
 public:
  NftLines(std::string_view code, const std::string& table) : sets_(code), table_(table) {}

  std::optional<std::string> Check(std::string_view line) override {
    std::string_view rest = line;
    if (TakePrefix(rest, "add table inet ")) {
      if (rest == table_) return std::nullopt;
      return "names the table " + ShellQuote(rest) + ", not " + ShellQuote(table_);
    }
    std::string command;
    for (const char* head : {"add set inet ", "flush set inet ", "add element inet "}) {
      if (TakePrefix(rest, head)) {
        command = head;
        break;
      }
    }
    if (command.empty()) return std::string("holds no command that zelvan-deny writes for nft");
    if (!TakePrefix(rest, table_) || !TakePrefix(rest, " "))
      return "names another table than " + ShellQuote(table_);
    const std::string_view set = TakeWord(rest);
    const std::optional<Families> family = sets_.FamilyOf(set);
    if (!family) return sets_.Refusal(set);
    if (command == "flush set inet ") {
      if (rest.empty()) return std::nullopt;
    } else if (command == "add set inet ") {
      const std::string type = *family == Families::kIpv4 ? "ipv4_addr" : "ipv6_addr";
      if (rest == " { type " + type + "; flags interval; auto-merge; }" ||
          rest == " { type " + type + "; flags interval; }")
        return std::nullopt;
    } else if (TakePrefix(rest, " { ") && EndsWith(rest, " }")) {
      rest.remove_suffix(2);
      while (true) {
        const std::size_t comma = rest.find(", ");
        if (!IsBlock(rest.substr(0, comma), *family))
          return std::string("holds an element that is no block of the set's family");
        if (comma == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(comma + 2);
      }
    }
    return std::string("holds more than the command that zelvan-deny writes");
  }

 private:
  SetNames sets_;
  const std::string& table_;
};

// ipset: the commands that fill a new set and swap it in for the list's
// live one, and nothing else: no other set can be changed or destroyed.
class IpsetLines : public LineChecker {
 public:
  explicit IpsetLines(std::string_view code) : sets_(code) {}

  std::optional<std::string> Check(std::string_view line) override {
    std::string_view rest = line;
    std::string_view command = TakeWord(rest);
    if (!TakePrefix(rest, " "))
      return std::string("holds no command that zelvan-deny writes for ipset");
    std::string_view set = TakeWord(rest);
    const bool fresh = EndsWith(set, "-new");
    if (fresh) set.remove_suffix(4);
    const std::optional<Families> family = sets_.FamilyOf(set);
    if (!family) return sets_.Refusal(set);
    if (command == "create") {
      std::string_view maxelem = rest;
      if (TakePrefix(maxelem, std::string(" hash:net family ") +
                                  (*family == Families::kIpv4 ? "inet" : "inet6") + " maxelem ") &&
          EndsWith(maxelem, " -exist")) {
        maxelem.remove_suffix(7);
        if (IsDecimal(maxelem)) return std::nullopt;
      }
    } else if (command == "add" && fresh) {
      if (TakePrefix(rest, " ") && IsBlock(rest, *family)) return std::nullopt;
    } else if ((command == "flush" || command == "destroy") && fresh) {
      if (rest.empty()) return std::nullopt;
    } else if (command == "swap" && fresh) {
      // `set`, its "-new" cut off, names the live set.
      if (TakePrefix(rest, " ") && rest == set) return std::nullopt;
    } else {
      return std::string("holds no command that zelvan-deny writes for ipset");
    }
    return std::string("holds more than the command that zelvan-deny writes");
  }

 private:
  SetNames sets_;
};

// The form of the list `name`, "_" CODE and a form's extension, and the
// code; null when no form writes a list of that name.
const Form* FormOfList(std::string_view name, std::string_view& code) {
  const std::size_t dot = name.rfind('.');
  if (name.size() < 2 || name[0] != '_' || dot == std::string_view::npos || dot < 2) return nullptr;
  code = name.substr(1, dot - 1);
  const std::string_view extension = name.substr(dot);
  for (const Form& form : Forms())
    if (extension == form.extension) return &form;
  return nullptr;
}

// The checker for a list of the form: the form's own, or the one for the
// line-by-line forms, which share an extension and so one checker.
std::unique_ptr<LineChecker> CheckerFor(const Form& form, std::string_view code,
                                        const std::string& table, bool allowLines) {
  if (form.checker == nullptr)
    return std::make_unique<BlockLineChecker>(form.extension, allowLines);
  if (form.nameProblem != nullptr && form.nameProblem(std::string(code)) != nullptr) return nullptr;
  return form.checker(code, table);
}

// Closes a descriptor when it goes.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

std::string SystemReason(int error) {
  return std::strerror(error);
}

// Reads the list `name` in the folder without following a link; false with
// the reason when it is no regular file, too large or cannot be read.
bool ReadList(int folderFd, const char* name, std::string& text, std::string& why) {
  const Descriptor file(
      ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    why = errno == ELOOP ? "a link, which the check does not follow"
                         : "cannot be opened: " + SystemReason(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) {
    why = "cannot be read: " + SystemReason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    why = "no regular file";
    return false;
  }
  if (static_cast<unsigned long long>(info.st_size) > kMaxCheckedListSize) {
    why = "larger than the " + std::to_string(kMaxCheckedListSize) + " bytes a list may have";
    return false;
  }
  text.clear();
  // One byte more than the cap tells a file that grew meanwhile.
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t read = ::read(file.fd, &text[got], text.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      why = "cannot be read: " + SystemReason(errno);
      return false;
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
    if (got > kMaxCheckedListSize) {
      why = "larger than the " + std::to_string(kMaxCheckedListSize) + " bytes a list may have";
      return false;
    }
    if (got == text.size()) text.resize(text.size() * 2);
  }
  text.resize(got);
  return true;
}

}  // namespace

std::unique_ptr<LineChecker> NftChecker(std::string_view code, const std::string& table) {
  return std::make_unique<NftLines>(code, table);
}

std::unique_ptr<LineChecker> IpsetChecker(std::string_view code, const std::string&) {
  return std::make_unique<IpsetLines>(code);
}

bool IsBlockText(std::string_view text, bool ipv6) {
  return IsBlock(text, ipv6 ? Families::kIpv6 : Families::kIpv4);
}

bool CheckListText(std::string_view name, std::string_view text, const std::string& table,
                   bool allowLines, std::string* error) {
  std::string_view code;
  const Form* form = FormOfList(name, code);
  const std::unique_ptr<LineChecker> checker =
      form == nullptr ? nullptr : CheckerFor(*form, code, table, allowLines);
  if (checker == nullptr) {
    *error = "no list that zelvan-deny writes (_CODE and the extension of a form)";
    return false;
  }
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      *error = "line " + std::to_string(number) + ": has no line end (the list is cut short)";
      return false;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::string_view open = form->commentStart != nullptr ? form->commentStart : "";
    const std::string_view close = form->commentEnd != nullptr ? form->commentEnd : "";
    if (!open.empty() && StartsWith(line, open)) {
      const std::string_view forbidden =
          form->commentForbids != nullptr ? form->commentForbids : "";
      if (EndsWith(line, close) && line.size() >= open.size() + close.size()) {
        const std::string_view comment =
            line.substr(open.size(), line.size() - open.size() - close.size());
        // A comment that ends early could hide anything after its end.
        if (IsCommentText(comment) &&
            (forbidden.empty() || comment.find(forbidden) == std::string_view::npos))
          continue;
      }
      *error = "line " + std::to_string(number) + ": holds a comment that zelvan-deny never writes";
      return false;
    }
    if (const std::optional<std::string> why = checker->Check(line)) {
      *error = "line " + std::to_string(number) + ": " + *why;
      return false;
    }
  }
  return true;
}

bool CheckListFolder(const std::string& folder, const std::string& table, bool allowLines,
                     std::vector<std::string>* problems) {
  const std::size_t before = problems->size();
  const int folderFd =
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (folderFd < 0) {
    problems->push_back(ShellQuote(folder) + ": " +
                        (errno == ELOOP || errno == ENOTDIR
                             ? std::string("no folder, or a link, which the check does not follow")
                             : "cannot be opened: " + SystemReason(errno)));
    return false;
  }
  const Descriptor folderOwner(folderFd);
  // The entries are read from a descriptor of their own: closedir closes it.
  DIR* entries = ::fdopendir(::dup(folderFd));
  if (entries == nullptr) {
    problems->push_back(ShellQuote(folder) + ": cannot be read: " + SystemReason(errno));
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(entries)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    errno = 0;
  }
  const int readError = errno;
  ::closedir(entries);
  if (readError != 0) {
    problems->push_back(ShellQuote(folder) + ": cannot be read: " + SystemReason(readError));
    return false;
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  std::string text;
  for (const std::string& name : names) {
    std::string why;
    if (!ReadList(folderFd, name.c_str(), text, why) ||
        !CheckListText(name, text, table, allowLines, &why))
      problems->push_back(ShellQuote(prefix + name) + ": " + why);
  }
  return problems->size() == before;
}

}  // namespace zelvan
