// The names a run works with: splitting a path, the directory part of a
// name, the backup name of an input, and the one rule by which names are
// compared without regard to case. Pure functions: no system call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The longest name accepted, as given on the command line or typed.
inline constexpr int name_max = 259;

// The four parts of a split path.
struct path_parts {
  std::string drive;  // "c:"
  std::string dir;    // up to and including the last "\" or "/"
  std::string file;   // the base name
  std::string ext;    // from the last point of the final component
};

// Splits `path` after skipping the blanks (spaces, tabs) in front of it: a
// drive letter with its colon, the directory up to and including the last "\"
// or "/", the base name, and the extension from the last point of the final
// component.
path_parts split_path(std::string_view path);

// The directory part of `path` as the system reads it: up to its last
// separator ("/", and on Windows "\\" or the colon of a drive); "" for a bare
// name. Nothing in front is skipped.
std::string dir_of(std::string_view path);

// The name of `entry` in the directory `dir`, as the user named the
// directory.
std::string join_dir(const std::string& dir, const std::string& entry);

// The backup name for `fullname`: ".v5" in place of a final ".txt", ".V5" in
// place of a final ".TXT".
std::string make_backup_name(std::string_view fullname);

// Whether two names are equal, ASCII letters compared without regard to case.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Whether `name` ends in ".txt" or ".TXT" after something (any case where
// the system ignores the case of names).
bool has_txt_extension(std::string_view name);

// The name of the file `path` in the headers of a diff, as git apply and
// patch -p1 take it: its parts joined by "/", without "." parts, empty
// parts and "x/.." pairs, and relative to the current directory, of which
// `cwd` holds the absolute names (the first one, the system's, is the one
// that a relative `path` starts from; another, such as the shell's name
// through a link, may follow). On Windows a name may have a drive, a
// network root ("\\server\\share") and either separator, and names are
// compared without regard to case. A file outside the current directory, or
// on another drive, is named from the root of its file system (the root
// left out): "srv/cam/post.txt" for "/srv/cam/post.txt", "cam/post.txt" for
// "D:\\cam\\post.txt"; a diff of it applies in that root. A name relative
// to another drive's own current directory, which the program does not
// know, is taken from that drive's root.
std::string diff_path(std::string_view path, const std::vector<std::string>& cwd);

// Names made whole, for walking the folders above a file and telling two
// names of one file from one name typed twice: a name as the system reads it
// from the current directory, made absolute with every "." and "NAME/.."
// part dropped (".." is read as the folder above in the name, as editors
// read it, not through links).

// An absolute name, split: its root and the folders and name below it.
struct full_name {
  std::string root;                // "/"; on Windows "C:" or "\\server\share"
  std::vector<std::string> parts;  // no "", "." or ".."
};

// The name `name` read from the absolute folder `cwd`. On Windows a name
// may start with a drive ("c:\cam", or "c:cam" on the drive of `cwd` or at
// the root of another), a separator (the root of the drive of `cwd`) or two
// (a share); either separator separates.
full_name make_full(std::string_view cwd, std::string_view name);

// The name whole: its root and parts, joined by the system's separator.
std::string full_text(const full_name& name);

// The folder above `name` (the root stays the root).
full_name parent_of(full_name name);

// Whether `inner` is `outer` or lies below it.
bool lies_in(const full_name& inner, const full_name& outer);

// `name` as the user would type it from `cwd`: relative when it lies below
// `cwd`, otherwise whole.
std::string shown_from(const full_name& cwd, const full_name& name);

// The parts of `inner` below `outer` (which it lies in), joined by "/".
std::string path_below(const full_name& inner, const full_name& outer);
