#ifndef ZELVAN_CZELVANAPP_H
#define ZELVAN_CZELVANAPP_H

#include <QTranslator>
#include <functional>

#include "afxsocketinit.h"
#include "messageboxes.h"

namespace zelvan {

// The organization under which the settings live.
inline constexpr const char* kRegistryKey = "nollwick";

// The application: start-up around the main dialog. Made once, after the
// QApplication; the application name is the program file's base name, so the
// program file Zelvan keeps its settings in nollwick/Zelvan.conf. While it
// lives, Qt's own texts (the chooser, the edits' menus) are in the language of
// the user's locale, where Qt has a translation for it.
class CZelvanApp {
 public:
  explicit CZelvanApp(std::function<bool()> socketInit = AfxSocketInit,
                      MessageBoxes& boxes = MessageBoxes::Standard());

  // Starts sockets (or ends with a box), fixes the settings root and runs the
  // main dialog modally; returns false, as there is no loop of its own to run.
  bool InitInstance();

  // The process's exit status: 1 after a failed start-up, 0 otherwise.
  int ExitInstance() const { return exitCode_; }

 private:
  std::function<bool()> socketInit_;
  MessageBoxes& boxes_;
  QTranslator qtTexts_;
  int exitCode_ = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_CZELVANAPP_H
