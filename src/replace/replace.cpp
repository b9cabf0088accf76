// The steps of a replacement, in the order of the table in replace.h.
#include "replace/replace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <system_error>
#include <vector>

#include "output/names.h"
#include "replace/leftover_names.h"
#include "textstore/dos_text.h"

namespace {

// Tries for a free fresh name before giving up.
constexpr int fresh_name_tries = 100;

// Creates `path` as a file of the run's own, held and removed by an
// interruption. The system's code (or the program's) on failure, when
// nothing is left.
std::error_code create_made(const replace_env& env, const std::string& path, made_file* made) {
  const interrupts_held held(env.intr);
  const os_result<os_file*> created = env.fs.create_new(path);
  if (!created) return created.error;
  made->path = path;
  made->file = scoped_file(env.fs, created.value);
  made->slot = env.intr.remove_on_interrupt(path);
  return {};
}

// Creates a file of a fresh name, name_for(letters), of the run's own.
template <class Name>
std::error_code create_fresh(const replace_env& env, Name name_for, made_file* made) {
  std::error_code code;
  for (int attempt = 0; attempt < fresh_name_tries; ++attempt) {
    const std::string path = name_for(random_letters());
    code = create_made(env, path, made);
    // Only a name that is taken is worth another try (or one that another
    // run's recovery took from under this one the moment it was made).
    if (!code || (code != own_error::busy && !env.fs.exists(path))) return code;
  }
  return code;
}

// Removes a file of the run's own by its name, and forgets it.
void remove_made(const replace_env& env, made_file* made) {
  if (made->path.empty()) return;
  const interrupts_held held(env.intr);
  env.fs.remove(made->path);
  env.intr.forget_on_interrupt(made->slot);
  *made = made_file();
}

// Forgets a file of the run's own whose name is no longer the run's: it has
// taken a final name, or a failure has named it to the user.
void keep_made(const replace_env& env, made_file* made) {
  env.intr.forget_on_interrupt(made->slot);
  *made = made_file();
}

// Forgets the name of T once it has gone to N, but keeps T's file held: as
// N's file it stays locked against other runs (and their recovery) until the
// job is done.
void name_given(const replace_env& env, made_file* made) {
  env.intr.forget_on_interrupt(made->slot);
  made->slot = -1;
  made->path.clear();
}

// A failure of `kind` on the file `path` with `code`, with the program that
// holds that file as `other` where the system names it.
failure held_failure(files& fs, failure_kind kind, const std::string& path, std::error_code code) {
  return {kind, path, code, 0, fs.holder_of(path)};
}

// Takes back the name B that step 2 gave the input, while B still names
// the file read or the file under N (an overlay's copy of it): another
// name of the same text, whose removal loses nothing the run did not make.
// Any other file under B is left, and so is a B the run did not make.
void remove_direct_backup(const replace_env& env, replacement* job) {
  made_file& made = job->pending;
  if (made.path.empty()) return;
  const os_result<file_identity> named = env.fs.identify(made.path);
  bool ours = named && named.value.same_file(job->input->identity);
  if (named && !ours) {
    const os_result<file_identity> under_n = env.fs.identify(job->fullname);
    ours = under_n && named.value.same_file(under_n.value);
  }
  if (ours) {
    remove_made(env, &made);
  } else {
    keep_made(env, &made);
  }
}

// Removes S, the old text's name of its own; where S is B itself, only as
// remove_direct_backup says.
void remove_pending(const replace_env& env, replacement* job) {
  if (job->direct) {
    remove_direct_backup(env, job);
  } else {
    remove_made(env, &job->pending);
  }
}

// Ends a job that has changed no name of the user's: what it made goes.
failure undo(const replace_env& env, replacement* job, failure why) {
  remove_pending(env, job);
  remove_made(env, &job->converted);
  return why;
}

// Writes the bytes of `write` into the file just made, syncs them and gives
// the file the metadata of `fullname`: no error or the failure's code, with
// `*metadata` telling which part failed.
template <class Write>
std::error_code fill(const replace_env& env, const Write& write, const std::string& fullname,
                     const made_file& made, bool* metadata) {
  *metadata = false;
  std::error_code code = write(made.file.get());
  // The text is on the disk before any name changes hands.
  if (!code) code = env.fs.sync(made.file.get());
  if (code) return code;
  // Owner and mode before any rename: the text is never more open than the
  // input was.
  *metadata = true;
  return env.fs.copy_metadata(made.file.get(), fullname);
}

// The bytes of a held input read again at a time, for a comparison or a
// copy: the text itself may be gone from memory by then.
constexpr std::size_t reread_piece = std::size_t{16} * 1024;

// Reads up to `n` bytes of `file` from `offset` on into `buf`, as many as
// there are: fewer only at its end. The count, or the system's code.
os_result<std::size_t> read_full_at(files& fs, os_file* file, std::uint64_t offset, char* buf,
                                    std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const os_result<std::size_t> part = fs.read_at(file, offset + got, buf + got, n - got);
    if (!part) return part;
    if (part.value == 0) break;
    got += part.value;
  }
  return {got, {}};
}

