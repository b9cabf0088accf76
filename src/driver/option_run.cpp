#include "driver/option_run.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "driver/cwd_names.h"
#include "driver/report.h"
#include "driver/work_pool.h"
#include "output/names.h"
#include "replace/replace.h"
#include "textstore/dos_text.h"
#include "textstore/read_text.h"

namespace {

// The most files of a call in flight at once: their held inputs, temporary
// files and pending backups, and a small record each. A file's text is in
// memory only while it is read, converted and written to its temporary
// file; the inputs of one folder among those in flight are replaced
// together, with one folder sync before their renames and one after. (The
// interruption's table holds two files for each.)
constexpr std::size_t files_in_flight_max = 8192;

// The progress is told once every so many files started.
constexpr std::size_t progress_every = 64;

// Descriptors a file in flight may hold (its input, its temporary file, the
// copy of its old text), and those the call keeps for itself (the standard
// streams, a folder being listed or synced, a leftover being looked at).
constexpr std::size_t descriptors_per_file = 3;
constexpr std::size_t descriptors_kept = 12;

// The first piece of standard input read before it is looked at: it
// ends at the first line that no text may hold.
constexpr std::size_t input_piece = std::size_t{64} * 1024;

// The files in flight at once under the descriptor limit `limit`.
std::size_t files_in_flight(std::size_t limit) {
  const std::size_t room = limit > descriptors_kept ? limit - descriptors_kept : 0;
  return std::clamp<std::size_t>(room / descriptors_per_file, 1, files_in_flight_max);
}

// One file of a call, from its name to its result.
struct file_job {
  file_result result;
  bool pending = false;  // to be replaced (or restored) with its folder, then done
  loaded_text loaded;    // the input, held until it is replaced
  replacement job;       // its replacement (pending conversions)
};

// Records that a file named by itself was skipped, and why; returns
// outcome::skipped.
outcome skip(file_job* file, std::string why) {
  file->pending = false;
  file->result.failure = std::move(why);
  return outcome::skipped;
}

// Records that a file failed; returns outcome::failed.
outcome fail(file_job* file, std::string message) {
  file->pending = false;
  file->result.what = outcome::failed;
  file->result.failure = std::move(message);
  return outcome::failed;
}

// What a conversion did, block by block: "2 blocks renumbered and moved, 1
// inserted".
std::string describe(const conversion_outcome& done) {
  const struct {
    block_action action;
    const char* what;
  } kinds[] = {
      {block_action::renumbered_and_moved, "renumbered and moved"},
      {block_action::renumbered_in_place, "renumbered in place"},
      {block_action::inserted, "inserted"},
      {block_action::left_alone, "left alone"},
  };
  std::string text;
  const auto actions = std::span(done.actions).first(static_cast<std::size_t>(done.blocks));
  for (const auto& kind : kinds) {
    const auto n = std::count(actions.begin(), actions.end(), kind.action);
    if (n == 0) continue;
    if (!text.empty()) {
      text += ", " + std::to_string(n);
    } else {
      text = std::to_string(n) + (n == 1 ? " block" : " blocks");
    }
    text += std::string(" ") + kind.what;
  }
  return text;
}

// Where option mode hands its files to the replacement (replace.h), and the
// only place where it changes names: the pending files of one folder
// replaced, or restored, together. (Each folder was recovered when the plan
// met it.)
class folder_replacement {
 public:
  folder_replacement(const replace_env& env, const option_args& args) : env_(env), args_(args) {}

  // How the files of the call are replaced.
  replace_options choice() const {
    replace_options options;
    options.keep_backup = args_.keep_backup;
    return options;
  }

  // The pending files of `dir`: converting, replaced in the replacement's
  // steps, each step taken by `each`; restoring, each given its backup's
  // text back, and told once the folder is synced. A file that fails is
  // marked failed.
  void replace(const std::string& dir, const std::vector<file_job*>& files,
               const for_each_job& each) {
    if (args_.act == action::restore) {
      std::vector<file_job*> restored;
      for (file_job* file : files) {
        if (const failure why = restore_backup(env_.fs, file->result.name, args_.force); why) {
          fail(file, option_message(why));
        } else {
          restored.push_back(file);
        }
      }
      if (restored.empty()) return;
      if (const std::error_code code = env_.fs.dir_sync(dir))
        for (file_job* file : restored)
          fail(file, option_message({failure_kind::unconfirmed, file->result.name, code}));
      return;
    }
    std::vector<replacement*> jobs;
    jobs.reserve(files.size());
    for (file_job* file : files) jobs.push_back(&file->job);
    std::vector<failure> results(files.size());
    rename_files(env_, choice(), dir, jobs, results, each);
    for (std::size_t k = 0; k < files.size(); ++k)
      if (results[k]) fail(files[k], option_message(results[k]));
  }

