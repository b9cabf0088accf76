#include "output/output.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "output/names.h"
#include "textstore/dos_text.h"

namespace {

// Tries for a free temporary name beside an input before giving up.
constexpr int temp_name_tries = 100;

// The prefixes of the program's own files beside an input: converted texts
// and second names of inputs.
constexpr std::string_view temp_prefix = "__temp__";
constexpr std::string_view backup_prefix = "__back__";
constexpr std::string_view temp_suffix = ".tmp";

// Six letters or digits: unlikely to meet another run's, and never used
// when taken, only tried again. Seeded afresh by each call from the clock,
// the thread and the stack's place, which differ from run to run.
std::string random_letters() {
  const char here = 0;
  const auto seed = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      static_cast<long long>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
      static_cast<long long>(reinterpret_cast<std::uintptr_t>(&here)));
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(seed ^ (seed >> 32)));
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string out;
  for (int k = 0; k < 6; ++k) out += letters[pick(random)];
  return out;
}

// Creates `path` as this run's own file, armed for removal by an
// interruption; with `stale_ok`, a stale file of this user there is removed
// first. The system's code (or the program's) on failure, when nothing is
// left.
int create_temp(const output_env& env, const std::string& path, bool stale_ok, temp_file* temp) {
  const interrupts_held held(env.intr);
  os_result<os_file*> created = env.fs.create_new(path);
  if (!created && stale_ok && env.fs.exists(path)) {
    if (const int code = env.fs.remove_stale(path); code != 0) return code;
    created = env.fs.create_new(path);
  }
  if (!created) return created.error;
  temp->path = path;
  temp->file = scoped_file(env.fs, created.value);
  temp->slot = env.intr.arm(path);
  return 0;
}

// The longest name of a folder entry most file systems take.
constexpr std::size_t entry_max = 255;

// What the fresh name of the input's second name begins with: the backup's
// own name and a point (post.v5.XXXXXX.tmp), so that a later run can give it
// the backup name when a killed run could not; where that name would be too
// long, __back__ in the input's folder.
std::string backup_stem(const std::string& fullname) {
  const std::string backup = make_backup_name(fullname);
  if (backup.size() - dir_of(backup).size() + 1 + 6 + temp_suffix.size() <= entry_max)
    return backup + ".";
  return dir_of(fullname) + std::string(backup_prefix);
}

// Creates a file of a fresh name `stem`XXXXXX.tmp.
int create_fresh(const output_env& env, const std::string& stem, temp_file* temp) {
  int code = 0;
  for (int attempt = 0; attempt < temp_name_tries; ++attempt) {
    std::string path = stem;
    path += random_letters();
    path += temp_suffix;
    code = create_temp(env, path, false, temp);
    // Only a name that is taken is worth another try (or one that a later
    // run took for a stale one's the moment it was made).
    if (code == 0 || (code != err_busy && !env.fs.exists(path))) return code;
  }
  return code;
}

// What fills a temporary file: writes its bytes to the open file, and
// returns the system's code.
using temp_writer = std::function<int(files&, os_file*)>;

// A writer of `bytes` as they stand.
temp_writer writer_of(std::string_view bytes) {
  return [bytes](files& fs, os_file* file) { return fs.write(file, bytes.data(), bytes.size()); };
}

// A writer of the DOS text of `text`, a piece at a time.
temp_writer writer_of(const post_text& text) {
  return [&text](files& fs, os_file* file) {
    return write_dos_text(text, [&fs, file](std::string_view piece) {
      return fs.write(file, piece.data(), piece.size());
    });
  };
}

