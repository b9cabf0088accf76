// What a call of option mode works on, found before any file is read: the
// files its operands name (a folder's .txt files, with -r those of its
// subfolders too; on Windows the files a wildcard matches), each once, and
// the post type each one's settings file gives it. Of the files found in
// folders, those their settings file excludes and those git ignores are
// left out; a file named is always taken. Another name of a file already
// taken (a hard link) is skipped and told. Each folder is recovered
// (recover_folder) before it is listed or a file of it is named, as every
// run does before it reads a file there. The plan prints nothing: what
// could not be taken, what was skipped and what recovery left are part of
// it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/option_args.h"
#include "platform/files.h"

// A folder named on the command line, for a call that finds no file.
struct folder_operand {
  std::string name;
  bool subfolders = false;  // it has subfolders that were not looked into
};

// What a note of the plan counts as.
enum class note_kind {
  failed,   // an operand or a folder that could not be taken: a failed file of the call
  skipped,  // a file skipped (another name of one already taken): "skipped: MESSAGE"
  left,     // a name that recovery left as it stood
};

// A line of the plan for standard error, "polderix: NAME: MESSAGE".
struct plan_note {
  std::string name;
  std::string message;
  note_kind kind = note_kind::failed;
};

// The files of a call, in the order they are done.
struct option_plan {
  std::vector<std::string> files;
  // The files found in folders or by wildcards rather than named: one that
  // is no post text file is passed over (skipped), not failed.
  std::set<std::string> found;
  std::vector<folder_operand> folders;
  // The post type each file's settings file gives it, for those that have
  // one.
  std::map<std::string, post_type> types;
  std::vector<plan_note> notes;  // in the order they were met
  int failed = 0;                // the notes that are failed files
  // A settings file that could not be read or taken ("NAME:LINE: WHAT"):
  // then the call does nothing.
  std::string error;
};

// The plan of the call `args`.
option_plan make_plan(files& fs, const option_args& args);
