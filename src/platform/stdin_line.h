// Reading one line of standard input, shared by the platform implementations.
#pragma once

#include <string>

// Reads one line of standard input whole, its line end (LF, or CR LF)
// consumed and not stored, and keeps its first `keep` characters in `line`.
// Returns false at the end of the input, nothing read.
bool read_stdin_line(std::string& line, std::size_t keep);