// Writes the bytes of `write` into the file this run has just made, syncs it
// and gives it the metadata of `fullname`; on failure removes it.
failure fill_temp(const output_env& env, const temp_writer& write, const std::string& fullname,
                  temp_file* temp) {
  int code = write(env.fs, temp->file.get());
  // The text must be on the disk before any name changes hands.
  if (code == 0) code = env.fs.sync(temp->file.get());
  if (code != 0) {
    failure fail{failure_kind::write_temp, temp->path, code};
    discard_temp(env, temp);
    return fail;
  }
  // The owner may clear permission bits, so the mode comes after it; and
  // both before the rename, so that the text is never more open than the
  // input was.
  if (const int meta = env.fs.copy_metadata(temp->file.get(), fullname); meta != 0) {
    discard_temp(env, temp);
    return {failure_kind::replace, fullname, meta};
  }
  return {};
}

// Removes the file of `temp` by its name and forgets it; for a second name
// of the input, that no handle holds, as for the files the run made.
void drop_name(const output_env& env, temp_file* temp) {
  if (temp->path.empty()) return;
  const interrupts_held held(env.intr);
  env.fs.remove(temp->path);
  env.intr.disarm(temp->slot);
  temp->slot = -1;
  temp->file.reset();
  temp->path.clear();
}

// Forgets `temp` after its name has gone to another file: it is no longer
// removed by an interruption.
void settle(const output_env& env, temp_file* temp) {
  env.intr.disarm(temp->slot);
  temp->slot = -1;
  temp->file.reset();
  temp->path.clear();
}

// Whether the input's name refers to the file that was read, with the bytes
// that were read.
bool still_the_input(files& fs, const std::string& name, const loaded_text& input) {
  const os_result<file_identity> named = fs.identify(name);
  const os_result<file_identity> held = fs.identify(input.input.get());
  return named && held && named.value.same_file(input.identity) &&
         held.value.modified == input.identity.modified && held.value.size == input.identity.size;
}

// Ends a replacement that changed no name: what the run made goes.
failure fail_unchanged(const output_env& env, replacement* job, failure fail) {
  drop_name(env, &job->backup);
  discard_temp(env, &job->converted);
  return fail;
}

// write_temp_file with the writer of the bytes.
failure write_temp_at(const output_env& env, const std::string& temp_path,
                      const std::string& fullname, const temp_writer& write, temp_file* temp) {
  if (const int code = create_temp(env, temp_path, true, temp); code != 0)
    return {failure_kind::open_temp, temp_path, code};
  return fill_temp(env, write, fullname, temp);
}

// write_temp_beside with the writer of the bytes.
failure write_beside(const output_env& env, const std::string& fullname, const temp_writer& write,
                     temp_file* temp) {
  if (const int code = create_fresh(env, dir_of(fullname) + std::string(temp_prefix), temp);
      code != 0)
    return {failure_kind::open_temp, dir_of(fullname) + std::string(temp_prefix), code};
  return fill_temp(env, write, fullname, temp);
}

}  // namespace

failure write_temp_file(const output_env& env, const std::string& temp_path,
                        const std::string& fullname, std::string_view bytes, temp_file* temp) {
  return write_temp_at(env, temp_path, fullname, writer_of(bytes), temp);
}

failure write_temp_file(const output_env& env, const std::string& temp_path,
                        const std::string& fullname, const post_text& text, temp_file* temp) {
  return write_temp_at(env, temp_path, fullname, writer_of(text), temp);
}

failure write_temp_beside(const output_env& env, const std::string& fullname,
                          std::string_view bytes, temp_file* temp) {
  return write_beside(env, fullname, writer_of(bytes), temp);
}

failure write_temp_beside(const output_env& env, const std::string& fullname, const post_text& text,
                          temp_file* temp) {
  return write_beside(env, fullname, writer_of(text), temp);
}

void discard_temp(const output_env& env, temp_file* temp) {
  drop_name(env, temp);
}

