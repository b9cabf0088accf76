// Running another program, narrowly: one found on PATH by its bare name,
// with a fixed argument vector, never through a shell. What varies (names of
// files) goes through its standard input, never into its arguments. Each
// system has one implementation (src/platform/posix, src/platform/windows).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

// What a program that ran to its end gave back.
struct program_output {
  int status = -1;     // its exit status; -1 when it did not exit by itself
  std::string output;  // all it wrote to standard output
};

// Runs `program`, looked for in the folders of PATH (on Windows as
// PROGRAM.exe, and never in the current directory), with the arguments
// `args` after its name, in the folder `dir`. Its standard input is fed
// `input` and then closed, its standard output is read to the end, its
// standard error goes nowhere. The system's error code when it could not be
// started (ENOENT, ERROR_FILE_NOT_FOUND when it is not found).
os_result<program_output> run_program_on_path(const char* program,
                                              std::span<const char* const> args,
                                              const std::string& dir, std::string_view input);