// Reads the held input again from its start, piece by piece, handing each
// to `take` (a std::error_code of its own to stop with, or none): no
// error, the code that stopped it, or own_error::changed when the file no
// longer holds as many bytes as were read.
template <class Take>
std::error_code reread_input(files& fs, const loaded_text& input, Take take) {
  std::array<char, reread_piece> buf;
  const std::uint64_t size = input.identity.size;
  for (std::uint64_t at = 0; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(reread_piece, size - at));
    const os_result<std::size_t> got = read_full_at(fs, input.input.get(), at, buf.data(), want);
    if (!got) return got.error;
    if (got.value != want) return own_error::changed;
    if (const std::error_code code = take(at, std::string_view(buf.data(), want))) return code;
    at += want;
  }
  return {};
}

// Whether the file at `name` holds exactly the bytes of the held input.
bool holds_input_bytes(files& fs, const std::string& name, const loaded_text& input) {
  const os_result<os_file*> opened = fs.open_read(name);
  if (!opened) return false;
  const scoped_file held(fs, opened.value);
  std::array<char, reread_piece> there;
  const std::error_code code =
      reread_input(fs, input, [&fs, &held, &there](std::uint64_t at, std::string_view piece) {
        const os_result<std::size_t> got =
            read_full_at(fs, held.get(), at, there.data(), piece.size());
        if (!got) return got.error;
        if (std::string_view(there.data(), got.value) != piece)
          return std::error_code(own_error::changed);
        return std::error_code();
      });
  if (code) return false;
  // Nothing after the bytes read.
  char more = 0;
  const os_result<std::size_t> after = fs.read_at(held.get(), input.identity.size, &more, 1);
  return after && after.value == 0;
}

// Whether the name refers to the file that was read, with the bytes read.
bool still_the_input(files& fs, const std::string& name, const loaded_text& input) {
  const os_result<file_identity> named = fs.identify(name);
  if (!named) return false;
  // Written into since the read: its size or the time of its last change
  // tells.
  const auto unchanged = [&input](const file_identity& id) {
    return id.modified == input.identity.modified && id.size == input.identity.size;
  };
  // The name is the held file itself, whose identity its name's gives.
  if (named.value.same_file(input.identity)) return unchanged(named.value);
  // Another file has the name: a save, or a copy the file system made of the
  // file read (an overlay copies a file up to its upper layer when it is
  // first linked). Only one with exactly the bytes read is the file read.
  const os_result<file_identity> held = fs.identify(input.input.get());
  if (!held || !unchanged(held.value)) return false;
  return named.value.size == input.identity.size && holds_input_bytes(fs, name, input);
}

// Step 0: the backup name holds nothing, or a plain file that its rename
// can replace; job->found says which (or that it is the input itself).
failure check_backup(files& fs, replacement* job) {
  const std::string backup = make_backup_name(job->fullname);
  const os_result<file_identity> id = fs.identify(backup);
  if (!id) {
    // Nothing there: the system's code says so where it can, else a look
    // at the name.
    if (id.error == std::errc::no_such_file_or_directory || !fs.exists(backup)) {
      job->found = backup_found::none;
      return {};
    }
    return {failure_kind::backup, backup, id.error};
  }
  if (!id.value.plain) return {failure_kind::backup, backup, own_error::not_plain};
  job->found = id.value.same_file(job->input->identity) ? backup_found::input : backup_found::other;
  return {};
}

// Step 2 where step 0 found B free or the input itself: the input's own
// file under B, checked to be the file read, and then S is B
// (job->direct). Where B has become another file since step 0, or the
// system refuses the link (`*refused`), S is a pending backup of its own
// name.
failure take_backup_name(const replace_env& env, replacement* job, bool* refused) {
  const std::string& fullname = job->fullname;
  const std::string backup = make_backup_name(fullname);
  if (job->found == backup_found::none) {
    const interrupts_held held(env.intr);
    // A link fails on a taken name: a backup made meanwhile is never lost.
    const std::error_code code = env.fs.link(fullname, backup);
    if (code) {
      *refused = env.fs.link_unsupported(code);
      if (*refused || env.fs.exists(backup)) return {};
      return held_failure(env.fs, failure_kind::replace, fullname, code);
    }
    job->pending.path = backup;
    job->pending.slot = env.intr.remove_on_interrupt(backup);
  }
  job->direct = true;
  if (!still_the_input(env.fs, backup, *job->input))
    return {failure_kind::changed, fullname, own_error::changed};
  return {};
}

