// What the two front ends, the dialogue and option mode, share: the
// system's parts they are given, the help, usage and version texts, the rule
// for colours, and the rule by which a name is taken as a post text file's.
// Only the front ends print.
#pragma once

#include <string>
#include <string_view>

#include "driver/exit_status.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "replace/replace.h"

// The parts of the system a run is given.
struct run_env {
  console& con;
  files& fs;
  interrupts& intr;
};

// The whole run: --help, -h (on Windows also /?) or --version alone prints
// the usage or the version; a command line that in_option_mode takes is in
// option mode; every other one goes to the dialogue. On a console of its own, shown on it, the run
// waits for Enter before it ends.
exit_status polderix_main(const run_env& env, int argc, char** argv);

// Prints the usage (`help`) or the version; a failure, with a message on
// standard error, when the text could not be written.
exit_status answer_info(console& con, bool help);

// Tells a usage error of option mode, "polderix: WHAT", and the short usage
// on standard error.
exit_status tell_usage_error(console& con, const std::string& what);

// Whether the user lets the program colour what it writes: not when NO_COLOR
// is set to anything but "".
bool colors_allowed(console& con);

// Says on standard error that standard output could not be written.
void tell_stdout_failure(console& con);

// Tells on standard error, a line each, what recovery left as it stood.
void tell_recovery(console& con, const std::vector<recovery_note>& notes);

// Writes `text` to standard output as it stands.
void put_out(console& con, std::string_view text);

// Writes `text` to standard error as it stands.
void put_err(console& con, std::string_view text);

// The name `txt_name`, which ends in ".txt", as the file system holds it:
// where NAME.txt does not exist and NAME.TXT does (on a file system that
// tells the cases apart), NAME.TXT. *exists tells whether the name given
// back exists.
std::string existing_txt_name(files& fs, std::string txt_name, bool* exists);

// The post text file a name stands for in the dialogue: rebuilt as its
// drive, directory and base name with ".txt" in place of its extension,
// then as existing_txt_name finds it. *exists tells whether that file
// exists; a name without a base name names no file, whatever file ".txt"
// there is.
std::string txt_file_for(files& fs, std::string_view name, bool* exists);
