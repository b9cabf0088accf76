#include "output/output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/dos_text.h"
#include "platform/platform.h"
#include "platform/print.h"

namespace {

// The temporary file from write_temp_file until rename_files is done with it.
// Holding it open keeps it locked against another run in the same directory.
os_file* held_temp = nullptr;

// Interruptions wait while an object of this type lives: the names that
// change together change completely, or not at all.
class interrupts_held {
 public:
  interrupts_held() { plat().interrupts_hold(true); }
  ~interrupts_held() { plat().interrupts_hold(false); }
  interrupts_held(const interrupts_held&) = delete;
  interrupts_held& operator=(const interrupts_held&) = delete;
};

// Releases the temporary file this run holds, leaving it where it is.
void release_temp() {
  if (held_temp == nullptr) return;
  plat().interrupt_removes(nullptr);
  plat().file_close(held_temp);
  held_temp = nullptr;
}

// Removes the temporary file this run holds, then releases it. A file of that
// name that this run does not hold may be another run's, and stays. Called
// while interruptions are held.
void discard_temp(const char* temp_path) {
  if (held_temp == nullptr) return;
  plat().interrupt_removes(nullptr);
  plat().file_remove(temp_path);
  plat().file_close(held_temp);
  held_temp = nullptr;
}

// Ends a replacement that changed no name: the converted text is discarded.
void fail_unchanged(const char* temp_path, boolean* succf) {
  print_text("Unsuccessful.\n");
  discard_temp(temp_path);
  *succf = FALSE;
}

// The replacement where the file system has no hard links: the input takes
// the backup name, then the temporary file the input's name, and if that
// fails the input gets its name back.
void rename_in_two_steps(const char* fullname, const char* new_name, const char* temp_path,
                         boolean* succf) {
  if (!plat().file_rename(fullname, new_name)) {
    fail_unchanged(temp_path, succf);
    return;
  }
  if (plat().file_rename(temp_path, fullname)) {
    release_temp();
    return;
  }
  // The old text is under the backup name only: give it its name back.
  if (plat().file_rename(new_name, fullname)) {
    fail_unchanged(temp_path, succf);
    return;
  }
  print_format("Unsuccessful: the old text is in %s, the converted text in %s.\n", new_name,
               temp_path);
  release_temp();
  *succf = FALSE;
}

// Length of the directory part of `path`, up to its last separator or the
// colon of its drive.
std::size_t dir_length(const char* path) {
  std::size_t n = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i)
    if (path[i] == '/' || path[i] == '\\' || path[i] == ':') n = i + 1;
  return n;
}

}  // namespace

os_file* open_temp_file(const char* temp_path, bool only_new) {
  // Held, so that an interruption finds the file this run created already
  // named for removal.
  const interrupts_held held;
  bool created = false;
  os_file* file = plat().temp_open(temp_path, &created);
  if (file == nullptr) return nullptr;
  if (only_new && !created) {
    plat().file_close(file);
    return nullptr;
  }
  if (created) plat().interrupt_removes(temp_path);
  const lock_status lock = plat().file_lock(file);
  if (lock == lock_status::held) {
    const temp_state state = plat().temp_check(file, temp_path);
    if (state == temp_state::ours && plat().file_truncate(file)) {
      plat().interrupt_removes(temp_path);
      return file;
    }
    if (state == temp_state::foreign) created = false;
  }
  plat().interrupt_removes(nullptr);
  if (created && lock != lock_status::busy) plat().file_remove(temp_path);
  plat().file_close(file);
  return nullptr;
}

namespace {

// Tries for a free temporary name beside an input before giving up.
constexpr int temp_name_tries = 100;

// Writes the rows to the temporary file `f_tmp`, just opened as `temp_path`,
// which the run then holds, and syncs it.
void write_rows(os_file* f_tmp, const char* temp_path, boolean* succf) {
  held_temp = f_tmp;

  dos_text_writer writer(f_tmp);
  bool written = true;
  for (int ix = 0; ix < txt_last && written; ++ix) written = writer.write(alltxt[ix]);
  // The text must be on the disk before any name changes hands.
  written = written && writer.flush() && plat().file_sync(f_tmp);
  if (!written) {
    print_text("Cannot write temporary file.\n");
    const interrupts_held held;
    discard_temp(temp_path);
    *succf = FALSE;
  }
}

}  // namespace

