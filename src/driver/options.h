// Option mode: many files in one call, without a dialogue. A command line
// whose first argument starts with "--" is in option mode; every other one
// goes to the dialogue, as it always has.
#pragma once

// Whether the command line is in option mode.
bool in_option_mode(int argc, char** argv);

// Runs option mode and returns the exit status: 0 when every file was
// converted or needed nothing, 1 when a file failed (or, checking or showing
// the diff, needs a conversion), 2 on a usage error (or, checking or showing
// the diff, when a file could not be read).
int run_option_mode(int argc, char** argv);
