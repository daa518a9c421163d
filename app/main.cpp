#include <QApplication>

#include "appicon.h"
#include "czelvanapp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(zelvan::AppIcon());
  zelvan::CZelvanApp theApp;
  theApp.InitInstance();
  return theApp.ExitInstance();
}
