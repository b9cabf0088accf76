#include "driver/option_args.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The values of the options that have no short form.
enum long_only : int {
  opt_stdout = 256,
  opt_restore,
  opt_no_backup,
  opt_color,
  opt_no_ignore,
  opt_stdin_filename,
  opt_allow_none
};

// "+": the parse stops at the first operand, alike on every C library (the
// operands are collected here, so that options may follow them); ":": no
// message of getopt's own.
constexpr char short_options[] = "+:t:cdqrfl0hV";

const option long_options[] = {
    {"type", required_argument, nullptr, 't'},
    {"check", no_argument, nullptr, 'c'},
    {"diff", no_argument, nullptr, 'd'},
    {"stdout", no_argument, nullptr, opt_stdout},
    {"restore", no_argument, nullptr, opt_restore},
    {"quiet", no_argument, nullptr, 'q'},
    {"recursive", no_argument, nullptr, 'r'},
    {"force", no_argument, nullptr, 'f'},
    {"list", no_argument, nullptr, 'l'},
    {"null", no_argument, nullptr, '0'},
    {"no-backup", no_argument, nullptr, opt_no_backup},
    {"color", optional_argument, nullptr, opt_color},
    {"no-ignore", no_argument, nullptr, opt_no_ignore},
    {"stdin-filename", required_argument, nullptr, opt_stdin_filename},
    {"allow-none", no_argument, nullptr, opt_allow_none},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Whether the argument `arg` ("--NAME" or "--NAME=VALUE") names a long
// option whole: an abbreviation is no option here.
bool names_a_long_option(const char* arg) {
  const std::string_view given = std::string_view(arg).substr(2);
  const std::string_view name = given.substr(0, given.find('='));
  return std::any_of(std::begin(long_options), std::end(long_options) - 1,
                     [&](const option& known) { return name == known.name; });
}

// The rules that tie options together, once the whole line is read: the
// usage error, or "".
std::string check_together(option_args& args, bool action_given) {
  if (args.null) args.list = true;
  if (args.act == action::restore && args.type) return "--restore takes no --type";
  if (args.operands.empty()) return "no file";
  // "polderix -": a filter.
  if (!action_given && args.operands.size() == 1 && args.operands[0] == stdin_name)
    args.act = action::print;
  if (args.list && (args.act == action::diff || args.act == action::print))
    return "--list goes with --check, --restore or a conversion";
  if (!args.keep_backup && args.act != action::convert)
    return "--no-backup goes only with a conversion";
  const bool reads_stdin =
      std::find(args.operands.begin(), args.operands.end(), stdin_name) != args.operands.end();
  if (reads_stdin && (args.act == action::convert || args.act == action::restore))
    return "- (standard input) needs --stdout, --check or --diff";
  if (args.stdin_filename && !reads_stdin) return "--stdin-filename goes with - (standard input)";
  if (args.stdin_filename && args.stdin_filename->empty()) return "--stdin-filename needs a name";
  return "";
}

}  // namespace

parsed_args parse_option_args(int argc, char** argv) {
  parsed_args parsed;
  option_args& args = parsed.args;
  bool action_given = false;
  const auto take_action = [&](action act, const std::string& spelled) -> std::string {
    if (action_given && args.act != act)
      return "only one of --check, --diff, --stdout and --restore: " + spelled;
    action_given = true;
    args.act = act;
    return "";
  };
  opterr = 0;
  optind = 0;  // a parse from the start: glibc and MinGW-w64 both start again at 0
  for (;;) {
    // The argument the next option comes from (in a group, until its last
    // letter is read).
    const int at = std::max(optind, 1);
    const int letter = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (letter == -1) {
      if (optind > at) {
        // "--": every argument after it is an operand.
        for (int i = optind; i < argc; ++i) args.operands.emplace_back(argv[i]);
        break;
      }
      if (optind >= argc) break;
      args.operands.emplace_back(argv[optind++]);
      continue;
    }
    const bool long_form = std::strncmp(argv[at], "--", 2) == 0;
    if (long_form && !names_a_long_option(argv[at])) {
      parsed.error = std::string("unknown option: ") + argv[at];
      return parsed;
    }
    const std::string spelled =
        long_form ? std::string(argv[at]) : std::string("-") + static_cast<char>(letter);
    std::string error;
    switch (letter) {
      case ':':
      case '?': {
        // An option that is not there, or one with a value it does not take
        // (glibc says '?' of that, the BSD getopt of MinGW-w64 ':'), or -t
        // without its value.
        const bool type_lacks_value =
            long_form ? std::strcmp(argv[at], "--type") == 0 : optopt == 't';
        if (type_lacks_value) {
          error = "--type needs a post type";
        } else if (long_form && std::strcmp(argv[at], "--stdin-filename") == 0) {
          error = "--stdin-filename needs a name";
        } else {
          error = "unknown option: " + (long_form ? std::string(argv[at])
                                                  : std::string("-") + static_cast<char>(optopt));
        }
        break;
      }
      case 't':
        args.type = parse_post_type(optarg, true);
        if (!args.type)
          error = std::string("invalid post type: '") + optarg + "' (m, w, l, mill, wire or lathe)";
        break;
      case 'c':
        error = take_action(action::check, spelled);
        break;
      case 'd':
        error = take_action(action::diff, spelled);
        break;
      case opt_stdout:
        error = take_action(action::print, spelled);
        break;
      case opt_restore:
        error = take_action(action::restore, spelled);
        break;
      case 'q':
        args.quiet = true;
        break;
      case 'r':
        args.recursive = true;
        break;
      case 'f':
        args.force = true;
        break;
      case 'l':
        args.list = true;
        break;
      case '0':
        args.null = true;
        break;
      case opt_no_backup:
        args.keep_backup = false;
        break;
      case opt_no_ignore:
        args.use_ignore = false;
        break;
      case opt_allow_none:
        args.allow_none = true;
        break;
      case opt_stdin_filename:
        args.stdin_filename = optarg;
        break;
      case opt_color: {
        // "--color" alone, or with an empty value, means always.
        const std::string when = optarg != nullptr && *optarg != '\0' ? optarg : "always";
        if (when == "auto") {
          args.color = color_choice::automatic;
        } else if (when == "always") {
          args.color = color_choice::always;
        } else if (when == "never") {
          args.color = color_choice::never;
        } else {
          error = "invalid --color: '" + when + "' (auto, always or never)";
        }
        break;
      }
      case 'h':
        parsed.info = info_request::help;
        return parsed;
      case 'V':
        parsed.info = info_request::version;
        return parsed;
      default:
        error = "unknown option: " + spelled;
        break;
    }
    if (!error.empty()) {
      parsed.error = error;
      return parsed;
    }
  }
  parsed.error = check_together(args, action_given);
  return parsed;
}
