#include "support/run_main.h"

#include "driver/driver.h"

int run_main(std::vector<std::string> args) {
  args.insert(args.begin(), "polderix");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return polderix_main(static_cast<int>(args.size()), argv.data());
}
