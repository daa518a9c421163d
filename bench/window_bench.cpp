// The window's first Write over made-up files of today's sizes (48 MB): from
// the key press on "Write 1" to the fifth report in the log pane, with the
// slots still empty, as after the window has opened. Goal: under 50 ms, and
// the window answering its events meanwhile (the longest time between two
// ticks of a 2 ms timer is reported as longest_stall_ms). The later Writes,
// over the slots loaded then, are measured beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "czelvandlg.h"
#include "delegatedgenerator.h"
#include "messageboxes.h"
#include "passreport.h"
#include "settingsstore.h"

namespace {

using zelvan::bench::GeneratedFile;

struct BenchData {
  std::string dir;
  std::vector<GeneratedFile> files;
};

BenchData& Data() {
  static BenchData data;
  return data;
}

class CountingBoxes : public zelvan::MessageBoxes {
 public:
  void Show(QWidget*, const QString& text, const QString&, QMessageBox::Icon) override {
    ++shown;
    last = text.toStdString();
  }
  int shown = 0;
  std::string last;
};

// A window over the generated files, shown, its slots empty.
struct Window {
  Window() {
    QSettings ini(QString::fromStdString(Data().dir + "/config/nollwick/Zelvan.conf"),
                  QSettings::NativeFormat);
    const char* keys[] = {"txtInPath", "txtInPath2", "txtInPath3", "txtInPath4", "txtInPath5"};
    for (std::size_t i = 0; i < Data().files.size(); ++i)
      ini.setValue(QStringLiteral("Search/") + QLatin1String(keys[i]),
                   QString::fromStdString(Data().dir + "/" + Data().files[i].fileName));
    ini.sync();
    store = std::make_unique<zelvan::SettingsStore>(QStringLiteral("nollwick"),
                                                    QStringLiteral("Zelvan"));
    dlg = std::make_unique<zelvan::CZelvanDlg>(*store, boxes);
    dlg->show();
    if (!QTest::qWaitForWindowExposed(dlg.get())) std::cerr << "the window did not show\n";
    std::filesystem::remove(Data().dir + "/_CN.deny");
  }
  // Presses Write 1 by its key; returns once the Write has run.
  void PressWrite1() {
    auto* button = qobject_cast<QPushButton*>(dlg->GetDlgItem(1000));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  }
  int Reports() const {
    const std::string log = dlg->GetDlgItemText(1001);
    int count = 0;
    for (std::size_t at = log.find("に保存されました"); at != std::string::npos;
         at = log.find("に保存されました", at + 1))
      ++count;
    return count;
  }

  CountingBoxes boxes;
  std::unique_ptr<zelvan::SettingsStore> store;
  std::unique_ptr<zelvan::CZelvanDlg> dlg;
};

// Ticks while a Write runs and keeps the longest time between two ticks.
struct StallWatch {
  StallWatch() {
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout,
                     [this] { longest = std::max(longest, sinceTick.restart()); });
  }
  void Start() {
    sinceTick.start();
    timer.start();
  }
  void Stop() {
    longest = std::max(longest, sinceTick.elapsed());
    timer.stop();
  }
  QTimer timer;
  QElapsedTimer sinceTick;
  qint64 longest = 0;
};

void BM_WindowFirstWrite(benchmark::State& state) {
  qint64 longestStall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Window window;
    StallWatch watch;
    state.ResumeTiming();
    watch.Start();
    window.PressWrite1();
    watch.Stop();
    state.PauseTiming();
    longestStall = std::max(longestStall, watch.longest);
    if (window.Reports() != 5 || window.boxes.shown > 0) {
      state.SkipWithError(("the Write did not report five times: " + window.boxes.last).c_str());
      return;
    }
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
  state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_WindowFirstWrite)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_WindowLaterWrite(benchmark::State& state) {
  Window window;
  window.PressWrite1();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(Data().dir + "/_CN.deny");
    window.dlg->SetDlgItemText(1001, "");
    state.ResumeTiming();
    window.PressWrite1();
  }
  if (window.Reports() != 5) state.SkipWithError("the Write did not report five times");
}
BENCHMARK(BM_WindowLaterWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zelvan-window-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "zelvan_window_bench: cannot make a temporary folder\n";
    return 1;
  }
  Data().dir = pattern;
  std::filesystem::create_directories(pattern + "/config/nollwick");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(pattern + "/config"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  try {
    Data().files = zelvan::bench::DelegatedGenerator().WriteFiles(Data().dir);
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::cerr << "zelvan_window_bench: " << e.what() << '\n';
    status = 1;
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(Data().dir);
  return status;
}
