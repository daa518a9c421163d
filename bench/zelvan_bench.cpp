// Benchmarks of the engine over generated delegation files of today's sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "delegatedgenerator.h"
#include "denylist.h"
#include "loadsource.h"
#include "nulltoolkit.h"
#include "passreport.h"
#include "sourceslot.h"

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

std::string SlotPath(int slot) {
  return Data().dir + "/" + Data().files[static_cast<std::size_t>(slot - 1)].fileName;
}

// Loads one slot's file from the page cache, from scratch, per iteration.
void BM_LoadSource(benchmark::State& state) {
  const int slotNumber = static_cast<int>(state.range(0));
  const GeneratedFile& file = Data().files[static_cast<std::size_t>(slotNumber - 1)];
  zelvan::bench::NullToolkit toolkit;
  zelvan::SourceSlot slot;
  slot.path = SlotPath(slotNumber);
  for (auto _ : state) {
    slot.nBuff = 0;
    benchmark::DoNotOptimize(zelvan::LoadSource(slot, toolkit));
  }
  if (toolkit.boxes() > 0 || static_cast<std::size_t>(slot.nBuff) != file.lines) {
    state.SkipWithError("the file did not load as generated");
    return;
  }
  state.SetLabel(file.registry);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
  state.counters["lines"] = static_cast<double>(slot.nBuff);
}
BENCHMARK(BM_LoadSource)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

// The Write command for CN over five slots loaded once; the deny file is
// emptied between runs, outside the timing, so that it does not grow. Argument 0 is the window's
// Write (IPv4, apache); 1 writes both families in the nginx form.
void BM_WarmWrite(benchmark::State& state) {
  const bool both = state.range(0) == 1;
  const std::string denyPath = Data().dir + "/_CN.deny";
  std::filesystem::remove(denyPath);
  zelvan::bench::NullToolkit toolkit;
  zelvan::SourceSlots slots;
  std::int64_t slotBytes = 0;
  std::int64_t expectedSum = 0;
  for (int slot = 1; slot <= zelvan::kSlotCount; ++slot) {
    slots[slot].path = SlotPath(slot);
    zelvan::LoadSource(slots[slot], toolkit);
    slotBytes += static_cast<std::int64_t>(slots[slot].length);
    expectedSum += Data().files[static_cast<std::size_t>(slot - 1)].cnAddresses;
  }
  zelvan::PassOptions options;
  if (both) {
    options.family = zelvan::Family::kBoth;
    options.form = zelvan::LineForm::kNginx;
  }
  zelvan::DenyList denyList(slots, options);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(denyPath);
    state.ResumeTiming();
    // What the window does with it, as the window does it.
    zelvan::ShowResult(denyList.WriteCommand("CN"), toolkit);
    benchmark::DoNotOptimize(denyList.nSum());
  }
  if (toolkit.boxes() > 0) {
    state.SkipWithError(toolkit.lastBox().c_str());
    return;
  }
  if (denyList.nSum() != expectedSum) {
    state.SkipWithError("the sum of CN addresses differs from the generated data");
    return;
  }
  state.SetBytesProcessed(state.iterations() * slotBytes);
  state.counters["addresses"] = static_cast<double>(denyList.nSum());
}
BENCHMARK(BM_WarmWrite)->ArgName("both_nginx")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvan-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "zelvan_bench: cannot make a temporary folder\n";
    return 1;
  }
  Data().dir = pattern;
  int status = 0;
  try {
    Data().files = zelvan::bench::DelegatedGenerator().WriteFiles(Data().dir);
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::cerr << "zelvan_bench: " << e.what() << '\n';
    status = 1;
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(Data().dir);
  return status;
}
