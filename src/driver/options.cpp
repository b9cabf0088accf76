#include "driver/options.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "driver/work_pool.h"
#include "output/names.h"
#include "output/output.h"
#include "output/unified_diff.h"
#include "textstore/dos_text.h"
#include "textstore/read_text.h"

namespace {

// What a call does with each file.
enum class action { convert, check, diff, print, restore };

// The command line of option mode, parsed.
struct option_args {
  action act = action::convert;
  std::optional<post_type> type;
  bool quiet = false;
  std::vector<std::string> operands;
};

// What became of one file.
enum class outcome {
  pending,    // replaced; waits for the sync of its directory
  done,       // converted, restored, printed; or, checking, needs a conversion
  unchanged,  // already in the new numbering
  failed,     // told on standard error
  skipped     // named before in the same call
};

constexpr const char* short_usage =
    "Usage: polderix --type=T [--check|--diff|--stdout] [--quiet] [--] FILE|DIR...\n"
    "       polderix --restore [--quiet] [--] FILE...\n"
    "Try 'polderix --help' for more.\n";

// Parses the command line into `args`; returns the usage error, or "" when
// the line is sound. `*info` is set when --help or --version was asked for.
std::string parse_args(int argc, char** argv, option_args* args, const char** info) {
  bool action_given = false;
  bool options_end = false;
  const auto take_action = [&](action act, const char* option) -> std::string {
    if (action_given && args->act != act)
      return std::string("only one of --check, --diff, --stdout and --restore: ") + option;
    action_given = true;
    args->act = act;
    return "";
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    std::string error;
    if (options_end || arg[0] != '-' || arg[1] == '\0') {
      args->operands.emplace_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) {
      *info = arg;
      return "";
    } else if (std::strncmp(arg, "--type=", 7) == 0 || std::strcmp(arg, "--type") == 0) {
      const char* value = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr) return "--type needs a post type";
      args->type = parse_post_type(value, true);
      if (!args->type)
        return std::string("invalid post type: '") + value + "' (m, w, l, mill, wire or lathe)";
    } else if (std::strcmp(arg, "--check") == 0) {
      error = take_action(action::check, arg);
    } else if (std::strcmp(arg, "--diff") == 0) {
      error = take_action(action::diff, arg);
    } else if (std::strcmp(arg, "--stdout") == 0) {
      error = take_action(action::print, arg);
    } else if (std::strcmp(arg, "--restore") == 0) {
      error = take_action(action::restore, arg);
    } else if (std::strcmp(arg, "--quiet") == 0) {
      args->quiet = true;
    } else {
      return std::string("unknown option: ") + arg;
    }
    if (!error.empty()) return error;
  }
  if (args->act == action::restore && args->type) return "--restore takes no --type";
  if (args->act != action::restore && !args->type) return "no post type (--type=T)";
  if (args->operands.empty()) return "no file";
  return "";
}

// The most files of a call in flight at once: their texts, temporary files
// and held inputs. The files of one folder among them are replaced together,
// with one folder sync before their renames and one after.
constexpr std::size_t files_in_flight = 64;

// One file of a call, from its name to its line.
struct file_job {
  std::string name;  // as settled from its argument
  outcome result = outcome::failed;
  std::string line;    // what standard output says of it
  std::string error;   // what standard error says of it (failed)
  loaded_text loaded;  // the input, held until it is replaced
  replacement job;     // the replacement under way (pending)
};

// A call of option mode: its arguments, and the counts of its summary.
class option_run {
 public:
  option_run(const run_env& env, option_args args) : env_(env), args_(std::move(args)) {}

  // Every file of the call, then the summary; the exit status, or -1 when
  // --stdout is not given exactly one file.
  int run();

 private:
  void out(std::string_view text) { put_out(env_.con, text); }

  // Tells a failure of `name` that is no file's own at once.
  void tell_failure(const std::string& name, const std::string& message) {
    put_err(env_.con, "polderix: " + name + ": " + message + "\n");
  }

  // Records a failure of the file; returns outcome::failed.
  static outcome fail(file_job* file, const std::string& message) {
    file->error += "polderix: " + file->name + ": " + message + "\n";
    return outcome::failed;
  }
  static outcome fail(file_job* file, const failure& why) {
    return fail(file, option_message(why));
  }
  // Records that standard output could not take a file's text.
  outcome stdout_failed(file_job* file) {
    stdout_told_ = true;
    return fail(file, "cannot write standard output");
  }

