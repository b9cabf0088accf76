// A unified diff of a file's bytes against its conversion, for showing what a
// conversion would change without changing anything. The diff is exact to
// the byte: `git apply` and `patch -p1` turn the file into its conversion.
#pragma once

#include <string>
#include <string_view>

// The colours of a diff on a terminal.
enum class diff_colors : bool { none, terminal };

// The unified diff (three lines of context) that turns the bytes `before`
// into `after`, under the headers "--- a/NAME<tab>" and "+++ b/NAME<tab>"
// (the tab ends a name with blanks for patch). A name that holds a control
// character, a double quote, a backslash or a byte from 0x7F on is written
// quoted as git quotes it, side included ("a/tab\tx.txt" in double quotes;
// octal for other such bytes), so that git apply and patch read the name
// whole. Every line keeps its own line end (CR LF stays CR LF); a last line
// without one is marked "\ No newline at end of file". Empty when the bytes
// are the same. With `colors`, the lines are coloured as terminals show
// them, the line ends outside the colour.
std::string unified_diff(const std::string& name, std::string_view before, std::string_view after,
                         diff_colors colors);