failure make_backup(const output_env& env, replacement* job) {
  const std::string& fullname = job->fullname;
  // Nothing is touched unless the converted text can reach the input's name
  // by a rename.
  const os_result<file_identity> temp_id = env.fs.identify(job->converted.file.get());
  if (!temp_id) return fail_unchanged(env, job, {failure_kind::replace, fullname, temp_id.error});
  if (temp_id.value.device != job->input->identity.device)
    return fail_unchanged(env, job, {failure_kind::replace, fullname, err_not_same_volume});

  // A second name of the input, under a fresh name of its own.
  temp_file& backup = job->backup;
  int code = 0;
  const std::string stem = backup_stem(fullname);
  for (int attempt = 0; attempt < temp_name_tries; ++attempt) {
    const interrupts_held held(env.intr);
    std::string path = stem;
    path += random_letters();
    path += temp_suffix;
    code = env.fs.link(fullname, path);
    if (code == 0) {
      backup.path = path;
      backup.slot = env.intr.arm(path);
      break;
    }
    if (!env.fs.exists(path)) break;
  }
  if (code == 0) {
    // The name linked must still be the file that was read.
    if (!still_the_input(env.fs, backup.path, *job->input))
      return fail_unchanged(env, job, {failure_kind::changed, fullname, err_changed});
    return {};
  }
  if (!env.fs.link_unsupported(code))
    return fail_unchanged(env, job, {failure_kind::replace, fullname, code});

  // No link to be had here: a synced copy of the bytes read.
  if (const int created = create_fresh(env, stem, &backup); created != 0)
    return fail_unchanged(env, job, {failure_kind::replace, fullname, created});
  if (failure fail = fill_temp(env, writer_of(job->input->text.source()), fullname, &backup);
      fail) {
    fail.kind = failure_kind::replace;
    fail.path = fullname;
    return fail_unchanged(env, job, fail);
  }
  return {};
}

failure abandon(const output_env& env, replacement* job, failure why) {
  return fail_unchanged(env, job, std::move(why));
}

int sync_dir(files& fs, const std::string& dir) {
  return fs.dir_sync(dir);
}

failure put_in_place(const output_env& env, replacement* job) {
  const std::string& fullname = job->fullname;
  const std::string backup_name = make_backup_name(fullname);
  const interrupts_held held(env.intr);
  // Where the system can swap two names in one step, the swap itself is
  // sure of what it replaced: what comes out under the temporary name must
  // be the file that was read, unchanged, or it goes back.
  const int swapped = env.fs.exchange(job->converted.path, fullname);
  if (swapped == 0) {
    if (!still_the_input(env.fs, job->converted.path, *job->input)) {
      if (const int back = env.fs.exchange(job->converted.path, fullname); back != 0) {
        // What the name held is under the temporary name now, and the text
        // read under the second name too: both stay where they are.
        failure fail{failure_kind::stranded, job->converted.path, back, 0, fullname};
        settle(env, &job->converted);
        env.intr.disarm(job->backup.slot);
        job->backup = temp_file();
        return fail;
      }
      return fail_unchanged(env, job, {failure_kind::changed, fullname, err_changed});
    }
    // The temporary name is the old text's now, as the second name is: it
    // takes the backup name, and the second name goes.
    if (!job->keep_backup) {
      drop_name(env, &job->converted);
      drop_name(env, &job->backup);
      return {};
    }
    const std::string old_name = job->converted.path;
    settle(env, &job->converted);
    if (const int code = env.fs.replace(old_name, backup_name); code != 0) {
      env.fs.remove(old_name);
      env.intr.disarm(job->backup.slot);
      failure fail{failure_kind::stranded, job->backup.path, code, 0, fullname};
      job->backup = temp_file();
      return fail;
    }
    drop_name(env, &job->backup);
    return {};
  }
  if (!env.fs.exchange_unsupported(swapped))
    return fail_unchanged(env, job, {failure_kind::replace, fullname, swapped});

  // Without such a swap, the check comes right before the rename.
  if (!still_the_input(env.fs, fullname, *job->input))
    return fail_unchanged(env, job, {failure_kind::changed, fullname, err_changed});
  if (const int code = env.fs.replace(job->converted.path, fullname); code != 0)
    return fail_unchanged(env, job, {failure_kind::replace, fullname, code});
  settle(env, &job->converted);
  if (!job->keep_backup) {
    drop_name(env, &job->backup);
    return {};
  }
  // From here the old text may have no name but the second one: an
  // interruption must leave it.
  env.intr.disarm(job->backup.slot);
  job->backup.slot = -1;
  if (const int code = env.fs.replace(job->backup.path, backup_name); code != 0) {
    failure fail{failure_kind::stranded, job->backup.path, code, 0, fullname};
    job->backup = temp_file();
    return fail;
  }
  settle(env, &job->backup);
  return {};
}

