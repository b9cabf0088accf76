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

// Runs option mode and returns the exit status: 0 when every file was
// converted or needed nothing, 1 when a file failed (or, checking or showing
// the diff, needs a conversion), 2 on a usage error (or, checking or showing
// the diff, when a file could not be read).
int run_option_mode(const run_env& env, int argc, char** argv);

// Option mode's words for a failure: "MESSAGE" or "MESSAGE: REASON", the
// reason in the system's words.
std::string option_message(const failure& fail);
