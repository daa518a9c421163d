#ifndef ZELVAN_SCRIPTEDCHOOSER_H
#define ZELVAN_SCRIPTEDCHOOSER_H

#include <functional>
#include <optional>
#include <string>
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

  std::vector<OpenFileRequest> requests;
  std::optional<std::string> nextFileName;
  std::function<void()> whileOpen;
};

}  // namespace zelvan

#endif  // ZELVAN_SCRIPTEDCHOOSER_H
