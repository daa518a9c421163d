#ifndef ZELVAN_BENCH_NULLTOOLKIT_H
#define ZELVAN_BENCH_NULLTOOLKIT_H

#include <optional>
#include <string>

#include "toolkit.h"

namespace zelvan::bench {

// A toolkit that keeps nothing: the log pane reads back empty, so its text
// never grows across passes; message boxes are only counted and the last is kept.
class NullToolkit : public Toolkit {
 public:
  void SetDlgItemText(int, const std::string&) override {}
  std::string GetDlgItemText(int) override { return {}; }
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner) override {
    ++boxes_;
    lastBox_ = caption + ": " + text;
  }
  void Notice(const std::string&) override {}
  // The benchmarks choose no file and keep no settings.
  std::optional<std::string> GetOpenFileName(const OpenFileRequest&) override {
    return std::nullopt;
  }
  void WriteProfileString(const char*, const char*, const std::string&) override {}

  int boxes() const { return boxes_; }
  const std::string& lastBox() const { return lastBox_; }

 private:
  int boxes_ = 0;
  std::string lastBox_;
};

}  // namespace zelvan::bench

#endif  // ZELVAN_BENCH_NULLTOOLKIT_H
