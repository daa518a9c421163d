// gen_delegated OUTDIR [SCALE]: writes five made-up delegation files into OUTDIR.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "delegatedgenerator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
    std::cerr << "Usage: gen_delegated OUTDIR [SCALE]\n"
                 "Writes delegated-<registry>-extended-latest for the five registries into\n"
                 "OUTDIR (which must exist): made-up data of today's sizes at SCALE 1 (default).\n";
    return 2;
  }
  double scale = 1.0;
  if (argc == 3) {
    char* end = nullptr;
    scale = std::strtod(argv[2], &end);
    if (end == argv[2] || *end != '\0' || !(scale > 0.0) || scale > 100.0) {
      std::cerr << "gen_delegated: SCALE must be a number above 0 and at most 100\n";
      return 2;
    }
  }
  try {
    std::size_t total = 0;
    for (const auto& file : zelvan::bench::DelegatedGenerator(scale).WriteFiles(argv[1])) {
      std::cout << file.fileName << ": " << file.text.size() << " bytes, " << file.lines
                << " lines, " << file.cnRecords << " CN ipv4 records\n";
      total += file.text.size();
    }
    std::cout << "total: " << total << " bytes\n";
  } catch (const std::exception& e) {
    std::cerr << "gen_delegated: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
