#include "driver/options.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "driver/work_pool.h"
#include "output/names.h"
#include "output/unified_diff.h"
#include "replace/replace.h"
#include "textstore/dos_text.h"
#include "textstore/read_text.h"

namespace {

// What a call does with each file.
enum class action { convert, check, diff, print, restore };

// When a diff is coloured.
enum class color_choice { automatic, always, never };

// The command line of option mode, parsed.
struct option_args {
  action act = action::convert;
  std::optional<post_type> type;  // none: told per file
  bool quiet = false;
  bool recursive = false;   // a folder's subfolders too
  bool force = false;       // a named file that is no post text file converted all the same
  bool list = false;        // only the names of the files converted or to convert
  bool null = false;        // the names ended by NUL
  bool keep_backup = true;  // NAME.v5 keeps the old text
  color_choice color = color_choice::automatic;
  std::vector<std::string> operands;
};

// What became of one file.
enum class outcome {
  pending,    // replaced; waits for the sync of its directory
  done,       // converted, restored, printed; or, checking, needs a conversion
  unchanged,  // already in the new numbering
  failed,     // told on standard error
  skipped     // found in a folder, and no post text file
};

constexpr const char* short_usage =
    "Usage: polderix [-t T] [-c|-d|--stdout] [-r] [-f] [-l [-0]] [-q] [--no-backup] [--] "
    "FILE|DIR|-...\n"
    "       polderix --restore [-r] [-l [-0]] [-q] [--] FILE|DIR...\n"
    "Try 'polderix --help' for more.\n";

// The standard input, as a file operand.
constexpr const char* stdin_name = "-";

// Parses the command line into `args`; returns the usage error, or "" when
// the line is sound. `*info` is set when help or the version was asked for.
// Short options may be grouped ("-rc"), and -t takes its value joined or as
// the next argument, as getopt reads them; options may follow operands.
std::string parse_args(int argc, char** argv, option_args* args, const char** info) {
  bool action_given = false;
  bool options_end = false;
  const auto take_action = [&](action act, const std::string& option) -> std::string {
    if (action_given && args->act != act)
      return "only one of --check, --diff, --stdout and --restore: " + option;
    action_given = true;
    args->act = act;
    return "";
  };
  const auto take_type = [&](const char* value) -> std::string {
    if (value == nullptr) return "--type needs a post type";
    args->type = parse_post_type(value, true);
    if (!args->type)
      return std::string("invalid post type: '") + value + "' (m, w, l, mill, wire or lathe)";
    return "";
  };
  // The options without a value, by their long and short names.
  const struct {
    const char* name;
    char letter;
    bool option_args::*flag;
    action act;
  } switches[] = {
      {"check", 'c', nullptr, action::check},
      {"diff", 'd', nullptr, action::diff},
      {"stdout", '\0', nullptr, action::print},
      {"restore", '\0', nullptr, action::restore},
      {"quiet", 'q', &option_args::quiet, action::convert},
      {"recursive", 'r', &option_args::recursive, action::convert},
      {"force", 'f', &option_args::force, action::convert},
      {"list", 'l', &option_args::list, action::convert},
      {"null", '0', &option_args::null, action::convert},
  };
  const auto take_switch = [&](const auto& option, const std::string& spelled) -> std::string {
    if (option.flag == nullptr) return take_action(option.act, spelled);
    args->*option.flag = true;
    return "";
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string error;
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      args->operands.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "--version") {
      *info = arg == "--help" ? "help" : "version";
      return "";
    } else if (arg.starts_with("--type=")) {
      error = take_type(argv[i] + 7);
    } else if (arg == "--type") {
      error = take_type(i + 1 < argc ? argv[++i] : nullptr);
    } else if (arg == "--no-backup") {
      args->keep_backup = false;
    } else if (arg == "--color" || arg.starts_with("--color=")) {
      const std::string when = arg.size() > 8 ? arg.substr(8) : "always";
      if (when == "auto") {
        args->color = color_choice::automatic;
      } else if (when == "always") {
        args->color = color_choice::always;
      } else if (when == "never") {
        args->color = color_choice::never;
      } else {
        return "invalid --color: '" + when + "' (auto, always or never)";
      }
    } else if (arg.starts_with("--")) {
      const auto* const found =
          std::find_if(std::begin(switches), std::end(switches),
                       [&](const auto& option) { return arg.substr(2) == option.name; });
      if (found == std::end(switches)) return "unknown option: " + arg;
      error = take_switch(*found, arg);
    } else {
      // A group of short options.
      for (std::size_t at = 1; at < arg.size() && error.empty(); ++at) {
        const char letter = arg[at];
        if (letter == 'h' || letter == 'V') {
          *info = letter == 'h' ? "help" : "version";
          return "";
        }
        if (letter == 't') {
          error = take_type(at + 1 < arg.size() ? argv[i] + at + 1
                                                : (i + 1 < argc ? argv[++i] : nullptr));
          break;
        }
        const auto* const found =
            std::find_if(std::begin(switches), std::end(switches),
                         [&](const auto& option) { return option.letter == letter; });
        if (letter == '\0' || found == std::end(switches))
          return std::string("unknown option: -") + letter;
        error = take_switch(*found, std::string("-") + letter);
      }
    }
    if (!error.empty()) return error;
  }
  if (args->null) args->list = true;
  if (args->act == action::restore && args->type) return "--restore takes no --type";
  if (args->operands.empty()) return "no file";
  if (args->list && (args->act == action::diff || args->act == action::print))
    return "--list goes with --check, --restore or a conversion";
  if (!args->keep_backup && args->act != action::convert)
    return "--no-backup goes only with a conversion";
  const bool reads_stdin =
      std::find(args->operands.begin(), args->operands.end(), stdin_name) != args->operands.end();
  if (reads_stdin && (args->act == action::convert || args->act == action::restore))
    return "- (standard input) needs --stdout, --check or --diff";
  return "";
}

