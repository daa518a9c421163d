#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cmyfile.h"
#include "denylist.h"
#include "lineform.h"
#include "resource.h"

namespace zelvan {
namespace {

bool IsCodeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether text starts with the word, looking no further than the first byte
// that differs, so that no byte behind a line's end is read.
bool StartsWith(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word)
    if (*text != *word) return false;
  return true;
}

// A record of the family: its code (the second field, when it is letters and
// digits only), whether it is IPv6, and where its type field ends. Empty for
// any other line. The line ends with a LF, or with a NUL at the end of the
// file; nothing behind that is read.
struct CodedLine {
  std::string_view code;
  bool ipv6 = false;
  char* typeEnd = nullptr;
};

CodedLine CodeOf(char* line, Family family) {
  char* p = line;
  // The registry's field is short: a plain loop beats a call.
  while (*p != '|' && *p != '\n' && *p != '\r' && *p != '\0')
    ++p;
  if (*p != '|') return {};
  char* const code = ++p;
  while (IsCodeCharacter(*p))
    ++p;
  if (p == code || *p != '|') return {};
  const bool ipv4 = StartsWith(p + 1, "ipv4|");
  const bool ipv6 = !ipv4 && StartsWith(p + 1, "ipv6|");
  if (!(ipv4 && HasIpv4(family)) && !(ipv6 && HasIpv6(family))) return {};
  return {std::string_view(code, static_cast<std::size_t>(p - code)), ipv6, p + 6};
}

}  // namespace

void DenyList::WriteAll() {
  // What one code has so far: the part of the file being read, the sums of
  // the parts written, and, when replacing, each deny file's new content.
  struct CodeRun {
    Part part;
    std::int64_t sum = 0;
    AddressCount ipv6Sum;
    int firstSlot = 0;
    bool failed = false;
    std::string path;
    std::map<std::string, std::string> replacements;
  };
  std::map<std::string, CodeRun, std::less<>> codes;
  // Most lines name a code met before: a hash finds it without comparing
  // names along the tree.
  std::unordered_map<std::string, CodeRun*> known;
  // Codes of two letters or digits, nearly all of them, by a table of their own.
  std::vector<CodeRun*> byTwo(128 * 128, nullptr);
  const auto TwoIndex = [](std::string_view code) {
    return static_cast<std::size_t>(code[0]) * 128 + static_cast<std::size_t>(code[1]);
  };
  bool readFailed = false;

  // Ends the code's part of slot `number` and appends it to the deny file,
  // or to the file's new content when replacing.
  const auto writePart = [&](const std::string& code, CodeRun& run, int number, Part& part) {
    txtOutPath_ = DenyPathOf(slots_[number], code);
    run.path = txtOutPath_;
    EndPart(part, run.sum, run.ipv6Sum);
    bool written = true;
    if (options_.replace) {
      run.replacements[txtOutPath_] += part.lines;
    } else {
      DenyFile file;
      if (!file.Open(txtOutPath_)) {
        Fail(kDenyOpenFailed, file);
        run.failed = true;
        part.Clear();
        return;
      }
      written = file.Write(part.lines);
      if (!file.Close()) written = false;
      if (!written) {
        Fail(kDenyWriteFailed, file);
        run.failed = true;
      }
    }
    if (written) {
      run.sum += part.sum;
      run.ipv6Sum.Add(part.ipv6Sum);
    }
    part.Clear();
  };

  for (int number = 1; number <= kSlotCount; ++number) {
    const std::string& path = slots_[number].path;
    CMyFile source(path, toolkit_);
    const bool read = source.ReadLineRuns(path.c_str(), [&](char* begin, char* end) {
      for (char* line = begin; line < end;) {
        const CodedLine coded = CodeOf(line, options_.family);
        // The line's text ends at its first CR, LF or NUL, as in a loaded slot.
        char* text =
            coded.code.empty() ? line : coded.typeEnd + std::strcspn(coded.typeEnd, "\r\n");
        if (!coded.code.empty()) {
          CodeRun*& run =
              coded.code.size() == 2 ? byTwo[TwoIndex(coded.code)] : known[std::string(coded.code)];
          if (run == nullptr) {
            run = &codes.emplace(std::string(coded.code), CodeRun{}).first->second;
            run->firstSlot = number;
          }
          TakeRecord(std::string_view(line, static_cast<std::size_t>(text - line)), coded.ipv6,
                     run->part);
        }
        char* lf = *text == '\n' ? text : static_cast<char*>(std::memchr(text, '\n', end - text));
        line = lf == nullptr ? end : lf + 1;
      }
    });
    if (!read) {
      // A file that could not be read gives every code an empty part, as a
      // slot that cannot be loaded; codes only it named are not known.
      readFailed = true;
      for (auto it = codes.begin(); it != codes.end();) {
        it->second.part.Clear();
        if (it->second.firstSlot == number) {
          if (it->first.size() == 2) {
            byTwo[TwoIndex(it->first)] = nullptr;
          } else {
            known.erase(it->first);
          }
          it = codes.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& [code, run] : codes) {
      // A code seen first now has its earlier parts too: sum lines alone.
      for (int before = run.firstSlot == number ? 1 : number; before < number; ++before) {
        Part empty;
        writePart(code, run, before, empty);
      }
      writePart(code, run, number, run.part);
    }
  }

  // The folders of the files replaced, each stored once at the end.
  std::set<std::string> folders;
  for (auto& [code, run] : codes) {
    // A list must never lose a registry: nothing is replaced after a failure.
    if (options_.replace && !readFailed && !run.failed) {
      for (const auto& [path, content] : run.replacements) {
        txtOutPath_ = path;
        DenyFile file;
        if (!file.OpenReplacement(path)) {
          Fail(kDenyOpenFailed, file);
        } else if (!file.Write(content) || !file.Commit(false)) {
          Fail(kDenyWriteFailed, file);
        } else {
          folders.insert(FolderOf(file.target()));
        }
      }
    }
    run.replacements.clear();
    std::string summary = code + "\t" + run.path + "\t";
    AppendDecimal(summary, run.sum);
    if (HasIpv6(options_.family)) {
      summary += "\t";
      run.ipv6Sum.AppendDecimal(summary);
    }
    toolkit_.SetDlgItemText(kItemLog, toolkit_.GetDlgItemText(kItemLog) + summary + "\r\n");
  }
  for (const std::string& folder : folders) {
    std::string reason;
    if (!StoreFolder(folder, reason))
      toolkit_.FailureBox(kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog,
                          folder + ": " + reason);
  }
}

}  // namespace zelvan
