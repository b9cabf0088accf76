// Putting the converted text on disk: the temporary file in the current
// directory, then the replacement of the input, keeping one ".v5" backup.
#pragma once

#include <string>

#include "platform/platform.h"
#include "textstore/textstore.h"

// The dialogue's temporary file, in the current directory.
inline constexpr const char* temp_name = "__temp__.tmp";

// Opens the temporary file `temp_path` for this run: created when missing,
// locked against other runs, checked to be a plain file that no other name
// refers to, and emptied. Null when it is not this run's to write; a file
// this run created for nothing is removed again, one it found stays as it
// was. An interruption removes the file from now on, until the replacement
// is done with it. With `only_new`, a file that was there already is left
// alone too.
os_file* open_temp_file(const char* temp_path, bool only_new = false);

// Writes rows 0 to txt_last - 1 to the temporary file `temp_path` as DOS
// text and syncs it to disk. The file stays open and locked for
// rename_files. On failure prints its message, leaves no temporary file and
// sets *succf FALSE; otherwise *succf is left as it was.
void write_temp_file(const char* temp_path, boolean* succf);

// Writes the rows as write_temp_file does, to a file it creates beside the
// input `fullname` under a name nothing else has (`*temp_path` receives it),
// so that any number of runs and inputs can each have their own.
void write_temp_beside(const char* fullname, std::string* temp_path, boolean* succf);

// Renames the input to its backup name (fullname with ".v5" for its final
// ".txt"), after removing an earlier backup, and the temporary file
// `temp_path` that write_temp_file wrote to the input's name. Prints its
// failure message and sets *succf FALSE when the input could not be
// replaced; on success *succf is left as it was.
void rename_files(const char* fullname, const char* temp_path, boolean* succf);

// Forces the names that rename_files changed to the disk: syncs the
// directory that holds `fullname`, and the one that holds `temp_path` when it
// is another. On failure prints its message and sets *succf FALSE: the files
// are replaced, but the system could not confirm it.
void sync_names(const char* fullname, const char* temp_path, boolean* succf);

// Syncs the directory that holds `path`; false when the system fails to.
// For a caller that replaces several files of one directory and syncs it
// once.
bool sync_directory_of(const char* path);

// The backup name for `fullname` into `new_name` (an fstring): ".v5" in
// place of a final ".txt", ".V5" in place of a final ".TXT".
void make_backup_name(const char* fullname, char* new_name);