// Step 2: S, the input under B where B was free (or was the input
// already), else a pending backup of the input, or a synced copy of the
// bytes read where the system refuses the link.
failure make_pending_backup(const replace_env& env, replacement* job) {
  const std::string& fullname = job->fullname;
  bool refused = false;
  if (job->found != backup_found::other) {
    if (failure fail = take_backup_name(env, job, &refused); fail || job->direct) return fail;
  }
  if (!refused) {
    std::error_code code;
    for (int attempt = 0; attempt < fresh_name_tries; ++attempt) {
      const std::string path = pending_backup_name(fullname, random_letters());
      const interrupts_held held(env.intr);
      code = env.fs.link(fullname, path);
      if (!code) {
        job->pending.path = path;
        job->pending.slot = env.intr.remove_on_interrupt(path);
        break;
      }
      if (!env.fs.exists(path)) break;
    }
    if (!code) {
      // The name linked must be the file that was read.
      if (!still_the_input(env.fs, job->pending.path, *job->input))
        return {failure_kind::changed, fullname, own_error::changed};
      return {};
    }
    if (!env.fs.link_unsupported(code))
      return held_failure(env.fs, failure_kind::replace, fullname, code);
  }

  std::error_code code = create_fresh(
      env,
      [&fullname](const std::string& letters) { return pending_backup_name(fullname, letters); },
      &job->pending);
  if (code) return {failure_kind::replace, fullname, code};
  // The bytes read, read again from the held input: its text may be gone
  // from memory.
  const loaded_text& input = *job->input;
  bool metadata = false;
  code = fill(
      env,
      [&env, &input](os_file* file) {
        return reread_input(env.fs, input, [&env, file](std::uint64_t, std::string_view piece) {
          return env.fs.write(file, piece.data(), piece.size());
        });
      },
      fullname, job->pending, &metadata);
  // Written into since the read: the bytes are no longer those read.
  if (code == own_error::changed) return {failure_kind::changed, fullname, own_error::changed};
  if (code) return {failure_kind::replace, fullname, code};
  return {};
}

// Step 4: the converted text takes N's name in one step, checked to have
// replaced the file that was read.
failure swap(const replace_env& env, replacement* job) {
  const std::string& fullname = job->fullname;
  const std::string& temp = job->converted.path;
  const std::error_code swapped = env.fs.exchange(temp, fullname);
  if (!swapped) {
    job->swapped = true;
    // What came out from under N is under T now: it must be the file read.
    if (still_the_input(env.fs, temp, *job->input)) return {};
    // Another program's file is under T now: it goes back under N, by the
    // exchange again or else by a rename over the converted text.
    std::error_code back = env.fs.exchange(temp, fullname);
    if (!back) {
      job->swapped = false;
    } else if (back = env.fs.replace(temp, fullname); !back) {
      keep_made(env, &job->converted);
      job->swapped = false;
    } else {
      // It stays under T, the converted text under N, and the failure names
      // them.
      failure fail{failure_kind::stranded, temp, back, 0, fullname};
      keep_made(env, &job->converted);
      return fail;
    }
    return {failure_kind::changed, fullname, own_error::changed};
  }
  if (!env.fs.exchange_unsupported(swapped))
    return held_failure(env.fs, failure_kind::replace, fullname, swapped);
  // Without an exchange, the check comes right before the rename.
  if (!still_the_input(env.fs, fullname, *job->input))
    return {failure_kind::changed, fullname, own_error::changed};
  if (const std::error_code code = env.fs.replace(temp, fullname))
    return held_failure(env.fs, failure_kind::replace, fullname, code);
  name_given(env, &job->converted);
  return {};
}

// The way back from a failed step 5 (code `why`): the old text returns to N.
failure go_back(const replace_env& env, replacement* job, std::error_code why) {
  const std::string& fullname = job->fullname;
  const failure failed =
      held_failure(env.fs, failure_kind::backup, make_backup_name(fullname), why);
  if (job->swapped && !env.fs.exchange(job->converted.path, fullname)) {
    job->swapped = false;
    return undo(env, job, failed);
  }
  // Without an exchange, or where it fails: S, the old text, is renamed over
  // the converted text, which is let go first (Windows renames no file onto
  // one that is open).
  if (!job->swapped) job->converted = made_file();
  const std::error_code code = env.fs.replace(job->pending.path, fullname);
  if (!code) {
    keep_made(env, &job->pending);
    return undo(env, job, failed);
  }
  // The old text stays under S (and T), the converted text under N.
  failure fail{failure_kind::stranded, job->pending.path, code, 0, fullname};
  keep_made(env, &job->pending);
  remove_made(env, &job->converted);
  return fail;
}