 private:
  const replace_env& env_;
  const option_args& args_;
};

// The files of one call.
class option_run {
 public:
  option_run(const run_env& env, const option_args& args, const option_plan& plan,
             diff_colors colors, report& tell)
      : env_(env), args_(args), plan_(plan), colors_(colors), tell_(tell) {
    if (args_.act == action::diff) cwd_ = current_dir_names(env_.fs, env_.con);
  }

  // Every file of the plan, as many in flight at once as the call may hold.
  void run();

 private:
  // The files names[at, at + count), from their start to their results.
  void run_step(std::size_t at, std::size_t count);
  // The first step of a file, as far as it goes without a folder sync: its
  // text read and converted, and (converting) written to its temporary
  // file, after which its text goes from memory (its input stays held).
  // Converting or checking, the files in flight take this step on several
  // threads at once.
  outcome start_file(const std::string& name, file_job* file);
  outcome convert_file(const std::string& name, file_job* file);
  // Reads the text of the file `name`: from standard input for "-".
  failure read_input_text(const std::string& name, file_job* file);
  // Records that standard output could not take a file's text.
  static outcome stdout_failed(file_job* file) {
    return fail(file, "cannot write standard output");
  }

  const run_env& env_;
  const option_args& args_;
  const option_plan& plan_;
  const diff_colors colors_;
  report& tell_;
  const replace_env renv_{env_.fs, env_.intr};
  folder_replacement folders_{renv_, args_};
  std::optional<work_pool> pool_;  // made for the first window that has use for it
  std::vector<std::string> cwd_;   // diffing: the names of the current directory
};

failure option_run::read_input_text(const std::string& name, file_job* file) {
  if (name != stdin_name) return read_text(env_.fs, name, &file->loaded);
  const byte_source input = [this](char* buf, std::size_t cap) {
    os_result<std::size_t> got;
    got.error = env_.con.read_input(buf, cap, &got.value);
    return got;
  };
  failure read = read_dos_text(input, input_piece, &file->loaded.text);
  read.path = name;
  return read;
}

outcome option_run::convert_file(const std::string& name, file_job* file) {
  // The file as messages and diff headers name it.
  const std::string& fullname = file->result.name;
  const bool found = plan_.found.contains(name);
  post_text& text = file->loaded.text;
  constexpr const char* not_post = "not a post text file";
  if (const failure why = read_input_text(name, file); why) {
    // A text that is no DOS text either is passed over (a folder's) or
    // skipped (a file named), unless it looks like a post text file or is
    // to be converted all the same; the bytes read tell.
    const bool unreadable =
        why.kind == failure_kind::line_too_long || why.kind == failure_kind::line_nul;
    if (unreadable && !holds_entry_line(text.source())) {
      if (found) return outcome::skipped;
      if (!args_.force) return skip(file, not_post);
    }
    return fail(file, option_message(why));
  }
  if (!is_post_text(text)) {
    if (found) return outcome::skipped;
    if (!args_.force) return skip(file, not_post);
  }
  // The type: --type, else the settings file's, else told from the blocks.
  std::optional<post_type> chosen = args_.type;
  if (const auto set = plan_.types.find(name); !chosen && set != plan_.types.end())
    chosen = set->second;
  const std::optional<post_type> told = tell_post_type(text);
  if (!chosen && !told) return fail(file, "cannot tell mill from lathe (give --type)");
  const post_type type = chosen ? *chosen : *told;
  if (told && *told != type) {
    return fail(file, *told == post_type::lathe ? "looks like a lathe post text file"
                                                : "looks like a mill post text file");
  }
  file->result.type = post_type_name(type);
  const conversion_outcome record = convert_text(text, type);
  if (record.fail) return fail(file, option_message(record.fail));

  if (!record.changed) {
    // The file goes out as it stands.
    if (args_.act == action::print && !tell_.put_text(text.source())) return stdout_failed(file);
    return outcome::unchanged;
  }
  switch (args_.act) {
    case action::check:
      file->result.blocks = describe(record);
      return outcome::done;
    case action::diff:
      if (!tell_.put_text(
              unified_diff(diff_path(fullname, cwd_), text.source(), dos_bytes(text), colors_)))
        return stdout_failed(file);
      return outcome::done;
    case action::print:
      if (!tell_.put_text(dos_bytes(text))) return stdout_failed(file);
      return outcome::done;
    case action::convert:
    case action::restore:
      break;
  }
  file->job.fullname = name;
  file->job.input = &file->loaded;
  if (const failure why = write_temp_file(renv_, folders_.choice(), &file->job, text); why)
    return fail(file, option_message(why));
  // On the disk now: the replacement reads the held input again where it
  // needs its bytes.
  text = post_text();
  file->pending = true;
  return outcome::done;
}

outcome option_run::start_file(const std::string& name, file_job* file) {
  file->result.name = name == stdin_name && args_.stdin_filename ? *args_.stdin_filename : name;
  if (args_.act == action::restore) {
    file->pending = true;
    return outcome::done;
  }
  try {
    return convert_file(name, file);
  } catch (const std::bad_alloc&) {
    return fail(file, option_message(failure{failure_kind::memory, name}));
  }
}

void option_run::run_step(std::size_t at, std::size_t count) {
  const std::vector<std::string>& names = plan_.files;
  std::vector<file_job> files(count);
  // The progress is told from this thread alone, as its own share of the
  // files ends, once `progress_every` more files have started.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> started{0};
  std::size_t told = at;  // this thread's alone
  const auto start = [&](std::size_t k) {
    file_job& file = files[k];
    file.result.what = start_file(names[at + k], &file);
    // Nothing more to wait for: its input may go now.
    if (!file.pending) file.loaded = loaded_text();
    const std::size_t done = at + ++started;
    if (std::this_thread::get_id() == caller && done >= told + progress_every &&
        done < names.size()) {
      tell_.show_progress(done, names.size());
      told = done;
    }
  };
  // What goes to standard output as it is made (a diff, a text) goes in
  // name order, from this thread.
  const bool threads = count > 1 && (args_.act == action::convert || args_.act == action::check);
  if (threads) {
    if (!pool_) pool_.emplace(std::min(default_pool_threads(), count));
    pool_->run(count, start);
  } else {
    for (std::size_t k = 0; k < count; ++k) start(k);
  }
  // The folders in the order their first pending file comes.
  std::vector<std::string> dirs;
  std::map<std::string, std::vector<file_job*>> pending;
  for (file_job& file : files) {
    if (!file.pending) continue;
    const std::string dir = dir_of(file.result.name);
    auto& in_dir = pending[dir];
    if (in_dir.empty()) dirs.push_back(dir);
    in_dir.push_back(&file);
  }
  // The steps of a replacement on the threads too: the names of a folder
  // change one at a time, but the checks around them need not wait.
  for_each_job each;
  if (threads && pool_)
    each = [this](std::size_t n, const std::function<void(std::size_t)>& task) {
      pool_->run(n, task);
    };
  for (const std::string& dir : dirs) folders_.replace(dir, pending[dir], each);

  for (file_job& file : files) {
    file.loaded = loaded_text();
    tell_.tell(file.result);
  }
  if (at + count < names.size()) tell_.show_progress(at + count, names.size());
}

void option_run::run() {
  // An interruption removes the temporary files of the files at hand.
  env_.intr.install();
  const std::vector<std::string>& names = plan_.files;
  const std::size_t step = files_in_flight(env_.fs.open_files_max());
  for (std::size_t at = 0; at < names.size(); at += step)
    run_step(at, std::min(step, names.size() - at));
}

}  // namespace

void run_files(const run_env& env, const option_args& args, const option_plan& plan,
               diff_colors colors, report& tell) {
  option_run(env, args, plan, colors, tell).run();
}
