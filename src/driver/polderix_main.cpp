#include <cstring>

#include "driver/dialogue.h"
#include "driver/front.h"
#include "driver/options.h"

int polderix_main(const run_env& env, int argc, char** argv) {
  // Help and version leave the screen as it is.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return answer_info(env.con, true);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return answer_info(env.con, false);
  if (in_option_mode(argc, argv)) return run_option_mode(env, argc, argv);
  return run_dialogue(env, argc, argv);
}
