#include "denyfilepath.h"

#include "platformpaths.h"

namespace zelvan {

std::string DenyFilePath(const std::string& slotPath, const std::string& countryCode,
                         const char* extension) {
  std::string path = slotPath;
  const std::size_t cut = path.find_last_of(kFolderSeparator);
  if (cut != std::string::npos) path.resize(cut + 1);
  return path + "_" + countryCode + extension;
}

}  // namespace zelvan
