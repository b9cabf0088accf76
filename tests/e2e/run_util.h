// Running the real executable for end-to-end tests: in a new session without
// a controlling terminal (so the banner goes to standard output), in a given
// directory, with the given standard input.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct run_result {
  int status = -1;      // exit status, or -1 when the program did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
  std::string console;  // what reached the terminal (run_on_terminal only)
};

// Runs the executable with `args` (the program's name excluded) in `dir`,
// feeding `input` to its standard input.
run_result run_polderix(const std::vector<std::string>& args, const std::string& input = "",
                        const std::filesystem::path& dir = std::filesystem::current_path());

// The same, with a pseudo-terminal (raw mode) as the controlling terminal;
// standard input and output stay pipes, so `console` holds only what the
// program wrote straight to the terminal. On Windows a pseudo console is the
// program's console, and `console` holds what it renders the console's
// contents into (terminal sequences of its own making).
run_result run_on_terminal(const std::vector<std::string>& args, const std::string& input = "",
                           const std::filesystem::path& dir = std::filesystem::current_path());

// Runs the executable in the system's own way, as the two above do; each
// system's file (run_util.cpp, windows_run_util.cpp) defines it.
run_result run_program(const std::vector<std::string>& args, const std::string& input,
                       const std::filesystem::path& dir, bool terminal);

#ifndef _WIN32
// The executable's command line with `args`: the strings an argument vector
// points into.
std::vector<std::string> polderix_argv(const std::vector<std::string>& args);

// An argument vector for execv over the strings of `store`, ended by null;
// it stays valid while `store` is neither changed nor gone.
std::vector<char*> exec_argv(std::vector<std::string>& store);

// Runs `/bin/sh -c script` with the executable's path as $0 and `args` as its
// further arguments, for a script that sets up the run and then runs
// `exec "$0" "$@"`; otherwise as run_polderix, or with `terminal` as
// run_on_terminal.
run_result run_through_shell(const std::string& script, const std::vector<std::string>& args,
                             const std::string& input = "",
                             const std::filesystem::path& dir = std::filesystem::current_path(),
                             bool terminal = false);
#endif

#ifdef _WIN32
// The executable's name as the system sees it, in UTF-8.
std::string executable();
// A path the build gives (a Unix one under Wine) as the system sees it.
std::string system_path(const std::string& built);
// Runs `application` with the whole `command_line` as it stands (UTF-8), as
// run_program runs the executable.
run_result run_command(const std::string& application, const std::string& command_line,
                       const std::string& input, const std::filesystem::path& dir,
                       bool terminal = false);
#endif

// The banner as written without a terminal.
inline const std::string banner = " POLDERIX Utility\n\r------------------\n\r";

// Every file under `dir` with its bytes, by its path from `dir` with "/"
// between the parts; a link is listed as "-> TARGET" and not followed, and
// a folder named .git is left out with all in it.
std::map<std::string, std::string> tree_contents(const std::filesystem::path& dir);

// A file's text as the program writes it: every LF as CR LF.
std::string dos(const std::string& text);

// The file `name` of the conversion fixture `dir` (tests/e2e/data/convert),
// as stored (LF line ends).
std::string convert_fixture(const std::string& dir, const char* name);

// A mill file in the old numbering with 30,000 lines, CR LF at every line
// end: its temporary file takes a while to write and sync.
std::string long_old_mill_text();
