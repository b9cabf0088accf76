// Where a folder's settings come from: the nearest .polderix in the folder
// or above it, found as editors find .editorconfig. The search goes up from
// the folder and stops at the root of the git work tree the folder lies in
// (the first folder on the way that holds a .git), else at the root of the
// file system. Only the nearest file counts: settings files further up do
// not add to it. Each folder is looked at once in a call, and each settings
// file read once.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "driver/settings.h"
#include "output/names.h"
#include "platform/files.h"

// The name of a folder's settings file.
inline constexpr const char* settings_file_name = ".polderix";

// What the walk up from a folder found.
struct folder_context {
  const settings* values = nullptr;    // the nearest settings file's, or none
  full_name settings_folder;           // the folder of that file
  std::optional<full_name> work_tree;  // the root of the git work tree, if inside one
};

class settings_finder {
 public:
  // A finder for names read from the current directory of `fs`; when that
  // cannot be had, nothing is found.
  explicit settings_finder(files& fs);

  // The context of the folder `dir`, as named ("" is the current
  // directory). A settings file that cannot be read or taken is an error
  // (error() tells it); the folders below it then have no settings.
  const folder_context& of(std::string_view dir);

  // The first error met: "NAME:LINE: WHAT" or "NAME: WHAT", NAME as the user
  // would type it; "" for none.
  const std::string& error() const { return error_; }

  // The full name of `name` (a file's or a folder's, as named).
  full_name full(std::string_view name) const { return make_full(cwd_text_, name); }

  // Whether the current directory is known, so that anything can be found.
  bool known() const { return known_; }

 private:
  const folder_context& of_full(const full_name& dir);
  // Reads the settings file `path` of the folder `dir`; null after an error.
  const settings* read_settings(const full_name& dir);

  files& fs_;
  std::string cwd_text_;
  full_name cwd_;
  bool known_ = false;
  std::map<std::string, folder_context> contexts_;  // by the folder's full name
  std::deque<settings> read_;                       // the files read, each once
  std::string error_;
  const folder_context none_;
};
