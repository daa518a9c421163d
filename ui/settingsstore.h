#ifndef ZELVAN_SETTINGSSTORE_H
#define ZELVAN_SETTINGSSTORE_H

#include <QByteArray>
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
  // A file that cannot be read as settings (ReadsAsSettings) counts as
  // absent. It is set aside as "<file>.broken-DATE" rather than overwritten,
  // a line on standard error says so, and the store starts empty; when it
  // cannot be set aside, the store stays empty and writes nothing in this run.
  SettingsStore(const QString& organization, const QString& application);

  // The stored text, or the empty text when the entry is absent.
  std::string GetProfileString(const char* section, const char* entry) const;
  // Stores the text and writes the file at once. False when the file could
  // not be written: the text is then kept for this run only, and
  // LastSaveFailure says why.
  bool WriteProfileString(const char* section, const char* entry, const std::string& text);

  QString fileName() const { return settings_->fileName(); }

  // One line, ended by CR LF, that tells the user what became of a file that
  // could not be read; empty when the file was fine.
  const std::string& StartupNotice() const { return notice_; }

  // Why the last write failed: the file or folder that could not be written
  // and the system's reason; empty after a write that succeeded.
  const std::string& LastSaveFailure() const { return saveFailure_; }

 private:
  QString organization_;
  QString application_;
  std::unique_ptr<QSettings> settings_;
  bool usable_ = true;
  std::string notice_;
  std::string saveFailure_;
};

// Whether the bytes can be the text of a settings file: UTF-8 with no NUL,
// each line empty, a comment, a [section] or an entry=value. QSettings reads
// anything as settings, junk too, and would write back only what it made of it.
bool ReadsAsSettings(const QByteArray& bytes);

}  // namespace zelvan

#endif  // ZELVAN_SETTINGSSTORE_H
