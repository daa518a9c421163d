#include "czelvanapp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <utility>

#include "caboutdlg.h"
#include "czelvandlg.h"
#include "loadstring.h"
#include "localtext.h"
#include "settingsstore.h"
#include "version.h"

namespace zelvan {

CZelvanApp::CZelvanApp(std::function<bool()> socketInit, MessageBoxes& boxes)
    : socketInit_(std::move(socketInit)), boxes_(boxes) {
  // The program file's name, not argv[0], which a caller may have set freely.
  QCoreApplication::setApplicationName(
      QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  if (qtTexts_.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTexts_);
}

bool CZelvanApp::InitInstance() {
  if (!socketInit_()) {
    boxes_.Show(nullptr, ToQt(LoadString(IDP_SOCKETS_INIT_FAILED)),
                QCoreApplication::applicationName(), QMessageBox::Warning);
    exitCode_ = 1;
    return false;
  }

  // The settings root comes before the dialog, which reads it while it opens.
  QCoreApplication::setOrganizationName(QString::fromLatin1(kRegistryKey));
  SettingsStore settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());

  CZelvanDlg dlg(settings, boxes_, FileChooser::Standard(), RunAboutBox);
  dlg.exec();
  return false;
}

}  // namespace zelvan
