// Option mode: many files in one call, without a dialogue. One line per
// file and a summary on standard output, each failure on standard error as
// "polderix: NAME: MESSAGE: REASON".
#pragma once

#include <string>

#include "driver/front.h"
#include "textstore/failure.h"

// Whether the command line is in option mode: its first argument starts
// with "-" and is not "-" alone; every other one goes to the dialogue.
bool in_option_mode(int argc, char** argv);

// Runs option mode, the command line parsed, its files found, run and told:
// success when every file was converted or needed nothing, failure when a
// file failed (or, checking or showing the diff, needs a conversion),
// trouble on a usage error, when no file was found (or, checking or showing
// the diff, when a file could not be read).
exit_status run_option_mode(const run_env& env, int argc, char** argv);

// Option mode's words for a failure: "MESSAGE" or "MESSAGE: REASON", the
// reason in the system's words.
std::string option_message(const failure& fail);
