// Recovery: what runs killed in a folder left, sorted by the table in
// replace.h.
#include <algorithm>
#include <new>

#include "convert/conversion_of.h"
#include "output/names.h"
#include "replace/leftover_names.h"
#include "replace/replace.h"

namespace {

// The bytes of a held file, or why they could not be had.
struct read_bytes {
  std::string bytes;
  std::string error;  // "" when read
};

read_bytes bytes_of(files& fs, os_file* file) {
  read_bytes got;
  try {
    if (const std::error_code code = read_whole(fs, file, &got.bytes)) got.error = code.message();
  } catch (const std::bad_alloc&) {
    got.error = "out of memory";
  }
  return got;
}

// Whether a code says that the file is another user's or a live run's, or
// no plain file: none of recovery's business, and nothing to tell.
bool not_ours(std::error_code code) {
  return code == own_error::busy || code == own_error::foreign || code == own_error::not_plain;
}

// Sorts one pending backup S that tells its input N: its text is N's (the run
// was killed before the swap: S goes), or N holds its conversion (killed
// after the swap: S takes the backup name), or N is gone (S is given back to
// N). Otherwise S stays, with a note. With `live_run`, a live run holds a
// temporary file in the folder.
void recover_pending_backup(files& fs, const std::string& dir, const std::string& name,
                            const leftover& left, bool live_run,
                            std::vector<recovery_note>& notes) {
  const std::string pending = join_dir(dir, name);
  const std::string input = join_dir(dir, left.input);
  const std::string backup = join_dir(dir, left.backup);
  const auto note = [&notes, &pending](std::string why) {
    notes.push_back({pending, std::move(why)});
  };
  const os_result<os_file*> opened = fs.open_leftover(pending);
  if (!opened) {
    // Gone meanwhile: a live run gave it its final name.
    if (!not_ours(opened.error) && fs.exists(pending))
      note("cannot be looked at: " + opened.error.message());
    return;
  }
  const scoped_file held(fs, opened.value);
  const os_result<file_identity> id = fs.identify(held.get());
  if (!id) return note("cannot be looked at: " + id.error.message());
  // A copy that a killed run had only begun holds no text of its own.
  if (id.value.size == 0) {
    fs.remove(pending);
    return;
  }
  if (!fs.exists(input)) {
    if (const std::error_code code = fs.rename_new(pending, input))
      note("cannot be given back to " + input + ": " + code.message());
    return;
  }
  // S a pending backup of N itself: the run was killed before the swap. (S is
  // held, so no live run holds that file.) Where a system lets go of the
  // input just before the rename onto it (Windows), a live run in the folder
  // may be at that moment: S then stays for a later run.
  const os_result<file_identity> named = fs.identify(input);
  if (named && named.value.same_file(id.value)) {
    if (!live_run) fs.remove(pending);
    return;
  }
  const os_result<os_file*> opened_input = fs.open_read(input);
  if (!opened_input) {
    // A live run is converting N: it is that run's to finish.
    if (opened_input.error != own_error::busy && fs.exists(input))
      note("the old text of " + input + ", which cannot be read: " + opened_input.error.message());
    return;
  }
  const scoped_file held_input(fs, opened_input.value);
  const read_bytes old_text = bytes_of(fs, held.get());
  const read_bytes now = bytes_of(fs, held_input.get());
  if (!old_text.error.empty() || !now.error.empty())
    return note("cannot be read: " + (old_text.error.empty() ? now.error : old_text.error));
  bool converted = false;
  try {
    converted = is_conversion_of(old_text.bytes, now.bytes);
  } catch (const std::bad_alloc&) {
    return note("cannot be compared with " + input + ": out of memory");
  }
  if (converted) {
    const os_result<file_identity> earlier = fs.identify(backup);
    if (earlier && !earlier.value.plain)
      return note("the old text of " + input + ", whose backup " + backup + " is no plain file");
    if (const std::error_code code = fs.replace(pending, backup))
      note("the old text of " + input + ", which cannot take the name " + backup + ": " +
           code.message());
    return;
  }
  // N holds S's text (a copy), or all of it and more (a copy a killed run
  // had not finished): S holds nothing that N does not.
  if (now.bytes.starts_with(old_text.bytes)) {
    fs.remove(pending);
    return;
  }
  note("the old text of " + input + ", which has changed since: left as it is");
}

// Sorts one pending backup of a long input's, which does not tell the input:
// it goes only while its file has a name of the user's in the folder.
void recover_untold(files& fs, const std::string& dir, const std::string& name,
                    const std::vector<dir_entry>& entries, std::vector<recovery_note>& notes) {
  const std::string pending = join_dir(dir, name);
  const os_result<os_file*> opened = fs.open_leftover(pending);
  if (!opened) return;
  const scoped_file held(fs, opened.value);
  const os_result<file_identity> id = fs.identify(held.get());
  if (!id) return;
  if (id.value.size == 0) {
    fs.remove(pending);
    return;
  }
  if (id.value.links >= 2) {
    for (const dir_entry& entry : entries) {
      if (entry.kind != dir_entry::type::file ||
          classify_entry(entry.name).kind != leftover_kind::none)
        continue;
      const os_result<file_identity> other = fs.identify(join_dir(dir, entry.name));
      if (other && other.value.same_file(id.value)) {
        fs.remove(pending);
        return;
      }
    }
  }
  notes.push_back({pending, "the old text of a file whose name it does not tell: left as it is"});
}

}  // namespace

std::vector<recovery_note> recover_folder(files& fs, const std::string& dir) {
  std::vector<recovery_note> notes;
  const os_result<std::vector<dir_entry>> listed = fs.dir_list(dir.empty() ? "." : dir);
  if (!listed) return notes;
  std::vector<std::pair<std::string, leftover>> pending;
  std::vector<std::string> untold;
  std::vector<std::string> temps;
  for (const dir_entry& entry : listed.value) {
    if (entry.kind != dir_entry::type::file) continue;
    leftover left = classify_entry(entry.name);
    switch (left.kind) {
      case leftover_kind::none:
        break;
      case leftover_kind::temp:
        temps.push_back(entry.name);
        break;
      case leftover_kind::pending_backup:
        pending.emplace_back(entry.name, std::move(left));
        break;
      case leftover_kind::untold_pending_backup:
        untold.push_back(entry.name);
        break;
    }
  }
  std::sort(pending.begin(), pending.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(untold.begin(), untold.end());
  // The pending backups first: a temporary file may hold an old text too (after
  // an exchange), and then it is under S or B as well.
  // Whether a live run holds a temporary file here.
  bool live_run = false;
  for (const std::string& name : temps) {
    if (pending.empty() || live_run) break;
    const os_result<os_file*> temp = fs.open_leftover(join_dir(dir, name));
    if (temp) {
      fs.close(temp.value);
    } else {
      live_run = temp.error == own_error::busy;
    }
  }
  for (const auto& [name, left] : pending)
    recover_pending_backup(fs, dir, name, left, live_run, notes);
  for (const std::string& name : untold) recover_untold(fs, dir, name, listed.value, notes);
  // A temporary file holds a converted text, which any run can make again,
  // or an old text that is under S or B as well, or that a run without a
  // backup was about to remove.
  for (const std::string& name : temps) fs.remove_stale(join_dir(dir, name));
  return notes;
}
