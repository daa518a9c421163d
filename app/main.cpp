#include <QApplication>

#include "appicon.h"
#include "czelvanapp.h"
#include "denyfile.h"
#include "temporaryfiles.h"

int main(int argc, char** argv) {
  zelvan::IgnoreFileSizeSignal();
  zelvan::RemoveTemporaryFilesOnSignals();
  QApplication app(argc, argv);
  QApplication::setWindowIcon(zelvan::AppIcon());
  zelvan::CZelvanApp theApp;
  theApp.InitInstance();
  return theApp.ExitInstance();
}