failure rename_files(const output_env& env, replacement* job) {
  if (failure fail = make_backup(env, job); fail) return fail;
  // The backup's name on disk before the input's name moves: a file system
  // may put directory changes on disk in another order.
  if (const int code = sync_dir(env.fs, dir_of(job->fullname)); code != 0)
    return abandon(env, job, {failure_kind::replace, job->fullname, code});
  return put_in_place(env, job);
}

failure sync_names(files& fs, const std::string& fullname) {
  if (const int code = sync_dir(fs, dir_of(fullname)); code != 0)
    return {failure_kind::unconfirmed, fullname, code};
  return {};
}

namespace {

// replace_input for either form of the converted text.
template <class Text>
failure replace_with(const output_env& env, loaded_text* input, const std::string& fullname,
                     const std::string& temp_path, const Text& text) {
  replacement job;
  job.fullname = fullname;
  job.input = input;
  if (failure why = write_temp_file(env, temp_path, fullname, text, &job.converted); why)
    return why;
  if (failure why = rename_files(env, &job); why) return why;
  return sync_names(env.fs, fullname);
}

}  // namespace

failure replace_input(const output_env& env, loaded_text* input, const std::string& fullname,
                      const std::string& temp_path, const post_text& text) {
  return replace_with(env, input, fullname, temp_path, text);
}

failure replace_input(const output_env& env, loaded_text* input, const std::string& fullname,
                      const std::string& temp_path, std::string_view bytes) {
  return replace_with(env, input, fullname, temp_path, bytes);
}

failure restore_backup(files& fs, const std::string& fullname) {
  const std::string backup = make_backup_name(fullname);
  const os_result<file_identity> saved = fs.identify(backup);
  if (!saved) {
    if (!fs.exists(backup)) return {failure_kind::no_backup, backup, saved.error};
    return {failure_kind::restore, backup, saved.error};
  }
  if (!saved.value.plain) return {failure_kind::restore, backup, err_not_plain};
  // The converted file is held locked meanwhile, as a conversion holds its
  // input: a run converting it now keeps it from being restored.
  scoped_file held;
  if (fs.exists(fullname)) {
    const os_result<os_file*> opened = fs.open_read(fullname);
    if (!opened) return {failure_kind::open_input, fullname, opened.error};
    held = scoped_file(fs, opened.value);
    const os_result<file_identity> current = fs.identify(held.get());
    if (current && current.value.same_file(saved.value))
      return {failure_kind::nothing_to_restore, backup};
  }
  if (const int code = fs.replace(backup, fullname); code != 0)
    return {failure_kind::restore, backup, code};
  return {};
}

