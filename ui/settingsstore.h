#ifndef ZELVAN_SETTINGSSTORE_H
#define ZELVAN_SETTINGSSTORE_H

#include <QSettings>
#include <QString>
#include <memory>
#include <string>

namespace zelvan {

// The per-user store of named sections with text entries: the INI file
// <organization>/<application>.conf in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config).
class SettingsStore {
 public:
  // A file that cannot be read or parsed counts as absent. It is set aside as
  // "<file>.unreadable" rather than overwritten, a line on standard error says
  // so, and the store starts empty; when it cannot be set aside, the store
  // stays empty and writes nothing in this run.
  SettingsStore(const QString& organization, const QString& application);

  // The stored text, or the empty text when the entry is absent.
  std::string GetProfileString(const char* section, const char* entry) const;
  // Stores the text and writes the file at once; a failure goes unnoticed.
  void WriteProfileString(const char* section, const char* entry, const std::string& text);

  QString fileName() const { return settings_->fileName(); }

  // One line, ended by CR LF, that tells the user what became of a file that
  // could not be read; empty when the file was fine.
  const std::string& StartupNotice() const { return notice_; }

 private:
  std::unique_ptr<QSettings> settings_;
  bool usable_ = true;
  std::string notice_;
};

}  // namespace zelvan

#endif  // ZELVAN_SETTINGSSTORE_H