// Steps 4 to 6 for one job whose T (and S) are on the disk.
failure put_in_place(const replace_env& env, const replace_options& options, replacement* job) {
  if (failure fail = swap(env, job); fail) {
    if (fail.kind == failure_kind::stranded) {
      remove_pending(env, job);
      return fail;
    }
    return undo(env, job, fail);
  }
  if (job->direct) {
    // The old text has had its backup name since step 2.
    keep_made(env, &job->pending);
  } else if (options.keep_backup) {
    // Step 5: the old text takes the backup name, replacing an earlier one.
    if (const std::error_code code =
            env.fs.replace(job->pending.path, make_backup_name(job->fullname)))
      return go_back(env, job, code);
    keep_made(env, &job->pending);
  }
  // Step 6: after an exchange T holds the old text, now under B as well
  // (without a backup, the text the user keeps no copy of).
  if (job->swapped) {
    remove_made(env, &job->converted);
  } else {
    keep_made(env, &job->converted);
  }
  return {};
}

}  // namespace

failure write_temp_file(const replace_env& env, const replace_options& options, replacement* job,
                        const post_text& text) {
  const std::string& fullname = job->fullname;
  if (options.keep_backup) {
    if (failure fail = check_backup(env.fs, job); fail) return fail;
  }
  const std::string dir = dir_of(fullname);
  std::error_code code;
  std::string tried = dir + std::string(dialogue_temp_name);
  if (options.dialogue_temp) {
    // Where the file system cannot make the file already held, another
    // run's recovery may take it the moment it is made: its name is then
    // gone, and it is made again.
    for (int attempt = 0; attempt < fresh_name_tries; ++attempt) {
      code = create_made(env, tried, &job->converted);
      if (code != own_error::busy || env.fs.exists(tried)) break;
    }
  } else {
    code = create_fresh(
        env, [&dir](const std::string& letters) { return temp_name_in(dir, letters); },
        &job->converted);
    tried = temp_name_in(dir, "XXXXXX");
  }
  if (code) return {failure_kind::open_temp, tried, code};
  bool metadata = false;
  code = fill(
      env,
      [&env, &text](os_file* file) {
        return write_dos_text(text, [&env, file](std::string_view piece) {
          return env.fs.write(file, piece.data(), piece.size());
        });
      },
      fullname, job->converted, &metadata);
  if (code) {
    return undo(env, job,
                metadata ? failure{failure_kind::replace, fullname, code}
                         : failure{failure_kind::write_temp, job->converted.path, code});
  }
  return {};
}

void rename_files(const replace_env& env, const replace_options& options, const std::string& dir,
                  std::span<replacement* const> jobs, std::span<failure> results,
                  const for_each_job& each) {
  std::vector<std::size_t> alive;
  for (std::size_t k = 0; k < jobs.size(); ++k) alive.push_back(k);
  const auto drop_failed = [&alive, &results] {
    std::erase_if(alive, [&results](std::size_t k) { return static_cast<bool>(results[k]); });
  };
  // Each input of `alive` through `step`, which sets its result.
  const auto for_each_alive = [&alive, &each](const std::function<void(std::size_t)>& step) {
    const auto task = [&alive, &step](std::size_t i) { step(alive[i]); };
    if (each && alive.size() > 1) {
      each(alive.size(), task);
    } else {
      for (std::size_t i = 0; i < alive.size(); ++i) task(i);
    }
  };
  if (options.keep_backup) {
    // Step 2, then step 3: every S on the disk before any N changes.
    for_each_alive([&](std::size_t k) {
      if (failure fail = make_pending_backup(env, jobs[k]); fail)
        results[k] = undo(env, jobs[k], fail);
    });
    drop_failed();
    if (!alive.empty()) {
      if (const std::error_code code = env.fs.dir_sync(dir)) {
        for (const std::size_t k : alive)
          results[k] = undo(env, jobs[k], {failure_kind::replace, jobs[k]->fullname, code});
        alive.clear();
      }
    }
  }
  {
    // Steps 4 to 6 as one: an interruption waits until every input of the
    // folder has its final names or its old ones.
    const interrupts_held held(env.intr);
    for_each_alive([&](std::size_t k) { results[k] = put_in_place(env, options, jobs[k]); });
  }
  drop_failed();
  // Step 7.
  if (alive.empty()) return;
  if (const std::error_code code = env.fs.dir_sync(dir)) {
    for (const std::size_t k : alive)
      results[k] = {failure_kind::unconfirmed, jobs[k]->fullname, code};
  }
}

failure replace_input(const replace_env& env, const replace_options& options,
                      const std::string& fullname, loaded_text* input, const post_text& text) {
  replacement job;
  job.fullname = fullname;
  job.input = input;
  if (failure fail = write_temp_file(env, options, &job, text); fail) return fail;
  replacement* const jobs[] = {&job};
  failure results[1];
  rename_files(env, options, dir_of(fullname), jobs, results);
  return results[0];
}
