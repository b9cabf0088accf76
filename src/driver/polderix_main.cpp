#include <cstring>
#include <string>

#include "driver/dialogue.h"
#include "driver/front.h"
#include "driver/options.h"

namespace {

// Whether the one argument asks for help: --help or -h, and on Windows /?.
bool asks_help(int argc, char** argv) {
  if (argc != 2) return false;
  const char* arg = argv[1];
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return true;
  return dir_separator == '\\' && std::strcmp(arg, "/?") == 0;
}

// The run, by its front end.
exit_status run_front(const run_env& env, int argc, char** argv) {
  // Help and version leave the screen as it is.
  if (asks_help(argc, argv)) return answer_info(env.con, true);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return answer_info(env.con, false);
  const auto on_disk = [&env](const char* name) { return what_names(env.fs, name); };
  if (in_option_mode(argc, argv, on_disk)) return run_option_mode(env, argc, argv);
  return run_dialogue(env, argc, argv);
}

}  // namespace

exit_status polderix_main(const run_env& env, int argc, char** argv) {
  const exit_status status = run_front(env, argc, argv);
  // A console of its own (a double click in Explorer) closes with the
  // program: what it says there stays until Enter is pressed.
  if (env.con.own_console() && env.con.is_terminal(1)) {
    env.con.flush();
    env.con.write("\nPress Enter to close this window.");
    std::string line;
    env.con.read_line(line, 0, 4096);
  }
  return status;
}
