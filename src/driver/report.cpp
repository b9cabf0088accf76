#include "driver/report.h"

#include <string>

#include "driver/front.h"

namespace {

// "1 converted" and the like, for the summary line.
std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

report::report(console& con, interrupts& intr, const option_args& args,
               std::chrono::steady_clock::duration progress_after)
    : con_(con),
      intr_(intr),
      args_(args),
      progress_after_(progress_after),
      progress_wanted_(con.is_terminal(2)) {}

void report::out(std::string_view text) {
  clear_progress();
  put_out(con_, text);
}

void report::err(std::string_view text) {
  clear_progress();
  put_err(con_, text);
}

void report::tell_plan(const option_plan& plan) {
  failed_ += plan.failed;
  for (const plan_note& note : plan.notes) {
    if (note.kind == note_kind::skipped) {
      ++skipped_;
      if (!args_.quiet) err("polderix: " + note.name + ": skipped: " + note.message + "\n");
    } else {
      err("polderix: " + note.name + ": " + note.message + "\n");
    }
  }
}

bool report::put_text(std::string_view text) {
  out(text);
  if (con_.flush()) return true;
  stdout_told_ = true;
  return false;
}

bool report::tells_lines() const {
  return (args_.list || !args_.quiet) && args_.act != action::print && args_.act != action::diff;
}

std::string report::line_of(const file_result& file) const {
  const std::string& name = file.name;
  if (file.what == outcome::unchanged)
    return args_.list ? "" : "already in the new numbering: " + name + " (" + file.type + ")\n";
  if (file.what != outcome::done) return "";
  if (args_.list) return name + (args_.null ? '\0' : '\n');
  switch (args_.act) {
    case action::convert:
      return "converted: " + name + " (" + file.type + ")\n";
    case action::check:
      return "needs conversion: " + name + " (" + file.type + ": " + file.blocks + ")\n";
    case action::restore:
      return "restored: " + name + "\n";
    case action::diff:
    case action::print:
      break;
  }
  return "";
}

void report::tell(const file_result& file) {
  switch (file.what) {
    case outcome::done:
      ++done_;
      break;
    case outcome::unchanged:
      ++unchanged_;
      break;
    case outcome::failed:
      ++failed_;
      err("polderix: " + file.name + ": " + file.failure + "\n");
      break;
    case outcome::skipped:
      ++skipped_;
      // A file named by itself is told; one found in a folder is passed
      // over in silence.
      if (!file.failure.empty() && !args_.quiet)
        err("polderix: " + file.name + ": skipped: " + file.failure + "\n");
      break;
  }
  if (tells_lines()) {
    if (const std::string line = line_of(file); !line.empty()) out(line);
  }
  con_.flush();
}

void report::show_progress(std::size_t done, std::size_t total) {
  if (!progress_wanted_ || std::chrono::steady_clock::now() - started_ < progress_after_) return;
  const std::string line = std::to_string(done) + " of " + std::to_string(total);
  clear_progress();
  // Marked before it is written: an interruption meanwhile blanks a line
  // that is not there yet, which does no harm.
  intr_.progress_shown(line.size());
  progress_shown_ = line.size();
  put_err(con_, "\r" + line);
}

void report::clear_progress() {
  if (progress_shown_ == 0) return;
  std::string blank(progress_shown_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  put_err(con_, blank);
  intr_.progress_shown(0);
  progress_shown_ = 0;
}

exit_status report::finish(const std::vector<folder_operand>& folders) {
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
  const bool told = con_.flush();
  if (!told && !stdout_told_) tell_stdout_failure(con_);

  // A call that finds nothing to work on is a mistake, not a success: each
  // folder named says what it lacked. A hook that names every staged .txt
  // file (--allow-none) may find none among them.
  if (done_ + unchanged_ + failed_ == 0) {
    if (args_.allow_none) return told ? exit_status::success : exit_status::trouble;
    const char* lacked =
        args_.act == action::restore ? "no file with a backup" : "no post text file";
    for (const folder_operand& folder : folders)
      err("polderix: " + folder.name + ": " + lacked +
          (folder.subfolders ? " (use -r for subfolders)" : "") + "\n");
    if (folders.empty()) err(std::string("polderix: ") + lacked + "\n");
    return exit_status::trouble;
  }
  if (args_.act == action::check || args_.act == action::diff) {
    if (failed_ > 0 || !told) return exit_status::trouble;
    return done_ > 0 ? exit_status::failure : exit_status::success;
  }
  return failed_ > 0 ? exit_status::failure : exit_status::success;
}

std::string option_message(const failure& fail) {
  // The system's reason; for a file that another program holds, that
  // program where the system names it.
  const auto reason = [&fail](const std::string& message) {
    const bool held = fail.kind == failure_kind::open_input || fail.kind == failure_kind::replace ||
                      fail.kind == failure_kind::backup;
    if (held && !fail.other.empty()) return message + ": in use by " + fail.other;
    return fail.code ? message + ": " + fail.code.message() : message;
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
