// The replacement: how a converted text takes its input's name while the
// old text takes the backup name, and how a later run recovers what a run
// killed in the middle left. Both front ends use it (the dialogue as a batch
// of one); nothing else renames, links or removes a file of the user's.
//
// Names. For an input N (cam/post.txt) the run makes, beside it:
//   B  the backup name, N with .v5 for .txt (cam/post.v5), one generation;
//   T  its temporary file: the converted text (cam/__temp__XXXXXX.tmp, or
//      in the dialogue cam/__temp__.tmp);
//   S  the pending backup: the old text under a name of its own until it
//      takes B; a hard link to N, or where the system refuses links a
//      synced copy of the bytes read
//      (cam/post.v5.XXXXXX.tmp; __back__XXXXXX.tmp where that is too long).
//      Where step 0 finds B free, S is B itself: N is linked under its
//      backup name, and the old text has its final name before N changes
//      (where B is a name of the input already, left so by a killed run,
//      that name is S as it stands).
// XXXXXX is a letter and a digit in turn, six in all ("k3x0q7"); no other
// name is ever taken for the program's.
//
// The rules:
//   1. The input is never written to. It is held (locked) from its read
//      until the run is done with it, and every file the run makes is
//      held while the run lives: a live run's names are never a leftover.
//      (Windows renames no file onto one that is open: there the input is
//      let go just before T takes its name, while T stays held.)
//   2. Nothing is renamed before the converted text is on the disk (T
//      synced) and B is known to be absent or a plain file.
//   3. Before N changes, the old text has a name of its own on the disk (S,
//      and the folder synced). S loses that name only by taking B (S that is
//      B keeps it). So at every moment, and after a power cut whatever the
//      file system kept of the later changes, the old text is under N, S or
//      B. A link fails on a taken name, so N linked as B never replaces a
//      backup that appeared after step 0: the run makes a pending backup of
//      its own name then.
//   4. N changes in one step (an exchange, or a rename onto it): it holds
//      the old or the whole new text, never neither. The step checks that
//      what it replaced is the file that was read, with the bytes read.
//   5. An earlier backup goes only in the rename that puts S in its place
//      (where S is B, there was none).
//   6. A failure after N has changed goes back: the old text returns to N.
//   7. Without a backup (--no-backup) there is no S, so nothing that a run
//      leaves can ever become a backup.
//
// The steps of one input, and what a kill or a power cut after each leaves
// (the next run's recover_folder runs before anything else in the folder):
//
//   step                              | on disk after it      | recovery
//   ----------------------------------+-----------------------+----------------------------
//   0 B checked (absent, plain, or    | N old                 | nothing to do
//     a name of the input itself)     |                       |
//   1 T written, synced, N's metadata | N old, T new          | T is a converted text: goes
//   2 S made (link, or synced copy)   | + S old               | S's text is N's: S goes
//                                     |                       | (unless a live run holds a
//                                     |                       | T in the folder: it may be
//                                     |                       | at step 4 on Windows)
//     where B was free: N linked as B | + B, a name of N      | nothing to do (B is no
//     (S is B; where B was the input  |                       | name of the program's); a
//     already, nothing is made)       |                       | later run takes B as its S
//   3 folder synced                   | (T and S durable)     | as after 2
//   4 swap: exchange T and N, check   | N new, T old, S old   | N holds the conversion of S:
//     (no exchange: check, rename     | (no exchange: no T)   | S takes B; T's text is
//     T onto N)                       |                       | under B now: T goes
//   5 S renamed onto B (where S is B, | N new, B old, T old   | T's text is B's: T goes
//     nothing to do)                  |                       |
//   6 T removed (after an exchange)   | N new, B old          | nothing to do
//   7 folder synced                   | (all durable)         |
//
//   Without a backup: steps 0, 1, 4, 6, 7. After 4, T holds the old text,
//   which N holds the conversion of: T goes, as the run would have removed it.
//
//   A power cut keeps what was synced and any part of the later changes, in
//   any order. Before step 3 nothing of the input has moved (B linked to N
//   may be kept or not: a name of its old text either way). Between 3 and 7
//   the changes since the sync are the swap, S onto B and T's removal: S was
//   durable and goes only to B, so every part of them leaves the old text
//   under N, S or B, and N old or new; recovery then sorts them as above.
//
// Failures: a step that fails before 4 removes what the run made and
// changes nothing. The swap finding another file under N than the one read
// (an editor saved it) swaps back, and the save keeps its name. Where N was
// linked as B, B goes in both cases, but only while it still names the file
// read or the file under N: a file put under B meanwhile stays. A failed
// step 5 goes back: the exchange again, or without one S renamed onto N;
// then N holds its old text and the run fails. Only when the way back fails
// too does the failure name where each text is (stranded). A failed step 7
// leaves the names as after a success and says the disk did not confirm it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/post_type.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "textstore/failure.h"
#include "textstore/read_text.h"

