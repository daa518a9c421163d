#ifndef ZELVAN_PLATFORMPATHS_H
#define ZELVAN_PLATFORMPATHS_H

namespace zelvan {

// Folders in a path are separated by this character on this platform (a Windows
// build would use the backslash).
constexpr char kFolderSeparator = '/';

// The file name pattern that matches every file: names here need no dot (a
// Windows build would use "*.*").
inline constexpr const char* kEveryFile = "*";

}  // namespace zelvan

#endif  // ZELVAN_PLATFORMPATHS_H
