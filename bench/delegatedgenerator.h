#ifndef ZELVAN_BENCH_DELEGATEDGENERATOR_H
#define ZELVAN_BENCH_DELEGATEDGENERATOR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvan::bench {

// One made-up delegation file, in the published extended format.
struct GeneratedFile {
  std::string registry;  // "afrinic", "apnic", "arin", "lacnic", "ripencc"
  std::string fileName;  // delegated-<registry>-extended-latest
  std::string text;      // the whole file
  std::size_t lines = 0;
  std::int64_t cnAddresses = 0;  // sum of the counts of the CN ipv4 records
  std::size_t cnRecords = 0;     // CN ipv4 records
};

// Deterministic generator of five files with the sizes and shapes of the real
// ones (about 45 MB in all at scale 1). The same scale always gives the same
// bytes; a smaller scale gives proportionally fewer records.
class DelegatedGenerator {
 public:
  explicit DelegatedGenerator(double scale = 1.0) : scale_(scale) {}

  // The five files, in the registries' slot order.
  std::vector<GeneratedFile> Generate() const;

  // Writes the five files into dir (which must exist) and returns them; throws
  // std::runtime_error when a file cannot be written.
  std::vector<GeneratedFile> WriteFiles(const std::string& dir) const;

 private:
  double scale_;
};

}  // namespace zelvan::bench

#endif  // ZELVAN_BENCH_DELEGATEDGENERATOR_H
