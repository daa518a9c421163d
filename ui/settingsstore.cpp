#include "settingsstore.h"

#include <QFile>
#include <QStringList>
#include <QVariant>
#include <cstdio>

#include "localtext.h"

namespace zelvan {
namespace {

QString Key(const char* section, const char* entry) {
  return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
}

}  // namespace

SettingsStore::SettingsStore(const QString& organization, const QString& application) {
  const auto open = [&] {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization,
                                       application);
  };
  settings_ = open();
  if (settings_->status() == QSettings::NoError) return;

  // QSettings would write back only what it could parse, so the user's file is
  // kept as it is, beside the new one, under a name that no earlier one took.
  const QString file = settings_->fileName();
  settings_.reset();
  QString aside = file + QStringLiteral(".unreadable");
  for (int i = 1; QFile::exists(aside); ++i)
    aside = file + QStringLiteral(".unreadable.%1").arg(i);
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
    notice_ = "設定ファイルを読めなかったため、" + ToLocal8Bit(aside) +
              " として残し、既定の設定で始めました。\r\n";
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

void SettingsStore::WriteProfileString(const char* section, const char* entry,
                                       const std::string& text) {
  if (!usable_) return;
  settings_->setValue(Key(section, entry), ToQt(text));
  settings_->sync();
}

}  // namespace zelvan