// The system calls of a replacement, and its interruptions.
struct replace_env {
  files& fs;
  interrupts& intr;
};

// How a call replaces its inputs.
struct replace_options {
  bool keep_backup = true;     // B keeps the old text (without: no S, no B)
  bool dialogue_temp = false;  // T is __temp__.tmp beside the input
};

// A file the run has made and holds: removed by an interruption until it
// has taken its final name.
struct made_file {
  std::string path;
  scoped_file file;
  int slot = -1;  // the interruption's slot that removes it, or -1
};

// What step 0 found under B.
enum class backup_found : std::uint8_t {
  other,  // an earlier backup (or, without a backup, not looked at)
  none,   // nothing: the input may take B itself at step 2
  input,  // the input itself (a run was killed after step 2)
};

// One input's replacement, from its temporary file to its final names.
struct replacement {
  std::string fullname;          // N
  loaded_text* input = nullptr;  // the file read, held
  made_file converted;           // T
  made_file pending;             // S (B itself where `direct`; empty where B was the input)
  backup_found found = backup_found::other;
  bool direct = false;   // S is B: the old text has its final name from step 2 on
  bool swapped = false;  // N and T were exchanged (T holds the old text)
};

// Steps 0 and 1 for one input: B checked, and the DOS text of `text` written
// to T, synced and given N's metadata. Any thread may run it for its own
// job. On failure nothing is left.
failure write_temp_file(const replace_env& env, const replace_options& options, replacement* job,
                        const post_text& text);

// Calls task(k) once for every k below `count`, in any order and on any
// threads, and returns when every call has returned.
using for_each_job =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

// Steps 2 to 7 for the inputs of one folder `dir` (all of whose T are
// written): each step for every input before the next, the folder synced
// once at step 3 and once at step 7. results[k] is what became of jobs[k].
// The inputs of a step are taken by `each` (several threads at once), or
// without it one after another.
void rename_files(const replace_env& env, const replace_options& options, const std::string& dir,
                  std::span<replacement* const> jobs, std::span<failure> results,
                  const for_each_job& each = {});

// The whole replacement of one input, as the dialogue takes it: steps 0 to
// 7 for `input`, converted to `text`. The first failure.
failure replace_input(const replace_env& env, const replace_options& options,
                      const std::string& fullname, loaded_text* input, const post_text& text);

// What recovery left as it stood, and why: told on standard error.
struct recovery_note {
  std::string path;
  std::string why;
};

// Recovery: puts right what runs killed in the folder `dir` left, as the
// table above says, acting only on names of the program's forms, of this
// user, that no live run holds. A name whose text it cannot place safely
// stays, with a note. Every run calls it for each folder it touches before
// it reads a file there.
std::vector<recovery_note> recover_folder(files& fs, const std::string& dir);

// Gives N its backup's text back: B takes the name N in one step (the
// caller syncs the folder). Only while N holds exactly the conversion of B (or is
// gone), unless `force`: otherwise it fails with changed_since and changes
// nothing. Fails with no_backup, nothing_to_restore (B is N itself), or
// restore (also for a B that is no plain file).
failure restore_backup(files& fs, const std::string& fullname, bool force);
