#ifndef ZELVAN_SCRIPTEDCHOOSER_H
#define ZELVAN_SCRIPTEDCHOOSER_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filechooser.h"

namespace zelvan {

// Answers the chooser with nextFileName (nothing: a cancel) instead of showing
// it, and keeps what it was asked with. whileOpen runs as if the user did
// something while the chooser was open.
class ScriptedChooser : public FileChooser {
 public:
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override {
    requests.push_back(request);
    if (whileOpen) whileOpen();
    return nextFileName;
  }

  // Answers the folder chooser with nextFolder (nothing: a cancel).
  std::optional<std::string> GetExistingFolder(const std::string& title,
                                               const std::string& start) override {
    folderRequests.push_back({title, start});
    return nextFolder;
  }

  std::vector<OpenFileRequest> requests;
  std::vector<std::pair<std::string, std::string>> folderRequests;  // title, start
  std::optional<std::string> nextFolder;
  std::optional<std::string> nextFileName;
  std::function<void()> whileOpen;
};

}  // namespace zelvan

#endif  // ZELVAN_SCRIPTEDCHOOSER_H
