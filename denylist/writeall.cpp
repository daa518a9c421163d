#include <string.h>

#include <cstring>
#include <functional>
#include <map>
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

// A record of the family in [line, end): its code (the second field, when it
// is letters and digits only), whether it is IPv6, and where its type field
// ends. Empty for any other line.
struct CodedLine {
  std::string_view code;
  bool ipv6 = false;
  const char* typeEnd = nullptr;
};

CodedLine CodeOf(const char* line, const char* end, Family family) {
  const auto* bar = static_cast<const char*>(std::memchr(line, '|', end - line));
  if (bar == nullptr) return {};
  const char* code = bar + 1;
  const char* type = code;
  while (type < end && IsCodeCharacter(*type))
    ++type;
  if (type == code || type == end || *type != '|' || end - type < 6) return {};
  ++type;
  const bool ipv4 = std::memcmp(type, "ipv4|", 5) == 0;
  const bool ipv6 = std::memcmp(type, "ipv6|", 5) == 0;
  if (!(ipv4 && HasIpv4(family)) && !(ipv6 && HasIpv6(family))) return {};
  return {std::string_view(code, static_cast<std::size_t>(type - 1 - code)), ipv6, type + 5};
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
  std::string name;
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
        auto* lf = static_cast<char*>(std::memchr(line, '\n', end - line));
        char* lineEnd = lf == nullptr ? end : lf;
        const CodedLine coded = CodeOf(line, lineEnd, options_.family);
        if (!coded.code.empty()) {
          // The line's text ends at its first CR or NUL, as in a loaded slot.
          char* text = lineEnd;
          if (auto* cr = static_cast<char*>(std::memchr(line, '\r', lineEnd - line))) text = cr;
          text = line + ::strnlen(line, static_cast<std::size_t>(text - line));
          if (text >= coded.typeEnd) {
            name.assign(coded.code);
            CodeRun*& run = known[name];
            if (run == nullptr) {
              run = &codes.emplace(name, CodeRun{}).first->second;
              run->firstSlot = number;
            }
            const char terminator = *text;
            *text = '\0';
            TakeRecord(line, coded.ipv6, run->part);
            *text = terminator;
          }
        }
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
          known.erase(it->first);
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
  std::map<std::string, std::string> folders;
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
          const std::string& target = file.target();
          folders.emplace(target.substr(0, target.rfind('/') + 1), target);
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
  for (const auto& [folder, target] : folders) {
    std::string reason;
    if (!StoreFolderOf(target, reason))
      toolkit_.FailureBox(kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog,
                          folder + ": " + reason);
  }
}

}  // namespace zelvan
