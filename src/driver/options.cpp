#include "driver/options.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "convert/block_tables.h"
#include "convert/convert.h"
#include "driver/driver.h"
#include "output/output.h"
#include "output/unified_diff.h"
#include "platform/dos_text.h"
#include "platform/path_split.h"
#include "platform/platform.h"
#include "platform/print.h"

namespace {

// What a call does with each file.
enum class action { convert, check, diff, print, restore };

// The command line of option mode, parsed.
struct option_args {
  action act = action::convert;
  bool type_given = false;
  boolean ptype = TRUE;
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

void put_err(const std::string& text) {
  plat().stderr_write(text.data(), text.size());
}

void put_out(const std::string& text) {
  plat().stdout_write(text.data(), text.size());
}

// Tells a usage error and the short usage on standard error; returns 2.
int usage_error(const std::string& what) {
  put_err("polderix: " + what + "\n" + short_usage);
  plat().flush_all();
  return 2;
}

// Whether two strings are equal, ASCII letters compared without regard to case.
bool same_ignoring_case(const char* a, const char* b) {
  const auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

// The post type of --type: m, w or l, or mill, wire or lathe.
bool parse_type(const char* value, boolean* ptype) {
  for (const char* name : {"m", "w", "mill", "wire"}) {
    if (same_ignoring_case(value, name)) {
      *ptype = TRUE;
      return true;
    }
  }
  if (same_ignoring_case(value, "l") || same_ignoring_case(value, "lathe")) {
    *ptype = FALSE;
    return true;
  }
  return false;
}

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
      if (!parse_type(value, &args->ptype))
        return std::string("invalid post type: '") + value + "' (m, w, l, mill, wire or lathe)";
      args->type_given = true;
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
  if (args->act == action::restore && args->type_given) return "--restore takes no --type";
  if (args->act != action::restore && !args->type_given) return "no post type (--type=T)";
  if (args->operands.empty()) return "no file";
  return "";
}

bool has_txt_extension(const std::string& name) {
  if (name.size() <= 4) return false;
  const char* ext = name.c_str() + name.size() - 4;
  if (names_ignore_case) return same_ignoring_case(ext, ".txt");
  return std::strcmp(ext, ".txt") == 0 || std::strcmp(ext, ".TXT") == 0;
}

// The name of `entry` in the directory `dir`, as the user named it.
std::string join_dir(const std::string& dir, const std::string& entry) {
  const char last = dir.back();
  if (last == '/' || last == dir_separator || (names_ignore_case && last == ':'))
    return dir + entry;
  return dir + dir_separator + entry;
}

// The files a wildcard in the name `operand` matches, where the program
// expands them (Windows): the pattern is named as a file is, with ".txt" in
// place of its extension, so "post?" and "post?.pst" mean "post?.txt".
bool expand_pattern(const std::string& operand, std::vector<std::string>& found) {
  if (operand.size() > static_cast<std::size_t>(name_max)) return false;
  fstring pattern;
  std::strcpy(pattern, operand.c_str());
  return rebuild_filename(pattern) && plat().expand_wildcards(pattern, found);
}

// The files an operand stands for, appended to `names`: the *.txt files
// directly in a directory, in name order; the files a wildcard matches where
// the program expands them (Windows), in name order; otherwise the operand
// itself. False, with the failure told, when a directory cannot be read.
bool expand_operand(const std::string& operand, bool dirs, std::vector<std::string>& names) {
  std::vector<std::string> found;
  if (dirs && plat().dir_exists(operand.c_str())) {
    std::vector<std::string> entries;
    if (!plat().dir_list(operand.c_str(), entries)) {
      put_err("polderix: " + operand + ": Cannot read directory.\n");
      return false;
    }
    for (const std::string& entry : entries)
      if (has_txt_extension(entry)) found.push_back(join_dir(operand, entry));
  } else if (!expand_pattern(operand, found)) {
    names.push_back(operand);
    return true;
  }
  std::sort(found.begin(), found.end());
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

// The block tables of the two post types.
std::span<const menu_block> table_of(boolean ptype) {
  if (ptype) return mill_blocks;
  return lathe_blocks;
}

// Whether `number` is the old or new first number of a block of `blocks`
// that a file can hold in the old numbering (the post processor menu, which
// has no old form, is in both tables and tells nothing).
bool first_number_of(std::span<const menu_block> blocks, int number) {
  return std::any_of(blocks.begin(), blocks.end(), [number](const menu_block& block) {
    if (block.old_first.empty()) return false;
    if (block.new_first == number) return true;
    return std::find(block.old_first.begin(), block.old_first.end(), number) !=
           block.old_first.end();
  });
}

// Whether the loaded rows look like a post text file of the other type than
// `ptype`: they hold a first number of the other type's blocks and none of
// this type's.
bool looks_like_other_type(boolean ptype) {
  bool own = false;
  bool other = false;
  for (int ix = 0; ix < txt_last && !own; ++ix) {
    const int number = read_text_number(alltxt[ix]);
    if (number == 0) continue;
    own = first_number_of(table_of(ptype), number);
    other = other || first_number_of(table_of(ptype ? FALSE : TRUE), number);
  }
  return other && !own;
}

// The rows in use, without their line ends.
std::vector<std::string> rows_as_lines() {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(txt_last));
  for (int ix = 0; ix < txt_last; ++ix) {
    std::size_t n = std::strlen(alltxt[ix]);
    if (n > 0 && alltxt[ix][n - 1] == '\n') --n;
    lines.emplace_back(alltxt[ix], n);
  }
  return lines;
}

// Writes the rows in use to standard output as the converted file holds them.
bool print_rows() {
  plat().flush_all();
  os_file* out = plat().stdout_file();
  dos_text_writer writer(out);
  bool written = true;
  for (int ix = 0; ix < txt_last && written; ++ix) written = writer.write(alltxt[ix]);
  return writer.flush() && written;
}

// Writes `text` to standard output past the stream's buffer, so that a
// failure is seen.
bool print_bytes(const std::string& text) {
  plat().flush_all();
  return plat().file_write(plat().stdout_file(), text.data(), text.size());
}

// Copies the file `name` to standard output as it stands.
bool print_file(const char* name) {
  os_file* file = plat().file_open_read(name);
  if (file == nullptr) return false;
  plat().flush_all();
  os_file* out = plat().stdout_file();
  char buf[16384];
  std::size_t got = 0;
  read_status status = read_status::data;
  bool written = true;
  while (written && (status = plat().file_read(file, buf, sizeof buf, &got)) == read_status::data)
    written = plat().file_write(out, buf, got);
  plat().file_close(file);
  return written && status == read_status::end;
}

// Collects the messages of one file while it lives, and puts the line store
// back into its initial state when it ends.
class file_run {
 public:
  file_run() { collect_messages(&messages_); }
  ~file_run() {
    collect_messages(nullptr);
    release_txt();
  }
  file_run(const file_run&) = delete;
  file_run& operator=(const file_run&) = delete;

