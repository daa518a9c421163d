#include <iostream>
#include <string>
#include <vector>

#include "denyfile.h"
#include "zelvandeny.h"

int main(int argc, char** argv) {
  zelvan::IgnoreFileSizeSignal();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zelvan::RunZelvanDeny(args, std::cout, std::cerr);
}
