// What can go wrong in a run, as a value: the core returns it and prints
// nothing; the two front ends (the dialogue and option mode) each turn it
// into their own message.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

// What failed.
enum class failure_kind : std::uint8_t {
  none,
  // Loading the input.
  open_input,     // the input could not be opened (or is no plain file, or busy)
  read_input,     // a read failed
  line_too_long,  // line `number` holds more than line_max characters
  line_nul,       // line `number` holds a NUL character
  text_too_long,  // more rows than a text can hold
  memory,         // an allocation failed
  // Converting.
  renumbered_too_long,  // the entry renumbered to `number` would be too long
  not_final,            // the result would convert again: it still bears the old first
                        // number `number` (see found_under, count)
  // Writing and replacing.
  open_temp,    // no temporary file could be made at `path`
  write_temp,   // writing or syncing the temporary file `path` failed
  backup,       // the backup `path` is no plain file, or cannot be looked at; nothing changed
  replace,      // the input could not be replaced; nothing changed
  stranded,     // the old text is in `path` (the backup), the converted text in `other`
  changed,      // the input changed while it was converted; nothing changed
  unconfirmed,  // replaced, but the directory sync failed
  // Restoring.
  no_backup,           // there is no backup `path`
  nothing_to_restore,  // the backup `path` is the input itself
  restore,             // the backup `path` could not take the name (or is no plain file)
  changed_since,       // the file no longer holds the conversion of its backup; nothing changed
};

// One failure: its kind, the file it concerns, and the system's error code
// (or one of the program's own, own_error in platform/error_codes.h; none
// where the kind says all).
struct failure {
  failure() = default;
  failure(failure_kind what, std::string file = {}, std::error_code error = {}, int line = 0,
          std::string second = {})
      : kind(what), path(std::move(file)), code(error), number(line), other(std::move(second)) {}

  failure_kind kind = failure_kind::none;
  std::string path;
  std::error_code code;
  // The line number or text number the kind names.
  int number = 0;
  // A second path the kind names; for replace and backup, the program that
  // holds the input or the backup open, where the system names it ("" where
  // it names none).
  std::string other;
  // not_final: the old first number the block of `number` was found under
  // (`number` itself when it appears more than once), and how many times
  // `number` appears in the text as loaded.
  int found_under = 0;
  int count = 0;

  explicit operator bool() const { return kind != failure_kind::none; }
};