// Whether a name in a folder is one that a run passes over: "." and ".."
// aside (never listed), a folder whose name begins with a point.
bool hidden(const std::string& name) {
  return name.starts_with('.');
}

// The file a FILE operand names, the name kept exactly as given: itself when
// it ends in .txt or .TXT; otherwise the name with .txt in place of its
// extension, or with .TXT where only that exists (on a file system that tells
// the cases apart).
std::string operand_file(files& fs, const std::string& name) {
  if (has_txt_extension(name)) return name;
  const std::string dir = dir_of(name);
  std::string base = name.substr(dir.size());
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  if (base.empty()) return name;
  std::string lower = dir + base + ".txt";
  if (fs.names_fold_case() || fs.exists(lower)) return lower;
  const std::string upper = dir + base + ".TXT";
  return fs.exists(upper) ? upper : lower;
}

// Whether the file at `path`, which could not be read as a text, holds an
// entry line all the same: a post text file with a fault, not some other
// text. Read as far as it can be.
bool file_holds_entry_line(files& fs, const std::string& path) {
  const os_result<os_file*> opened = fs.open_read(path);
  if (!opened) return true;
  const scoped_file held(fs, opened.value);
  std::string bytes;
  std::string buf(65536, '\0');
  for (;;) {
    const os_result<std::size_t> got = fs.read(held.get(), buf.data(), buf.size());
    if (!got || got.value == 0) break;
    bytes.append(buf.data(), got.value);
  }
  return holds_entry_line(bytes);
}

// The most files of a call in flight at once: their texts, temporary files
// and held inputs. The files of one folder among them are replaced together,
// with one folder sync before their renames and one after.
constexpr std::size_t files_in_flight_max = 64;

// Descriptors a file in flight may hold (its input, its temporary file, the
// copy of its old text), and those the call keeps for itself (the standard
// streams, a folder being listed or synced, a leftover being looked at).
constexpr std::size_t descriptors_per_file = 3;
constexpr std::size_t descriptors_kept = 12;

// The files in flight at once under the descriptor limit `limit`.
std::size_t files_in_flight(std::size_t limit) {
  const std::size_t room = limit > descriptors_kept ? limit - descriptors_kept : 0;
  return std::clamp<std::size_t>(room / descriptors_per_file, 1, files_in_flight_max);
}

