// The settings file of a folder, .polderix: the post type of the files at
// and below it, and the names to leave out when folders are listed. Lines
// of "key = value"; a "#" at the start of a line or after a blank starts a
// comment; blank lines are passed over. The keys:
//   type = mill|wire|lathe   the type of the files at and below the folder
//   exclude = PATTERN...     blank-separated patterns, relative to the folder
// A later "type" line takes the place of an earlier one; "exclude" lines add
// up. Parsing and matching are pure: the finder (settings_finder.h) reads the
// files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/post_type.h"

// What a settings file sets.
struct settings {
  std::optional<post_type> type;
  std::vector<std::string> exclude;
};

// A settings file parsed: its settings, or the first line it could not take
// (counted from 1) and why.
struct parsed_settings {
  settings values;
  int error_line = 0;  // 0: none
  std::string error;
};

// Parses the text of a settings file (LF or CR LF line ends).
parsed_settings parse_settings(std::string_view text);

// Whether the pattern `pattern` matches the whole of `name`: "*" matches any
// run of characters but "/", "?" any one character but "/", "[abc]",
// "[a-z]" and "[!abc]" one of a set (or of none of it); every other
// character itself, letters regardless of case where `fold_case`.
bool glob_match(std::string_view pattern, std::string_view name, bool fold_case);

// Whether `path`, a file's or a folder's path from the folder of `values`
// ("sub/post.txt", parts separated by "/"), is left out by its exclude
// patterns: a pattern without "/" matches any part of the path (a folder
// that matches leaves out everything in it); one with "/" matches the path
// from the folder, or the path of a folder on the way (a "/" in front ties
// it to the folder, which it is anyway; one at the end makes it match
// folders only). `folder` says that `path` is a folder's.
bool excluded(const settings& values, std::string_view path, bool folder, bool fold_case);
