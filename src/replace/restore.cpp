// Restoring: the backup takes its input's name again.
#include <new>

#include "convert/conversion_of.h"
#include "output/names.h"
#include "replace/replace.h"

namespace {

// Whether the held file `now` holds exactly the conversion of the held file
// `backup`: no error and the answer, or the system's code.
std::error_code holds_conversion(files& fs, os_file* backup, os_file* now, bool* converted) {
  std::string old_bytes;
  std::string now_bytes;
  if (const std::error_code code = read_whole(fs, backup, &old_bytes)) return code;
  if (const std::error_code code = read_whole(fs, now, &now_bytes)) return code;
  *converted = is_conversion_of(old_bytes, now_bytes);
  return {};
}

}  // namespace

failure restore_backup(files& fs, const std::string& fullname, bool force) {
  const std::string backup = make_backup_name(fullname);
  const os_result<file_identity> saved = fs.identify(backup);
  if (!saved) {
    if (!fs.exists(backup)) return {failure_kind::no_backup, backup, saved.error};
    return {failure_kind::restore, backup, saved.error};
  }
  if (!saved.value.plain) return {failure_kind::restore, backup, own_error::not_plain};
  // Both files are held meanwhile, as a conversion holds its input: a run
  // converting the file now keeps it from being restored.
  scoped_file held;
  if (fs.exists(fullname)) {
    const os_result<os_file*> opened = fs.open_read(fullname);
    if (!opened) return {failure_kind::open_input, fullname, opened.error};
    held = scoped_file(fs, opened.value);
    const os_result<file_identity> current = fs.identify(held.get());
    if (current && current.value.same_file(saved.value))
      return {failure_kind::nothing_to_restore, backup};
    if (!force) {
      const os_result<os_file*> opened_backup = fs.open_read(backup);
      if (!opened_backup) return {failure_kind::restore, backup, opened_backup.error};
      const scoped_file held_backup(fs, opened_backup.value);
      bool converted = false;
      try {
        if (const std::error_code code =
                holds_conversion(fs, held_backup.get(), held.get(), &converted))
          return {failure_kind::restore, backup, code};
      } catch (const std::bad_alloc&) {
        return {failure_kind::memory, fullname};
      }
      if (!converted) return {failure_kind::changed_since, fullname};
    }
  }
  if (const std::error_code code = fs.replace(backup, fullname))
    return {failure_kind::restore, backup, code};
  return {};
}