// One file of a call, from its name to its line.
struct file_job {
  std::string name;  // as settled from its argument
  outcome result = outcome::failed;
  std::string line;    // what standard output says of it
  std::string error;   // what standard error says of it (failed)
  loaded_text loaded;  // the input, held until it is replaced
  replacement job;     // the replacement under way (pending)
};

// A folder named on the command line, for the call that finds no file.
struct folder_operand {
  std::string name;
  bool subfolders = false;  // it has subfolders that were not looked into
  int found = 0;            // files taken from it
};

// A call of option mode: its arguments, and the counts of its summary.
class option_run {
 public:
  option_run(const run_env& env, option_args args) : env_(env), args_(std::move(args)) {}

  // Every file of the call, then the summary; the exit status, or -1 when
  // --stdout is not given exactly one file.
  int run();

 private:
  void out(std::string_view text) {
    clear_progress();
    put_out(env_.con, text);
  }
  void err(std::string_view text) {
    clear_progress();
    put_err(env_.con, text);
  }

  // Tells a failure of `name` that is no file's own at once.
  void tell_failure(const std::string& name, const std::string& message) {
    err("polderix: " + name + ": " + message + "\n");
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

  // How the files of the call are replaced.
  replace_options replace_choice() const {
    replace_options options;
    options.keep_backup = args_.keep_backup;
    return options;
  }

  // Whether a line is told for each file: not for printed texts and diffs,
  // nor with --quiet (but with --list).
  bool tells_lines() const {
    return (args_.list || !args_.quiet) && args_.act != action::print && args_.act != action::diff;
  }
  // What standard output says of a file done: its line, or with --list its
  // name alone.
  std::string done_line(const std::string& line, const std::string& name) const {
    if (!args_.list) return line;
    return name + (args_.null ? '\0' : '\n');
  }

  // The files an operand stands for, appended to `names`; false, with the
  // failure told, when it cannot be taken.
  bool expand_operand(const std::string& operand, std::vector<std::string>& names);
  // Recovers the folder `dir` once in the call, before any of its files is
  // looked at, and tells what recovery left.
  void recover(const std::string& dir);
  // The files of the folder `dir` a call takes, appended to `found`, and
  // with -r those of its subfolders (not those whose names begin with a
  // point, nor links to folders). False, with the failure told, when `dir`
  // cannot be read; a subfolder that cannot be read is told and counted.
  bool list_folder(const std::string& dir, folder_operand* folder, std::vector<std::string>& found);
  // Loads the file's text: from standard input for "-".
  failure load(file_job* file);

  // The first step of a file, as far as it goes without a folder sync: its
  // text loaded and converted, and (converting) written to its temporary
  // file. Converting or checking, the files of a window take this step on
  // several threads at once.
  outcome start_file(const std::string& given, file_job* file);
  outcome convert_file(file_job* file);
  // The replacements of the pending files of one folder, in steps.
  void replace_in_dir(const std::string& dir, const std::vector<file_job*>& files);
  // One window of files, from start to the lines.
  void run_window(std::span<const std::string> names);

  // The line "812 of 1000" on a terminal's standard error, once a call has
  // run for a while; cleared before anything else is written.
  void show_progress(std::size_t done, std::size_t total);
  void clear_progress();

  const run_env& env_;
  option_args args_;
  replace_env renv_{env_.fs, env_.intr};
  std::set<std::string> listed_;  // names found in folders: no post text file among them is named
  std::vector<folder_operand> folders_;
  std::set<std::string> recovered_;  // folders whose leftovers have been recovered
  diff_colors colors_ = diff_colors::none;
  std::optional<work_pool> pool_;  // made for the first window that has use for it
  int done_ = 0;
  int unchanged_ = 0;
  int failed_ = 0;
  int skipped_ = 0;
  std::size_t progress_shown_ = 0;  // characters of the progress line on the screen
  bool stdout_told_ = false;        // a file's failure has told that standard output failed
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

// "1 converted" and the like, for the summary line.
std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool option_run::list_folder(const std::string& dir, folder_operand* folder,
                             std::vector<std::string>& found) {
  recover(dir);
  const os_result<std::vector<dir_entry>> listed = env_.fs.dir_list(dir);
  if (!listed) {
    tell_failure(dir, std::string("cannot read the folder: ") + error_text(listed.error));
    return false;
  }
  for (const dir_entry& entry : listed.value) {
    const std::string path = join_dir(dir, entry.name);
    if (entry.kind == dir_entry::type::directory) {
      if (hidden(entry.name)) continue;
      if (!args_.recursive) {
        folder->subfolders = true;
      } else if (!list_folder(path, folder, found)) {
        ++failed_;
      }
      continue;
    }
    if (!has_txt_extension(entry.name)) continue;
    // Restoring, the files that have a backup.
    if (args_.act == action::restore && !env_.fs.exists(make_backup_name(path))) continue;
    found.push_back(path);
  }
  return true;
}

bool option_run::expand_operand(const std::string& operand, std::vector<std::string>& names) {
  std::vector<std::string> found;
  if (operand != stdin_name && env_.fs.dir_exists(operand)) {
    folder_operand folder{operand};
    if (!list_folder(operand, &folder, found)) return false;
    folder.found = static_cast<int>(found.size());
    folders_.push_back(folder);
    listed_.insert(found.begin(), found.end());
  } else {
    if (operand.size() > static_cast<std::size_t>(name_max)) {
      tell_failure(operand, "name too long");
      return false;
    }
    // Where the program expands wildcards itself (Windows), the pattern is
    // named as a file is, so "post?" and "post?.pst" mean "post?.txt"; what
    // it matches is taken as a folder's files are.
    if (operand != stdin_name) recover(dir_of(operand));
    const std::string name = operand == stdin_name ? operand : operand_file(env_.fs, operand);
    if (operand != stdin_name && name.size() > dir_of(name).size() + 4)
      found = env_.fs.expand_wildcards(name);
    if (found.empty()) {
      names.push_back(name);
      return true;
    }
    listed_.insert(found.begin(), found.end());
  }
  std::sort(found.begin(), found.end());
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

failure option_run::load(file_job* file) {
  if (file->name != stdin_name) return read_text(env_.fs, file->name, &file->loaded);
  std::string bytes;
  if (!env_.con.read_input(bytes)) return {failure_kind::read_input, file->name};
  auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  failure parsed = parse_dos_text(std::move(copy), bytes.size(), &file->loaded.text);
  parsed.path = file->name;
  return parsed;
}

outcome option_run::convert_file(file_job* file) {
  const std::string& fullname = file->name;
  const bool listed = listed_.contains(fullname);
  if (failure why = load(file); why) {
    // A folder's text that is no DOS text either is passed over, unless it
    // looks like a post text file.
    const bool unreadable =
        why.kind == failure_kind::line_too_long || why.kind == failure_kind::line_nul;
    if (listed && unreadable && !file_holds_entry_line(env_.fs, fullname)) return outcome::skipped;
    return fail(file, why);
  }
  post_text& text = file->loaded.text;
  if (!is_post_text(text)) {
    if (listed) return outcome::skipped;
    if (!args_.force) return fail(file, "not a post text file");
  }
  const std::optional<post_type> told = tell_post_type(text);
  if (!args_.type && !told) return fail(file, "cannot tell mill from lathe (give --type)");
  const post_type type = args_.type ? *args_.type : *told;
  if (told && *told != type) {
    return fail(file, *told == post_type::lathe ? "looks like a lathe post text file"
                                                : "looks like a mill post text file");
  }
  const std::string type_name = post_type_name(type);
  try {
    const conversion_outcome record = convert_text(text, type);
    if (record.fail) return fail(file, record.fail);

    if (!record.changed) {
      // The file goes out as it stands.
      if (args_.act == action::print) {
        out(text.source());
        if (!env_.con.flush()) return stdout_failed(file);
      }
      if (!args_.list)
        file->line = "already in the new numbering: " + fullname + " (" + type_name + ")\n";
      return outcome::unchanged;
    }
    switch (args_.act) {
      case action::check:
        file->line = done_line(
            "needs conversion: " + fullname + " (" + type_name + ": " + describe(record) + ")\n",
            fullname);
        return outcome::done;
      case action::diff:
        out(unified_diff(fullname, text.source(), dos_bytes(text), colors_));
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
    if (failure why = write_temp_file(renv_, replace_choice(), &file->job, text); why)
      return fail(file, why);
  } catch (const std::bad_alloc&) {
    return fail(file, failure{failure_kind::memory, fullname});
  }
  file->line = done_line("converted: " + fullname + " (" + type_name + ")\n", fullname);
  return outcome::pending;
}

outcome option_run::start_file(const std::string& given, file_job* file) {
  file->name = given;
  try {
    if (args_.act != action::restore) return convert_file(file);
  } catch (const std::bad_alloc&) {
    return fail(file, failure{failure_kind::memory, given});
  }
  if (failure why = restore_backup(env_.fs, file->name, args_.force); why) return fail(file, why);
  file->line = done_line("restored: " + file->name + "\n", file->name);
  return outcome::pending;
}

void option_run::replace_in_dir(const std::string& dir, const std::vector<file_job*>& files) {
  if (args_.act == action::restore) {
    // A restored file is told once its folder is synced.
    if (const int code = env_.fs.dir_sync(dir); code != 0)
      for (file_job* file : files)
        file->result = fail(file, failure{failure_kind::unconfirmed, file->name, code});
    return;
  }
  std::vector<replacement*> jobs;
  jobs.reserve(files.size());
  for (file_job* file : files) jobs.push_back(&file->job);
  std::vector<failure> results(files.size());
  rename_files(renv_, replace_choice(), dir, jobs, results);
  for (std::size_t k = 0; k < files.size(); ++k)
    if (results[k]) files[k]->result = fail(files[k], results[k]);
}

void option_run::recover(const std::string& dir) {
  if (!recovered_.insert(dir).second) return;
  clear_progress();
  tell_recovery(env_.con, recover_folder(env_.fs, dir));
}

void option_run::run_window(std::span<const std::string> names) {
  std::vector<file_job> files(names.size());
  // The folders in the order their first pending file comes.
  std::vector<std::string> dirs;
  std::map<std::string, std::vector<file_job*>> pending;
  const auto start = [&](std::size_t k) {
    file_job& file = files[k];
    file.result = start_file(names[k], &file);
    // Nothing more to wait for: its input may go now.
    if (file.result != outcome::pending) file.loaded = loaded_text();
  };
  // What goes to standard output as it is made (a diff, a text) goes in
  // name order, from this thread.
  if (files.size() > 1 && (args_.act == action::convert || args_.act == action::check)) {
    if (!pool_) pool_.emplace(std::min(default_pool_threads(), files.size()));
    pool_->run(files.size(), start);
  } else {
    for (std::size_t k = 0; k < files.size(); ++k) start(k);
  }
  for (file_job& file : files) {
    if (file.result != outcome::pending) continue;
    auto& in_dir = pending[dir_of(file.name)];
    if (in_dir.empty()) dirs.push_back(dir_of(file.name));
    in_dir.push_back(&file);
  }
  for (const std::string& dir : dirs) replace_in_dir(dir, pending[dir]);

  const bool lines = tells_lines();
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
        err(file.error);
        break;
      case outcome::skipped:
        ++skipped_;
        break;
    }
    if (lines && file.result != outcome::failed) out(file.line);
    env_.con.flush();
  }
}

void option_run::show_progress(std::size_t done, std::size_t total) {
  const std::string line = std::to_string(done) + " of " + std::to_string(total);
  clear_progress();
  put_err(env_.con, "\r" + line);
  progress_shown_ = line.size();
}

void option_run::clear_progress() {
  if (progress_shown_ == 0) return;
  std::string blank(progress_shown_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  put_err(env_.con, blank);
  progress_shown_ = 0;
}

int option_run::run() {
  // Every name is settled before any file is touched; a file named twice,
  // by any name (a hard link among them), is done once.
  std::vector<std::string> named;
  for (const std::string& operand : args_.operands)
    if (!expand_operand(operand, named)) ++failed_;
  std::vector<std::string> names;
  std::set<std::string> seen_names;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_files;
  for (std::string& name : named) {
    if (!seen_names.insert(name).second) continue;
    if (name != stdin_name) {
      const os_result<file_identity> id = env_.fs.identify(name);
      if (id && !seen_files.insert({id.value.device, id.value.inode}).second) continue;
    }
    names.push_back(std::move(name));
  }
  if (args_.act == action::print && (names.size() != 1 || failed_ > 0)) return -1;

  // A diff is coloured on a terminal that wants colours; the Windows
  // console shows the codes as they stand unless asked to take them.
  const char* no_color = env_.con.env("NO_COLOR");
  const bool terminal_colors =
      env_.con.is_terminal(1) && (no_color == nullptr || *no_color == '\0') && dir_separator == '/';
  if (args_.color == color_choice::always ||
      (args_.color == color_choice::automatic && terminal_colors))
    colors_ = diff_colors::terminal;

  // An interruption removes the temporary files of the files at hand.
  env_.intr.install();
  const auto started = std::chrono::steady_clock::now();
  const bool progress = env_.con.is_terminal(2);
  const std::size_t window = files_in_flight(env_.fs.open_files_max());
  for (std::size_t at = 0; at < names.size(); at += window) {
    const std::size_t count = std::min(window, names.size() - at);
    run_window(std::span<const std::string>(names).subspan(at, count));
    const bool more = at + count < names.size();
    if (progress && more && std::chrono::steady_clock::now() - started >= std::chrono::seconds(1))
      show_progress(at + count, names.size());
  }
  clear_progress();

  if (!args_.quiet && !args_.list && args_.act != action::print && args_.act != action::diff) {
    std::string summary;
    if (args_.act == action::restore) {
      summary = count_of(done_, "restored", "restored");
    } else {
      summary = args_.act == action::check ? count_of(done_, "needs conversion", "need conversion")
                                           : count_of(done_, "converted", "converted");
      summary += ", " + count_of(unchanged_, "already in the new numbering",
                                 "already in the new numbering");
    }
    summary += ", " + count_of(failed_, "failed", "failed");
    if (skipped_ > 0) summary += ", " + count_of(skipped_, "skipped", "skipped");
    out(summary + "\n");
  }
  // What standard output could not take is told; checking, it is trouble,
  // while files converted or restored are so whatever it says of them.
  const bool told = env_.con.flush();
  if (!told && !stdout_told_) tell_stdout_failure(env_.con);

  // A call that finds nothing to work on is a mistake, not a success: each
  // folder named says what it lacked.
  if (done_ + unchanged_ + failed_ == 0) {
    const char* lacked =
        args_.act == action::restore ? "no file with a backup" : "no post text file";
    for (const folder_operand& folder : folders_)
      tell_failure(folder.name,
                   std::string(lacked) + (folder.subfolders ? " (use -r for subfolders)" : ""));
    if (folders_.empty()) err(std::string("polderix: ") + lacked + "\n");
    return 2;
  }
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
    case failure_kind::not_final: {
      const std::string number = std::to_string(fail.number);
      std::string why = "cannot be converted in one run";
      if (fail.number == 0) return why;
      if (fail.found_under != 0 && fail.found_under != fail.number)
        return why + ": both " + std::to_string(fail.found_under) + " and " + number + " appear";
      return why + ": number " + number + " appears " +
             (fail.count == 2 ? "twice" : std::to_string(fail.count) + " times");
    }
    case failure_kind::open_temp:
      return reason("cannot create a temporary file");
    case failure_kind::write_temp:
      return reason("cannot write the temporary file");
    case failure_kind::backup:
      return reason("cannot replace the backup " + fail.path);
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
    case failure_kind::changed_since:
      return "changed since its conversion (use --force to restore anyway)";
  }
  return reason("failed");
}

bool in_option_mode(int argc, char** argv) {
  return argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0';
}

int run_option_mode(const run_env& env, int argc, char** argv) {
  option_args args;
  const char* info = nullptr;
  const std::string error = parse_args(argc, argv, &args, &info);
  if (info != nullptr) return answer_info(env.con, std::strcmp(info, "help") == 0);
  if (!error.empty()) return usage_error(env.con, error);
  option_run call(env, std::move(args));
  const int status = call.run();
  if (status < 0) return usage_error(env.con, "--stdout takes one file");
  return status;
}
