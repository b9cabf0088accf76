// The names of the files a replacement makes beside its input, and how a
// later run knows them again. Only a name of exactly these forms is ever
// taken for one of the program's own; every other name in a folder is the
// user's. Pure functions: no system call.
#pragma once

#include <string>
#include <string_view>

// The dialogue's temporary file, beside the input.
inline constexpr std::string_view dialogue_temp_name = "__temp__.tmp";

// How many letters a fresh name has, and the letters it draws from.
inline constexpr std::size_t fresh_letters = 6;

// Six characters, a letter a to z and a digit in turn ("k3x0q7"), different
// from run to run and from call to call: what makes a fresh name fresh. A
// name that is taken is tried again with other letters, never used.
std::string random_letters();

// The temporary file of a converted text in the folder `dir`:
// dir/__temp__XXXXXX.tmp with `letters` for XXXXXX.
std::string temp_name_in(const std::string& dir, std::string_view letters);

// The pending backup of the input `fullname` (its old text, kept until it
// takes the backup name): the backup name, a point, `letters` and ".tmp"
// (post.txt: post.v5.XXXXXX.tmp), so that the name tells the input it
// belongs to. Where that name would be too long for a folder entry,
// dir/__back__XXXXXX.tmp, which tells no input.
std::string pending_backup_name(const std::string& fullname, std::string_view letters);

// What a folder entry is to the program.
enum class leftover_kind {
  none,                  // not a name of the program's own: the user's
  temp,                  // a temporary file: __temp__.tmp or __temp__XXXXXX.tmp
  pending_backup,        // a pending backup that tells its input: NAME.v5.XXXXXX.tmp
  untold_pending_backup  // a pending backup of a long input: __back__XXXXXX.tmp
};

// A folder entry, classified.
struct leftover {
  leftover_kind kind = leftover_kind::none;
  // For `pending_backup`: the entry names of the input and of its backup
  // ("post.txt" and "post.v5"; "POST.TXT" and "POST.V5").
  std::string input;
  std::string backup;
};

// What the folder entry `name` is: the exact forms above, with letters as
// random_letters makes them, or none.
leftover classify_entry(std::string_view name);