  // Tells every message collected as "polderix: NAME: MESSAGE" on standard
  // error; returns outcome::failed.
  outcome fail(const std::string& name) {
    std::size_t start = 0;
    while (start < messages_.size()) {
      std::size_t end = messages_.find('\n', start);
      if (end == std::string::npos) end = messages_.size();
      if (end > start)
        put_err("polderix: " + name + ": " + messages_.substr(start, end - start) + "\n");
      start = end + 1;
    }
    messages_.clear();
    return outcome::failed;
  }

 private:
  std::string messages_;
};

// A file as rebuilt from its argument, and what standard output is to say of
// it.
struct file_report {
  std::string name;
  std::string line;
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
  for (const auto& kind : kinds) {
    const auto n = std::count(done.actions, done.actions + done.blocks, kind.action);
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

// Says that standard output could not take the text; returns
// outcome::failed.
outcome write_failed() {
  print_text("Cannot write standard output.\n");
  return outcome::failed;
}

// The name a file argument stands for, rebuilt as the dialogue does, into
// `fullname`; false, with the message collected, when it is too long.
bool rebuild_name(const std::string& given, char* fullname) {
  if (!take_filename(given.c_str(), fullname)) return false;
  boolean exists = FALSE;
  check_filename(fullname, &exists);  // a missing file is for the load to tell
  return true;
}

// One file of a call with a post type, its name settled. A failure leaves
// its messages printed.
outcome convert_file(char* fullname, const option_args& args, file_report* report) {
  const std::string name = fullname;
  boolean succf = FALSE;
  read_text(fullname, &succf);
  if (!succf) return outcome::failed;
  if (looks_like_other_type(args.ptype)) {
    print_text(args.ptype ? "looks like a lathe post text file\n"
                          : "looks like a mill post text file\n");
    return outcome::failed;
  }

  // The diff needs the rows as loaded.
  std::vector<std::string> before;
  if (args.act == action::diff) before = rows_as_lines();
  conversion_outcome record;
  if (args.ptype) {
    convert_mill_text(&succf, &record);
  } else {
    convert_lathe_text(&succf, &record);
  }
  if (!succf) return outcome::failed;

  if (!record.changed) {
    // The file goes out as it stands; the store lets go of it first, as its
    // lock would refuse a second open.
    if (args.act == action::print) {
      release_txt();
      if (!print_file(fullname)) return write_failed();
    }
    report->line = "already in the new numbering: " + name + "\n";
    return outcome::unchanged;
  }
  switch (args.act) {
    case action::check:
      report->line = "needs conversion: " + name + " (" + describe(record) + ")\n";
      break;
    case action::diff:
      if (!print_bytes(unified_diff(name, name + " (converted)", before, rows_as_lines())))
        return write_failed();
      break;
    case action::print:
      if (!print_rows()) return write_failed();
      break;
    default: {
      std::string temp_path;
      write_temp_beside(fullname, &temp_path, &succf);
      if (succf) rename_files(fullname, temp_path.c_str(), &succf);
      if (!succf) return outcome::failed;
      report->line = "converted: " + name + "\n";
      return outcome::pending;
    }
  }
  return outcome::done;
}

// One file of --restore, its name settled: its backup takes its name, in
// one step. The converted file is held locked meanwhile, as a conversion
// holds its input: a run converting it now keeps it from being restored.
outcome restore_file(const char* fullname, file_report* report) {
  const std::string name = fullname;
  fstring backup = {};
  make_backup_name(fullname, backup);
  if (!plat().file_exists(backup)) {
    print_format("No backup: %s\n", backup);
    return outcome::failed;
  }
  os_file* held = nullptr;
  if (plat().file_exists(fullname)) {
    held = plat().file_open_read(fullname);
    if (held == nullptr) {
      print_format("Cannot open text file: %s\n", fullname);
      return outcome::failed;
    }
  }
  const bool replaced = plat().file_replace(backup, fullname);
  if (held != nullptr) plat().file_close(held);
  if (!replaced) {
    print_text("Unsuccessful.\n");
    return outcome::failed;
  }
  report->line = "restored: " + name + "\n";
  return outcome::pending;
}

// The directory part of a file's name, drive included.
std::string dir_of(const std::string& name) {
  path_parts parts;
  split_path(name.c_str(), &parts);
  return std::string(parts.drive) + parts.dir;
}

// Syncs the one directory of the replaced files `pending`, then tells each
// file's line; or its failure, when the sync failed and fails again when
// tried for that file alone. Returns the count of failures; `pending` is
// emptied.
int sync_pending(std::vector<file_report>& pending, bool quiet) {
  if (pending.empty()) return 0;
  const bool synced = sync_directory_of(pending.front().name.c_str());
  int failed = 0;
  for (const file_report& file : pending) {
    boolean succf = TRUE;
    if (!synced) {
      file_run run;
      sync_names(file.name.c_str(), file.name.c_str(), &succf);
      if (!succf) {
        run.fail(file.name);
        ++failed;
      }
    }
    if (succf && !quiet) put_out(file.line);
  }
  pending.clear();
  return failed;
}

// One file: its name settled as the dialogue settles it, then the action.
// Its messages are told, named, when it fails.
outcome run_file(const std::string& given, const option_args& args, std::set<std::string>& seen,
                 file_report* report) {
  file_run run;
  fstring fullname = {};
  if (!rebuild_name(given, fullname)) return run.fail(given);
  report->name = fullname;
  if (!seen.insert(report->name).second) return outcome::skipped;
  const outcome result = args.act == action::restore ? restore_file(fullname, report)
                                                     : convert_file(fullname, args, report);
  return result == outcome::failed ? run.fail(report->name) : result;
}

// "1 converted" and the like, for the summary line.
std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool in_option_mode(int argc, char** argv) {
  return argc >= 2 && std::strncmp(argv[1], "--", 2) == 0;
}

int run_option_mode(int argc, char** argv) {
  option_args args;
  const char* info = nullptr;
  const std::string error = parse_args(argc, argv, &args, &info);
  if (info != nullptr) {
    char* help_argv[] = {argv[0], const_cast<char*>(info), nullptr};
    return answer_option(2, help_argv);
  }
  if (!error.empty()) return usage_error(error);

  // Every name is settled before any file is touched.
  int failed = 0;
  std::vector<std::string> names;
  for (const std::string& operand : args.operands)
    if (!expand_operand(operand, args.act != action::restore, names)) ++failed;
  if (args.act == action::print && (names.size() != 1 || failed > 0))
    return usage_error("--stdout takes one file");

  // An interruption removes the temporary file of the file at hand.
  plat().interrupts_install();
  int done = 0;
  int unchanged = 0;
  std::set<std::string> seen;
  // A replaced file is told once its directory is synced, and each directory
  // is synced once, right after the last of its files.
  std::map<std::string, std::vector<file_report>> pending;
  std::map<std::string, std::size_t> last_of_dir;
  for (std::size_t i = 0; i < names.size(); ++i) last_of_dir[dir_of(names[i])] = i;
  for (std::size_t i = 0; i < names.size(); ++i) {
    file_report report;
    const outcome result = run_file(names[i], args, seen, &report);
    const std::string dir = dir_of(names[i]);
    if (result == outcome::pending) pending[dir].push_back(report);
    if (result == outcome::done || result == outcome::pending) ++done;
    if (result == outcome::unchanged) ++unchanged;
    if (result == outcome::failed) ++failed;
    if (result != outcome::pending && !args.quiet && args.act != action::print &&
        args.act != action::diff)
      put_out(report.line);
    if (last_of_dir[dir] == i) {
      const int unsynced = sync_pending(pending[dir], args.quiet);
      done -= unsynced;
      failed += unsynced;
    }
    plat().flush_all();
  }

  if (!args.quiet && args.act != action::print && args.act != action::diff) {
    std::string summary;
    if (args.act == action::restore) {
      summary = count_of(done, "restored", "restored");
    } else {
      summary = args.act == action::check ? count_of(done, "needs conversion", "need conversion")
                                          : count_of(done, "converted", "converted");
      summary += ", " + count_of(unchanged, "already in the new numbering",
                                 "already in the new numbering");
    }
    put_out(summary + ", " + count_of(failed, "failed", "failed") + "\n");
  }
  // What standard output could not take is told; checking, it is trouble,
  // while files converted or restored are so whatever it says of them.
  const bool told = plat().flush_all();
  if (!told) tell_stdout_failure();

  if (args.act == action::check || args.act == action::diff) {
    if (failed > 0 || !told) return 2;
    return done > 0 ? 1 : 0;
  }
  return failed > 0 ? 1 : 0;
}
