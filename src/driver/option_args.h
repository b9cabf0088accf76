// The command line of option mode, parsed: what a call does, how, and to
// which operands. Parsing prints nothing; it returns the usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/post_type.h"

// The standard input, as a file operand.
inline constexpr const char* stdin_name = "-";

// What a call does with each file.
enum class action { convert, check, diff, print, restore };

// When a diff is coloured.
enum class color_choice { automatic, always, never };

// The command line of option mode, parsed.
struct option_args {
  action act = action::convert;
  std::optional<post_type> type;  // none: told per file
  bool quiet = false;
  bool recursive = false;   // a folder's subfolders too
  bool force = false;       // a named file that is no post text file converted all the same
  bool list = false;        // only the names of the files converted or to convert
  bool null = false;        // the names ended by NUL
  bool keep_backup = true;  // NAME.v5 keeps the old text
  bool use_ignore = true;   // files git ignores are left out of folders
  bool allow_none = false;  // finding no post text file is no failure (hooks)
  std::optional<std::string> stdin_filename;  // the name standard input goes by
  color_choice color = color_choice::automatic;
  std::vector<std::string> operands;
};

// What a command line asks for instead of files.
enum class info_request { none, help, version };

// A parsed command line: its arguments, or the usage error ("" for none),
// or help or the version asked for.
struct parsed_args {
  option_args args;
  std::string error;
  info_request info = info_request::none;
};

// Parses argv[1] to argv[argc - 1]. Short options may be grouped ("-rc"),
// and -t takes its value joined or as the next argument; options may follow
// operands, and "--" ends them. The parse stops at the first usage error or
// at help or the version, whichever comes first; the rules that tie options
// together are checked at the end. Standard input alone, without an action,
// is converted to standard output.
parsed_args parse_option_args(int argc, char** argv);
