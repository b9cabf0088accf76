#include "driver/front.h"

namespace {

// The run on the operating system's own console, files and interruptions.
int run(int argc, char** argv) {
  const run_env env{native_console(), native_files(), native_interrupts()};
  return static_cast<int>(polderix_main(env, argc, argv));
}

}  // namespace

#ifdef _WIN32

#include <string>
#include <vector>

#include "platform/wide_names.h"

// Windows hands the arguments over in UTF-16 (the program is linked with
// -municode); the program takes them in UTF-8, which reaches every name.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(to_utf8(argv[i]));
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return run(argc, pointers.data());
}

#else

int main(int argc, char** argv) {
  return run(argc, argv);
}

#endif
