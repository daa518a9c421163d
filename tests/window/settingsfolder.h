#ifndef ZELVAN_SETTINGSFOLDER_H
#define ZELVAN_SETTINGSFOLDER_H

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

namespace zelvan {

// A user configuration folder of the test's own, for as long as it lives.
class SettingsFolder {
 public:
  static constexpr const char* kOrganization = "nollwick";

  SettingsFolder() {
    EXPECT_TRUE(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
  }

  QString path() const { return dir_.path(); }

  // The store's file for the application name.
  QString File(const QString& application) const {
    return dir_.filePath(QStringLiteral("%1/%2.conf").arg(kOrganization, application));
  }

  // The file's entries, read afresh, as "Section/entry".
  QStringList Keys(const QString& application) const {
    return QSettings(File(application), QSettings::NativeFormat).allKeys();
  }
  QVariant Value(const QString& application, const QString& key) const {
    return QSettings(File(application), QSettings::NativeFormat).value(key);
  }

  // Replaces the file by exactly these bytes.
  void WriteFile(const QString& application, const QByteArray& content) const {
    QDir().mkpath(dir_.filePath(QString::fromLatin1(kOrganization)));
    QFile file(File(application));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace zelvan

#endif  // ZELVAN_SETTINGSFOLDER_H
