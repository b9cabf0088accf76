// The program's run and its dialogue with the user.
#pragma once

#include "textstore/textstore.h"

// The whole run, from the banner to the replaced file. Returns the exit
// status: 0 when the input was replaced or was already in the new numbering,
// 1 after every failure. "--help", "-h" or "--version" as the only argument
// prints the usage or the version instead and returns 0, or 1 with a message
// on standard error when standard output cannot take it.
int polderix_main(int argc, char** argv);

// Answers --help, -h and --version when it is the only argument, and
// returns the exit status: 1, with a message on standard error, when the
// text could not be written. Returns -1 for every other command line, which
// is left to the dialogue.
int answer_option(int argc, char** argv);

// Says on standard error that standard output could not be written.
void tell_stdout_failure();

// Copies a file name into fullname, or prints "File name too long." and
// returns false when it does not fit.
bool take_filename(const char* name, char* fullname);

// Settles the post type and the file name from the arguments or by asking;
// `fullname` is an fstring. A name of more than name_max characters gets
// "File name too long.".
void get_args(int argc, char** argv, boolean* ptype, char* fullname, boolean* succf);

// Checks one post-type string; prints "Invalid post type." when it is none.
void check_ptype(const char* ptype_str, boolean* ptype, boolean* succf);

// Asks once for the post type and checks the answer.
void prompt_ptype(boolean* ptype, boolean* succf);

// Rebuilds the name (at most name_max characters, in an fstring) as its
// drive, directory and base name with ".txt" in place of its extension;
// false when it has no base name.
bool rebuild_filename(char* fullname);

// Rebuilds the name as rebuild_filename does, and tests that the file exists; a name
// without a base name names no file. Where NAME.txt does not exist and
// NAME.TXT does (on a file system that tells the cases apart), NAME.TXT is
// the one settled.
void check_filename(char* fullname, boolean* succf);

// Asks once for the file name and checks it.
void prompt_filename(char* fullname, boolean* succf);