  // The files an operand stands for, appended to `names`; false, with the
  // failure told, when a directory cannot be read.
  bool expand_operand(const std::string& operand, std::vector<std::string>& names);

  // A file's name settled, and checked against the names before it:
  // outcome::pending when the file is to be started.
  outcome settle_file(const std::string& given, file_job* file);
  // The first step of a file, as far as it goes without a folder sync: its
  // text loaded and converted, and (converting) written to its temporary
  // file. Converting or checking, the files of a window take this step on
  // several threads at once.
  outcome start_file(file_job* file);
  outcome convert_file(file_job* file);
  // The replacements of the pending files of one folder, in steps.
  void replace_in_dir(const std::string& dir, const std::vector<file_job*>& files);
  // One window of files, from start to the lines.
  void run_window(std::span<const std::string> names);

  const run_env& env_;
  option_args args_;
  output_env oenv_{env_.fs, env_.intr};
  std::set<std::string> seen_;     // files named so far (settled names)
  std::set<std::string> cleaned_;  // folders rid of stale temporary files
  std::optional<work_pool> pool_;  // made for the first window that has use for it
  int done_ = 0;
  int unchanged_ = 0;
  int failed_ = 0;
  bool stdout_told_ = false;  // a file's failure has told that standard output failed
};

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

// The rows of a text, without their line ends.
std::vector<std::string> rows_as_lines(const post_text& text) {
  return {text.all_rows().begin(), text.all_rows().end()};
}

