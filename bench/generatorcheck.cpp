// Checks that the generator is deterministic and that the engine reads its
// files as generated. Exits 0 when every check holds, 1 otherwise.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "delegatedgenerator.h"
#include "denylist.h"
#include "loadsource.h"
#include "nulltoolkit.h"
#include "sourceslot.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::cerr << "FAILED: " << what << '\n';
}

}  // namespace

int main() {
  using zelvan::bench::DelegatedGenerator;
  constexpr double kScale = 0.02;
  const auto first = DelegatedGenerator(kScale).Generate();
  const auto second = DelegatedGenerator(kScale).Generate();
  const auto larger = DelegatedGenerator(2 * kScale).Generate();
  Check(first.size() == 5 && second.size() == 5, "five files");
  const char* const registries[] = {"afrinic", "apnic", "arin", "lacnic", "ripencc"};
  for (std::size_t i = 0; i < first.size() && i < 5; ++i) {
    const auto& file = first[i];
    Check(file.text == second[i].text, file.fileName + ": same bytes on a second run");
    Check(larger[i].lines > file.lines, file.fileName + ": a larger scale gives more lines");
    Check(file.registry == registries[i], file.fileName + ": slot order");
    Check(file.fileName == "delegated-" + file.registry + "-extended-latest",
          file.fileName + ": published name");
    Check(static_cast<std::size_t>(std::count(file.text.begin(), file.text.end(), '\n')) ==
              file.lines,
          file.fileName + ": line count");
    Check(file.text.find("\n2|" + file.registry + "|") != std::string::npos,
          file.fileName + ": version line");
  }
  Check(first[1].cnRecords > first[0].cnRecords && first[1].cnRecords > first[4].cnRecords,
        "CN is most common in APNIC");

  std::string dir = (std::filesystem::temp_directory_path() / "zelvan-gencheck-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    std::cerr << "cannot make a temporary folder\n";
    return 1;
  }
  DelegatedGenerator(kScale).WriteFiles(dir);
  zelvan::bench::NullToolkit toolkit;
  zelvan::SourceSlots slots;
  std::int64_t expectedSum = 0;
  std::size_t cnRecords = 0;
  for (int slot = 1; slot <= zelvan::kSlotCount; ++slot) {
    const auto& file = first[static_cast<std::size_t>(slot - 1)];
    slots[slot].path = dir + "/" + file.fileName;
    zelvan::LoadSource(slots[slot], toolkit);
    Check(static_cast<std::size_t>(slots[slot].nBuff) == file.lines,
          file.fileName + ": the engine counts the generated lines");
    Check(slots[slot].length == file.text.size(), file.fileName + ": the engine reads every byte");
    expectedSum += file.cnAddresses;
    cnRecords += file.cnRecords;
  }
  zelvan::DenyList denyList(slots, toolkit);
  denyList.WriteCommand("CN");
  Check(toolkit.boxes() == 0, "no message box: " + toolkit.lastBox());
  Check(denyList.nSum() == expectedSum, "the running sum is the generated CN addresses");

  std::ifstream in(dir + "/_CN.deny");
  std::size_t denyLines = 0;
  std::size_t sumLines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    Deny from ", 0) == 0) ++denyLines;
    if (line.rfind("#  Sum is ", 0) == 0) ++sumLines;
  }
  Check(sumLines == 5, "one sum line per slot");
  // Irregular records need more than one block each.
  Check(denyLines > cnRecords, "irregular records are present");
  std::filesystem::remove_all(dir);

  if (failures == 0) std::cout << "generator check passed\n";
  return failures == 0 ? 0 : 1;
}
