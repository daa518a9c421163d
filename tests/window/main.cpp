#include <gtest/gtest.h>

#include <QApplication>

// The widget tests need an application object, and a screen only where the
// caller asks for one: without QT_QPA_PLATFORM they draw off screen. This runs
// before the QApplication exists, for CTest's discovery run too.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