// "1 converted" and the like, for the summary line.
std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool option_run::expand_operand(const std::string& operand, std::vector<std::string>& names) {
  std::vector<std::string> found;
  if (args_.act != action::restore && env_.fs.dir_exists(operand)) {
    const os_result<std::vector<dir_entry>> listed = env_.fs.dir_list(operand);
    if (!listed) {
      tell_failure(operand, std::string("cannot read the folder: ") + error_text(listed.error));
      return false;
    }
    for (const dir_entry& entry : listed.value)
      if (entry.kind != dir_entry::type::directory && has_txt_extension(entry.name))
        found.push_back(join_dir(operand, entry.name));
  } else {
    // Where the program expands wildcards itself (Windows), the pattern is
    // named as a file is, so "post?" and "post?.pst" mean "post?.txt".
    bool has_base = false;
    const std::string pattern = rebuild_filename(operand, &has_base);
    if (operand.size() <= static_cast<std::size_t>(name_max) && has_base)
      found = env_.fs.expand_wildcards(pattern);
    if (found.empty()) {
      names.push_back(operand);
      return true;
    }
  }
  std::sort(found.begin(), found.end());
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

outcome option_run::convert_file(file_job* file) {
  const std::string& fullname = file->name;
  if (failure why = read_text(env_.fs, fullname, &file->loaded); why) return fail(file, why);
  post_text& text = file->loaded.text;
  const post_type type = *args_.type;
  const std::optional<post_type> told = tell_post_type(text);
  if (told && *told != type) {
    return fail(file, *told == post_type::lathe ? "looks like a lathe post text file"
                                                : "looks like a mill post text file");
  }
  try {
    // The diff needs the rows as loaded.
    std::vector<std::string> before;
    if (args_.act == action::diff) before = rows_as_lines(text);
    const conversion_outcome record = convert_text(text, type);
    if (record.fail) return fail(file, record.fail);

    if (!record.changed) {
      // The file goes out as it stands.
      if (args_.act == action::print) {
        out(text.source());
        if (!env_.con.flush()) return stdout_failed(file);
      }
      file->line = "already in the new numbering: " + fullname + "\n";
      return outcome::unchanged;
    }
    switch (args_.act) {
      case action::check:
        file->line = "needs conversion: " + fullname + " (" + describe(record) + ")\n";
        return outcome::done;
      case action::diff:
        out(unified_diff(fullname, fullname + " (converted)", before, rows_as_lines(text)));
        if (!env_.con.flush()) return stdout_failed(file);
        return outcome::done;
      case action::print:
        out(dos_bytes(text));
        if (!env_.con.flush()) return stdout_failed(file);
        return outcome::done;
      default:
        break;
    }
    file->job.fullname = fullname;
    file->job.input = &file->loaded;
    const std::string bytes = dos_bytes(text);
    if (failure why = write_temp_beside(oenv_, fullname, bytes, &file->job.converted); why)
      return fail(file, why);
  } catch (const std::bad_alloc&) {
    return fail(file, failure{failure_kind::memory, fullname});
  }
  file->line = "converted: " + fullname + "\n";
  return outcome::pending;
}

outcome option_run::settle_file(const std::string& given, file_job* file) {
  file->name = given;
  if (given.size() > static_cast<std::size_t>(name_max)) return fail(file, "name too long");
  bool exists = false;
  file->name = settle_filename(env_.fs, given, &exists);
  if (!seen_.insert(file->name).second) return outcome::skipped;
  return outcome::pending;
}

outcome option_run::start_file(file_job* file) {
  if (args_.act != action::restore) return convert_file(file);
  if (failure why = restore_backup(env_.fs, file->name); why) return fail(file, why);
  file->line = "restored: " + file->name + "\n";
  return outcome::pending;
}

void option_run::replace_in_dir(const std::string& dir, const std::vector<file_job*>& files) {
  std::vector<file_job*> placing;
  if (args_.act == action::restore) {
    placing = files;
  } else {
    // Every backup name first, then one sync: those names are on disk
    // before any input's name moves.
    std::vector<file_job*> backed;
    for (file_job* file : files) {
      if (failure why = make_backup(oenv_, &file->job); why) {
        file->result = fail(file, why);
      } else {
        backed.push_back(file);
      }
    }
    if (backed.empty()) return;
    if (const int code = sync_dir(env_.fs, dir); code != 0) {
      for (file_job* file : backed)
        file->result =
            fail(file, abandon(oenv_, &file->job, {failure_kind::replace, file->name, code}));
      return;
    }
    for (file_job* file : backed) {
      if (failure why = put_in_place(oenv_, &file->job); why) {
        file->result = fail(file, why);
      } else {
        placing.push_back(file);
      }
    }
  }
  if (placing.empty()) return;
  // A replaced file is told once its folder is synced; when the sync fails,
  // it is tried again for each file alone.
  if (sync_dir(env_.fs, dir) == 0) return;
  for (file_job* file : placing)
    if (failure why = sync_names(env_.fs, file->name); why) file->result = fail(file, why);
}

void option_run::run_window(std::span<const std::string> names) {
  std::vector<file_job> files(names.size());
  // The folders in the order their first pending file comes.
  std::vector<std::string> dirs;
  std::map<std::string, std::vector<file_job*>> pending;
  // Names settled, and folders cleaned, in name order: the first of two
  // names of one file is the one converted.
  std::vector<file_job*> starting;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string dir = dir_of(names[i]);
    if (args_.act == action::convert && cleaned_.insert(dir).second)
      remove_stale_temps(env_.fs, dir);
    file_job& file = files[i];
    file.result = settle_file(names[i], &file);
    if (file.result == outcome::pending) starting.push_back(&file);
  }
  const auto start = [&](std::size_t k) {
    file_job& file = *starting[k];
    file.result = start_file(&file);
    // Nothing more to wait for: its input may go now.
    if (file.result != outcome::pending) file.loaded = loaded_text();
  };
  // What goes to standard output as it is made (a diff, a text) goes in
  // name order, from this thread.
  if (starting.size() > 1 && (args_.act == action::convert || args_.act == action::check)) {
    if (!pool_) pool_.emplace(std::min(default_pool_threads(), starting.size()));
    pool_->run(starting.size(), start);
  } else {
    for (std::size_t k = 0; k < starting.size(); ++k) start(k);
  }
  for (file_job* job : starting) {
    file_job& file = *job;
    if (file.result != outcome::pending) continue;
    auto& in_dir = pending[dir_of(file.name)];
    if (in_dir.empty()) dirs.push_back(dir_of(file.name));
    in_dir.push_back(&file);
  }
  for (const std::string& dir : dirs) replace_in_dir(dir, pending[dir]);

  const bool lines = !args_.quiet && args_.act != action::print && args_.act != action::diff;
  for (file_job& file : files) {
    file.loaded = loaded_text();
    switch (file.result) {
      case outcome::pending:
      case outcome::done:
        ++done_;
        break;
      case outcome::unchanged:
        ++unchanged_;
        break;
      case outcome::failed:
        ++failed_;
        put_err(env_.con, file.error);
        break;
      case outcome::skipped:
        break;
    }
    if (lines && file.result != outcome::failed) out(file.line);
    env_.con.flush();
  }
}