void write_temp_file(const char* temp_path, boolean* succf) {
  os_file* f_tmp = open_temp_file(temp_path);
  if (f_tmp == nullptr) {
    print_text("Cannot open temporary file.\n");
    *succf = FALSE;
    return;
  }
  write_rows(f_tmp, temp_path, succf);
}

void write_temp_beside(const char* fullname, std::string* temp_path, boolean* succf) {
  // The names need not be hard to guess, only unlikely to meet another
  // run's: a name that is taken is never used, only tried again. Where the
  // system places the stack differs from run to run.
  const char here = 0;
  static std::minstd_rand random{
      static_cast<std::minstd_rand::result_type>(reinterpret_cast<std::uintptr_t>(&here) >> 4)};
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  for (int attempt = 0; attempt < temp_name_tries; ++attempt) {
    temp_path->assign(fullname, dir_length(fullname));
    *temp_path += "__temp__";
    for (int k = 0; k < 6; ++k) *temp_path += letters[pick(random)];
    *temp_path += ".tmp";
    os_file* f_tmp = open_temp_file(temp_path->c_str(), true);
    if (f_tmp != nullptr) {
      write_rows(f_tmp, temp_path->c_str(), succf);
      return;
    }
    // Only a name that is taken is worth another try.
    if (!plat().file_exists(temp_path->c_str())) break;
  }
  print_text("Cannot open temporary file.\n");
  *succf = FALSE;
}

void make_backup_name(const char* fullname, char* new_name) {
  std::size_t n = std::strlen(fullname);
  // An upper-case NAME.TXT gets an upper-case NAME.V5.
  const bool upper = n >= 4 && std::strcmp(fullname + n - 4, ".TXT") == 0;
  if (upper || (n >= 4 && std::strcmp(fullname + n - 4, ".txt") == 0)) n -= 4;
  std::snprintf(new_name, sizeof(fstring), "%.*s%s", static_cast<int>(n), fullname,
                upper ? ".V5" : ".v5");
}

void rename_files(const char* fullname, const char* temp_path, boolean* succf) {
  const interrupts_held held;
  fstring new_name;
  make_backup_name(fullname, new_name);

  // Nothing is touched unless the converted text can reach the input's name
  // by a rename: an earlier backup is kept when the run cannot succeed.
  // The name must still refer to the file converted: a file another run or
  // program has put there meanwhile, and the backup, stay as they are.
  if (held_temp == nullptr || !input_still_named(fullname) ||
      !plat().file_same_volume(held_temp, fullname)) {
    fail_unchanged(temp_path, succf);
    return;
  }
  // The converted file gets the input's owner and group where the system
  // permits (a failure is no error), then its permissions: a change of owner
  // may clear permission bits.
  plat().file_copy_owner(held_temp, fullname);
  if (!plat().file_copy_mode(held_temp, fullname)) {
    fail_unchanged(temp_path, succf);
    return;
  }

  // One backup generation: an earlier one goes. When it cannot, the link
  // below fails and says so.
  if (plat().file_exists(new_name)) plat().file_remove(new_name);

  // The input keeps its name throughout: the backup name is a second name of
  // it, and the converted text takes the input's name in one step.
  switch (plat().file_link(fullname, new_name)) {
    case link_status::done:
      break;
    case link_status::unsupported:
      rename_in_two_steps(fullname, new_name, temp_path, succf);
      return;
    case link_status::failed:
      fail_unchanged(temp_path, succf);
      return;
  }
  if (!plat().file_replace(temp_path, fullname)) {
    plat().file_remove(new_name);
    fail_unchanged(temp_path, succf);
    return;
  }
  // The text was synced before; the lock may go.
  release_temp();
}

bool sync_directory_of(const char* path) {
  return plat().dir_sync(path);
}

void sync_names(const char* fullname, const char* temp_path, boolean* succf) {
  const std::size_t n = dir_length(fullname);
  const bool one_dir = n == dir_length(temp_path) && std::strncmp(fullname, temp_path, n) == 0;
  const bool synced = sync_directory_of(fullname) && (one_dir || sync_directory_of(temp_path));
  if (!synced) {
    print_format("Converted, but the disk did not confirm it: %s\n", fullname);
    *succf = FALSE;
  }
}