namespace {

// The bytes of the file `path`, or nullopt when it cannot be read (or a
// live run holds it).
std::optional<std::string> bytes_of(files& fs, const std::string& path) {
  const os_result<os_file*> opened = fs.open_read(path);
  if (!opened) return std::nullopt;
  const scoped_file file(fs, opened.value);
  std::string bytes;
  char buf[16384];
  for (;;) {
    const os_result<std::size_t> got = fs.read(file.get(), buf, sizeof buf);
    if (!got) return std::nullopt;
    if (got.value == 0) return bytes;
    bytes.append(buf, got.value);
  }
}

// The backup name that a second name post.v5.XXXXXX.tmp was made for
// ("post.v5"), or "" for a name of another form.
std::string backup_of_second_name(const std::string& name) {
  constexpr std::size_t tail = 1 + 6 + 4;  // ".XXXXXX.tmp"
  if (name.size() <= tail + 3 || !name.ends_with(temp_suffix) || name[name.size() - tail] != '.')
    return "";
  std::string backup = name.substr(0, name.size() - tail);
  if (!backup.ends_with(".v5") && !backup.ends_with(".V5")) return "";
  for (std::size_t i = name.size() - tail + 1; i < name.size() - 4; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "";
  }
  return backup;
}

}  // namespace

void remove_stale_temps(files& fs, const std::string& dir) {
  const os_result<std::vector<dir_entry>> listed = fs.dir_list(dir.empty() ? "." : dir);
  if (!listed) return;
  const auto ours = [](const std::string& name, std::string_view prefix) {
    return name.starts_with(prefix) && name.ends_with(temp_suffix);
  };
  using key = std::pair<std::uint64_t, std::uint64_t>;
  // The converted texts' temporary files by file, and the second names.
  std::map<key, std::string> temp_files;
  struct second_name {
    std::string path;
    std::string backup;  // the backup name it was made for, or "" (__back__)
    file_identity id;
  };
  std::vector<second_name> seconds;
  std::vector<std::pair<std::string, file_identity>> temps;
  for (const dir_entry& entry : listed.value) {
    if (entry.kind != dir_entry::type::file) continue;
    const bool temp = ours(entry.name, temp_prefix);
    const std::string backup = backup_of_second_name(entry.name);
    if (!temp && backup.empty() && !ours(entry.name, backup_prefix)) continue;
    const std::string path = join_dir(dir, entry.name);
    const os_result<file_identity> id = fs.identify(path);
    if (!id) continue;
    if (temp) {
      temp_files[{id.value.device, id.value.inode}] = path;
      temps.emplace_back(path, id.value);
    } else {
      seconds.push_back({path, backup.empty() ? "" : join_dir(dir, backup), id.value});
    }
  }
  // A second name first. Killed after the swap, the old text has two names
  // of the run's own, a temporary one and the second one: it takes its
  // backup name now, and the temporary name goes. Killed before, the second
  // name is one more name of the input, or a copy of its bytes, and goes.
  // The only name of an old text (killed after a plain rename) takes its
  // backup name. A second name of the old form (__back__) tells no backup
  // name: it goes only while its file has another name that is no
  // temporary one.
  for (const second_name& second : seconds) {
    const key file{second.id.device, second.id.inode};
    const auto temp = temp_files.find(file);
    if (!second.backup.empty()) {
      if (temp != temp_files.end()) {
        if (fs.rename_stale(second.path, second.backup) == 0) fs.remove_stale(temp->second);
        temp_files.erase(temp);
        continue;
      }
      if (second.id.links >= 2) {
        fs.remove_stale(second.path);
        continue;
      }
      const std::string stem = second.backup.substr(0, second.backup.size() - 3);
      const std::string input = stem + (second.backup.ends_with(".V5") ? ".TXT" : ".txt");
      const std::optional<std::string> copy = bytes_of(fs, second.path);
      const std::optional<std::string> now = bytes_of(fs, input);
      if (!copy) continue;
      if (now && *now == *copy) {
        fs.remove_stale(second.path);
      } else {
        fs.rename_stale(second.path, second.backup);
      }
      continue;
    }
    if (second.id.links >= 2 && temp == temp_files.end()) fs.remove_stale(second.path);
  }
  // A converted text that never took its input's name has one name and goes.
  for (const auto& [path, id] : temps) {
    if (id.links == 1) fs.remove_stale(path);
  }
}
