// Putting a converted text on disk: a temporary file beside the input, then
// the replacement of the input in steps that never leave its name missing
// and never lose the earlier backup before the new one takes its place. The
// functions return failures and print nothing.
//
// The replacement of one input, in order (a batch runs each step for every
// file of a folder before the next, and syncs the folder once per step):
//   1. write_temp_file / write_temp_beside: the converted text, synced, with
//      the input's owner, mode, ACL and extended attributes;
//   2. make_backup: a second name for the input (or a synced copy of its
//      bytes where the system refuses the link), under a fresh name;
//   3. sync_dir: that name on disk before the input's name moves;
//   4. put_in_place: the converted text takes the input's name (checked to
//      have replaced the very file that was read), then the second name
//      takes the backup name, replacing an earlier backup;
//   5. sync_dir: the names on disk.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "textstore/failure.h"
#include "textstore/read_text.h"

// The dialogue's temporary file, beside the input.
inline constexpr const char* temp_name = "__temp__.tmp";

// A file this run has created and holds (and so locks): removed by an
// interruption until it has taken its final name.
struct temp_file {
  std::string path;
  scoped_file file;
  int slot = -1;  // the interruption's slot that removes it
};

// The system calls of a replacement and its interruptions.
struct output_env {
  files& fs;
  interrupts& intr;
};

// Writes `bytes` to a new temporary file at `temp_path`, syncs it and gives
// it the input `fullname`'s metadata. A stale temporary file of this user
// there is replaced by a fresh one; one of another user, or one a live run
// holds, fails the write (open_temp). On failure nothing is left.
failure write_temp_file(const output_env& env, const std::string& temp_path,
                        const std::string& fullname, std::string_view bytes, temp_file* temp);
// The same with the DOS text of `text`, written a piece at a time.
failure write_temp_file(const output_env& env, const std::string& temp_path,
                        const std::string& fullname, const post_text& text, temp_file* temp);

// write_temp_file to a fresh name beside the input `fullname` that nothing
// else has, so that any number of runs and inputs can each have their own.
failure write_temp_beside(const output_env& env, const std::string& fullname,
                          std::string_view bytes, temp_file* temp);
// The same with the DOS text of `text`, written a piece at a time.
failure write_temp_beside(const output_env& env, const std::string& fullname, const post_text& text,
                          temp_file* temp);

// Removes a temporary file this run made and holds, and disarms it.
void discard_temp(const output_env& env, temp_file* temp);

// One input's replacement.
struct replacement {
  std::string fullname;
  loaded_text* input = nullptr;
  temp_file converted;  // from write_temp_file
  temp_file backup;     // from make_backup
  // Whether the old text takes the backup name; without, its second name
  // goes once the converted text has the input's name, and an earlier
  // backup stays as it is.
  bool keep_backup = true;
};

// Step 2: the input's second name, beside it. Fails with replace when
// nothing can be made (the converted text is discarded).
failure make_backup(const output_env& env, replacement* job);

// Ends a replacement that stops before put_in_place: what the run made for
// it goes, nothing else changes. Returns `why`.
failure abandon(const output_env& env, replacement* job, failure why);

// Syncs the directory `dir` ("" is the current directory).
int sync_dir(files& fs, const std::string& dir);

// Step 4. Fails with changed when the input's name no longer refers to the
// file that was read, or its bytes changed (its name then keeps what another
// program put there), with replace when the converted text could not take
// the name (nothing changed, the earlier backup kept), and with stranded
// when the input is converted but its old text could not take the backup
// name. Without keep_backup, the old text's names go instead. A failure that changed nothing
// discards what the run made.
failure put_in_place(const output_env& env, replacement* job);

// Steps 2 to 4 for one input, syncing its directory between them. The
// caller syncs the directory afterwards (sync_names).
failure rename_files(const output_env& env, replacement* job);

// Step 5 for one input: its directory synced, or unconfirmed.
failure sync_names(files& fs, const std::string& fullname);

// Steps 1 to 5 for one input, as the dialogue takes them: its converted
// text written to the temporary file `temp_path`, the replacement, and the
// folder synced. The first failure.
failure replace_input(const output_env& env, loaded_text* input, const std::string& fullname,
                      const std::string& temp_path, const post_text& text);
// The same with the converted text given as its bytes.
failure replace_input(const output_env& env, loaded_text* input, const std::string& fullname,
                      const std::string& temp_path, std::string_view bytes);

// Gives `fullname` its backup's text back, in one step: the backup takes the
// name. Fails with no_backup, nothing_to_restore (the backup is a name of
// the input itself), or restore (also for a backup that is no plain file:
// nothing changes).
failure restore_backup(files& fs, const std::string& fullname);

// Removes what killed runs of this program left in the directory `dir`:
// temporary files of its naming, of this user, that no live run holds, and
// that hold no text that is not under another name as well.
void remove_stale_temps(files& fs, const std::string& dir);
