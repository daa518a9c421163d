#include "settingsstore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "localtext.h"

namespace zelvan {
namespace {

QString Key(const char* section, const char* entry) {
  return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
}

// The reason why this process cannot write `path`; empty when it can.
std::string WriteRefusal(const QString& path) {
  if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0) return {};
  return std::strerror(errno);
}

// Why the file could not be written, as far as the file system tells: the
// file itself, or the folder that would hold it.
std::string SaveFailureOf(const QString& file) {
  if (QFileInfo::exists(file)) {
    const std::string reason = WriteRefusal(file);
    if (!reason.empty()) return ToLocal8Bit(file) + ": " + reason;
  }
  const QString folder = QFileInfo(file).absolutePath();
  const std::string reason = WriteRefusal(folder);
  if (!reason.empty()) return ToLocal8Bit(folder) + ": " + reason;
  return ToLocal8Bit(file) + ": could not be written";
}

}  // namespace

bool ReadsAsSettings(const QByteArray& bytes) {
  if (bytes.contains('\0')) return false;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(bytes);
  if (utf8.hasError()) return false;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) continue;
    if (line.indexOf(QLatin1Char('=')) > 0) continue;
    return false;
  }
  return true;
}

SettingsStore::SettingsStore(const QString& organization, const QString& application)
    : organization_(organization), application_(application) {
  const auto open = [&] {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization,
                                       application);
  };
  settings_ = open();
  const QString file = settings_->fileName();
  QFile bytes(file);
  const bool readable =
      settings_->status() == QSettings::NoError &&
      (!bytes.exists() || (bytes.open(QIODevice::ReadOnly) && ReadsAsSettings(bytes.readAll())));
  bytes.close();
  if (readable) return;

  // QSettings would write back only what it could parse, so the user's file is
  // kept as it is, beside the new one, under a name that no earlier one took.
  settings_.reset();
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = file + QStringLiteral(".broken-") + stamp;
  for (int i = 1; QFileInfo::exists(aside); ++i)
    aside = file + QStringLiteral(".broken-%1-%2").arg(stamp).arg(i);
  if (QFile::rename(file, aside)) {
    settings_ = open();
    usable_ = settings_->status() == QSettings::NoError;
  } else {
    settings_ = open();
    usable_ = false;
  }
  if (usable_) {
    std::fprintf(stderr, "Zelvan: could not read the settings file %s; it was kept as %s\n",
                 ToLocal8Bit(file).c_str(), ToLocal8Bit(aside).c_str());
    notice_ = "設定ファイル " + ToLocal8Bit(file) + " を設定として読めなかったため、" +
              ToLocal8Bit(aside) + " として残し、既定の設定で始めました。\r\n";
  } else {
    notice_ =
        "設定ファイル " + ToLocal8Bit(file) +
        " を読めず、残すこともできなかったため、今回は既定の設定で動き、何も保存しません。\r\n";
    std::fprintf(stderr,
                 "Zelvan: could not read the settings file %s; this run uses the defaults and "
                 "saves nothing\n",
                 ToLocal8Bit(file).c_str());
  }
}

std::string SettingsStore::GetProfileString(const char* section, const char* entry) const {
  if (!usable_) return {};
  const QVariant value = settings_->value(Key(section, entry));
  // An unquoted text with commas reads as a list; it is still one text.
  if (value.typeId() == QMetaType::QStringList)
    return ToLocal8Bit(value.toStringList().join(QLatin1Char(',')));
  return ToLocal8Bit(value.toString());
}

bool SettingsStore::WriteProfileString(const char* section, const char* entry,
                                       const std::string& text) {
  if (!usable_) return true;  // the run that saves nothing has said so once
  // QSettings keeps its first error for good: after a failure, a fresh one
  // tells whether this write went through.
  if (settings_->status() != QSettings::NoError)
    settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            organization_, application_);
  settings_->setValue(Key(section, entry), ToQt(text));
  settings_->sync();
  if (settings_->status() == QSettings::NoError) {
    saveFailure_.clear();
    return true;
  }
  saveFailure_ = SaveFailureOf(settings_->fileName());
  return false;
}

}  // namespace zelvan