int option_run::run() {
  // Every name is settled before any file is touched.
  std::vector<std::string> names;
  for (const std::string& operand : args_.operands)
    if (!expand_operand(operand, names)) ++failed_;
  if (args_.act == action::print && (names.size() != 1 || failed_ > 0)) return -1;

  // An interruption removes the temporary files of the files at hand.
  env_.intr.install();
  for (std::size_t at = 0; at < names.size(); at += files_in_flight) {
    const std::size_t count = std::min(files_in_flight, names.size() - at);
    run_window(std::span<const std::string>(names).subspan(at, count));
  }

  if (!args_.quiet && args_.act != action::print && args_.act != action::diff) {
    std::string summary;
    if (args_.act == action::restore) {
      summary = count_of(done_, "restored", "restored");
    } else {
      summary = args_.act == action::check ? count_of(done_, "needs conversion", "need conversion")
                                           : count_of(done_, "converted", "converted");
      summary += ", " + count_of(unchanged_, "already in the new numbering",
                                 "already in the new numbering");
    }
    out(summary + ", " + count_of(failed_, "failed", "failed") + "\n");
  }
  // What standard output could not take is told; checking, it is trouble,
  // while files converted or restored are so whatever it says of them.
  const bool told = env_.con.flush();
  if (!told && !stdout_told_) tell_stdout_failure(env_.con);

  if (args_.act == action::check || args_.act == action::diff) {
    if (failed_ > 0 || !told) return 2;
    return done_ > 0 ? 1 : 0;
  }
  return failed_ > 0 ? 1 : 0;
}

// Tells a usage error and the short usage on standard error; returns 2.
int usage_error(console& con, const std::string& what) {
  put_err(con, "polderix: " + what + "\n" + short_usage);
  con.flush();
  return 2;
}

}  // namespace

std::string option_message(const failure& fail) {
  const auto reason = [&fail](const std::string& message) {
    return fail.code != 0 ? message + ": " + error_text(fail.code) : message;
  };
  switch (fail.kind) {
    case failure_kind::none:
      return "";
    case failure_kind::open_input:
      return reason("cannot open");
    case failure_kind::read_input:
      return reason("cannot read");
    case failure_kind::line_too_long:
      return "line " + std::to_string(fail.number) + " too long";
    case failure_kind::line_nul:
      return "line " + std::to_string(fail.number) + " holds a NUL character";
    case failure_kind::text_too_long:
      return "too many lines";
    case failure_kind::memory:
      return "out of memory";
    case failure_kind::renumbered_too_long:
      return "renumbered line too long: " + std::to_string(fail.number);
    case failure_kind::open_temp:
      return reason("cannot create a temporary file");
    case failure_kind::write_temp:
      return reason("cannot write the temporary file");
    case failure_kind::replace:
      return reason("cannot replace it");
    case failure_kind::changed:
      return "changed while it was converted";
    case failure_kind::stranded:
      return reason("the old text is in " + fail.path + ", the converted text in " + fail.other);
    case failure_kind::unconfirmed:
      return reason("converted, but the disk did not confirm it");
    case failure_kind::no_backup:
      return "no backup: " + fail.path;
    case failure_kind::nothing_to_restore:
      return "nothing to restore: " + fail.path + " is the file itself";
    case failure_kind::restore:
      return reason("cannot restore " + fail.path);
  }
  return reason("failed");
}

bool in_option_mode(int argc, char** argv) {
  return argc >= 2 && std::strncmp(argv[1], "--", 2) == 0;
}

int run_option_mode(const run_env& env, int argc, char** argv) {
  option_args args;
  const char* info = nullptr;
  const std::string error = parse_args(argc, argv, &args, &info);
  if (info != nullptr) return answer_info(env.con, std::strcmp(info, "--help") == 0);
  if (!error.empty()) return usage_error(env.con, error);
  option_run call(env, std::move(args));
  const int status = call.run();
  if (status < 0) return usage_error(env.con, "--stdout takes one file");
  return status;
}
