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
void discard_temp() {
  if (held_temp == nullptr) return;
  plat().file_remove(temp_name);
  plat().file_close(held_temp);
  held_temp = nullptr;
}

}  // namespace

void write_temp_file(boolean* succf) {
  os_file* f_tmp = plat().temp_open(temp_name);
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
    discard_temp();
    *succf = FALSE;
  }
}

void make_backup_name(const char* fullname, char* new_name) {
  std::size_t n = std::strlen(fullname);
  if (n >= 4 && std::strcmp(fullname + n - 4, ".txt") == 0) n -= 4;
  std::snprintf(new_name, sizeof(fstring), "%.*s.v5", static_cast<int>(n), fullname);
}

void rename_files(const char* fullname, boolean* succf) {
  fstring tmp_name;
  std::strcpy(tmp_name, fullname);
  fstring new_name;
  make_backup_name(fullname, new_name);

  // The converted file gets the input's permissions before it takes its name.
  if (held_temp == nullptr || !plat().file_copy_mode(held_temp, fullname)) {
    print_text("Unsuccessful.\n");
    discard_temp();
    *succf = FALSE;
    return;
  }

  // One backup generation: an earlier one goes. When it cannot, the rename
  // below fails and says so.
  if (plat().file_exists(new_name)) plat().file_remove(new_name);

  if (!plat().file_rename(fullname, new_name)) {
    print_text("Unsuccessful.\n");
    discard_temp();
    *succf = FALSE;
    return;
  }

  if (!plat().file_rename(temp_name, tmp_name)) {
    // The old text is under the backup name only: give it its name back.
    if (plat().file_rename(new_name, fullname)) {
      print_text("Unsuccessful.\n");
      discard_temp();
    } else {
      print_format("Unsuccessful: the old text is in %s, the converted text in %s.\n", new_name,
                   temp_name);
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
