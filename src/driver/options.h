// Option mode: many files in one call, without a dialogue. One line per
// file and a summary on standard output, each failure on standard error as
// "polderix: NAME: MESSAGE: REASON".
#pragma once

#include <functional>
#include <string>

#include "driver/front.h"
#include "textstore/failure.h"

// What an argument names on the disk.
enum class names_on_disk { nothing, file, folder };

// Whether the command line is in option mode: its first argument starts
// with "-" ("-" alone is standard input); or it is no post type and names a
// .txt file, or a folder with an option among the later arguments. Every other
// command line goes to the dialogue. `on_disk` tells what an argument
// names; it is asked only of a first argument that is neither an option
// nor a post type.
bool in_option_mode(int argc, char** argv,
                    const std::function<names_on_disk(const char*)>& on_disk);

// What `name` names in `fs`: a folder (a link to one counts), a file whose
// name ends in .txt (or .TXT) that exists, or nothing else.
names_on_disk what_names(files& fs, const char* name);

// Runs option mode, the command line parsed, its files found, run and told:
// success when every file was converted or needed nothing, failure when a
// file failed (or, checking or showing the diff, needs a conversion),
// trouble on a usage error, when no file was found (or, checking or showing
// the diff, when a file could not be read).
exit_status run_option_mode(const run_env& env, int argc, char** argv);
