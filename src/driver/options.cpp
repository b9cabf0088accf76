#include "driver/options.h"

#include "driver/option_args.h"
#include "driver/option_run.h"
#include "driver/plan.h"
#include "driver/report.h"
#include "output/names.h"
#include "output/unified_diff.h"

bool in_option_mode(int argc, char** argv,
                    const std::function<names_on_disk(const char*)>& on_disk) {
  if (argc < 2) return false;
  const char* first = argv[1];
  if (first[0] == '-') return true;
  if (parse_post_type(first, false)) return false;
  switch (on_disk(first)) {
    case names_on_disk::file:
      return true;
    case names_on_disk::folder:
      for (int k = 2; k < argc; ++k)
        if (argv[k][0] == '-' && argv[k][1] != '\0') return true;
      return false;
    case names_on_disk::nothing:
      break;
  }
  return false;
}

names_on_disk what_names(files& fs, const char* name) {
  if (*name == '\0') return names_on_disk::nothing;
  if (fs.dir_exists(name)) return names_on_disk::folder;
  // Only a name that option mode takes as it stands: "mill", a file of
  // that name beside mill.txt, stays a word for the dialogue.
  return has_txt_extension(name) && fs.exists(name) ? names_on_disk::file : names_on_disk::nothing;
}

exit_status run_option_mode(const run_env& env, int argc, char** argv) {
  const parsed_args parsed = parse_option_args(argc, argv);
  if (parsed.info != info_request::none)
    return answer_info(env.con, parsed.info == info_request::help);
  if (!parsed.error.empty()) return tell_usage_error(env.con, parsed.error);
  const option_args& args = parsed.args;

  // Every name is found before any file is read.
  const option_plan plan = make_plan(env.fs, args);
  report tell(env.con, env.intr, args);
  tell.tell_plan(plan);
  // A settings file that cannot be taken stops the call before any file.
  if (!plan.error.empty()) {
    put_err(env.con, "polderix: " + plan.error + "\n");
    env.con.flush();
    return exit_status::trouble;
  }
  if (args.act == action::print && (plan.files.size() != 1 || plan.failed > 0))
    return tell_usage_error(env.con, "--stdout takes one file");

  // A diff is coloured on a terminal that wants colours; the Windows
  // console shows the codes as they stand unless asked to take them.
  const bool terminal_colors =
      env.con.is_terminal(1) && colors_allowed(env.con) && dir_separator == '/';
  const bool colored = args.color == color_choice::always ||
                       (args.color == color_choice::automatic && terminal_colors);
  run_files(env, args, plan, colored ? diff_colors::terminal : diff_colors::none, tell);
  return tell.finish(plan.folders);
}
