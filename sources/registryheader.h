#ifndef ZELVAN_REGISTRYHEADER_H
#define ZELVAN_REGISTRYHEADER_H

#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

// What a delegation file says of itself in its header line,
// "VERSION|REGISTRY|SERIAL|RECORDS|STARTDATE|ENDDATE|UTCOFFSET", the first
// line that is neither a comment nor empty. Each field keeps only letters,
// digits and ".+-", so that a file cannot write anything but a word into a
// list's comment.
struct RegistryHeader {
  std::string registry;
  std::string serial;
  std::string records;
  std::string endDate;
};

// The header of a file's opening text; none when its first line that counts
// is no header line (not "2|..." with at least seven fields), or when the
// text ends before that line does.
std::optional<RegistryHeader> ParseRegistryHeader(std::string_view text);

// The header of the regular file at path, from its first 64 KiB; none when
// the file cannot be read or holds no header line there.
std::optional<RegistryHeader> ReadRegistryHeader(const std::string& path);

}  // namespace zelvan

#endif  // ZELVAN_REGISTRYHEADER_H
