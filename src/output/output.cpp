#include "output/output.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_text.h"
#include "platform/platform.h"
#include "platform/print.h"

namespace {

// The temporary file from write_temp_file until rename_files is done with it.
// Holding it open keeps it locked against another run in the same directory.
os_file* held_temp = nullptr;

// Removes the temporary file this run holds, then releases it. A file of that
// name that this run does not hold may be another run's, and stays.
void discard_temp(const char* temp_path) {
  if (held_temp == nullptr) return;
  plat().file_remove(temp_path);
  plat().file_close(held_temp);
  held_temp = nullptr;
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

void write_temp_file(const char* temp_path, boolean* succf) {
  os_file* f_tmp = plat().temp_open(temp_path);
  if (f_tmp == nullptr) {
    print_text("Cannot open temporary file.\n");
    *succf = FALSE;
    return;
  }
  held_temp = f_tmp;

  dos_text_writer writer(f_tmp);
  bool written = true;
  for (int ix = 0; ix < txt_last && written; ++ix) written = writer.write(alltxt[ix]);
  // The text must be on the disk before any name changes hands.
  written = written && writer.flush() && plat().file_sync(f_tmp);
  if (!written) {
    print_text("Cannot write temporary file.\n");
    discard_temp(temp_path);
    *succf = FALSE;
  }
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
  fstring tmp_name;
  std::strcpy(tmp_name, fullname);
  fstring new_name;
  make_backup_name(fullname, new_name);

  // The converted file gets the input's permissions before it takes its name.
  if (held_temp == nullptr || !plat().file_copy_mode(held_temp, fullname)) {
    print_text("Unsuccessful.\n");
    discard_temp(temp_path);
    *succf = FALSE;
    return;
  }

  // One backup generation: an earlier one goes. When it cannot, the rename
  // below fails and says so.
  if (plat().file_exists(new_name)) plat().file_remove(new_name);

  if (!plat().file_rename(fullname, new_name)) {
    print_text("Unsuccessful.\n");
    discard_temp(temp_path);
    *succf = FALSE;
    return;
  }

  if (!plat().file_rename(temp_path, tmp_name)) {
    // The old text is under the backup name only: give it its name back.
    if (plat().file_rename(new_name, fullname)) {
      print_text("Unsuccessful.\n");
      discard_temp(temp_path);
    } else {
      print_format("Unsuccessful: the old text is in %s, the converted text in %s.\n", new_name,
                   temp_path);
      plat().file_close(held_temp);
      held_temp = nullptr;
    }
    *succf = FALSE;
    return;
  }

  // Both renames are done: the lock may go. The text was synced before.
  plat().file_close(held_temp);
  held_temp = nullptr;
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
