#include "support/run_main.h"

int run_main(const run_env& env, std::vector<std::string> args) {
  args.insert(args.begin(), "polderix");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return static_cast<int>(polderix_main(env, static_cast<int>(args.size()), argv.data()));
}
