// What option mode tells: the line of each file on standard output (or its
// name alone with --list), each failure on standard error, the progress line
// on a terminal, the summary, and the exit status. Only the report writes to
// the console in option mode.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/exit_status.h"
#include "driver/file_result.h"
#include "driver/option_args.h"
#include "driver/plan.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "textstore/failure.h"

class report {
 public:
  // A report of the call `args`; a progress line is shown on a terminal
  // once the call has run for `progress_after`.
  report(console& con, interrupts& intr, const option_args& args,
         std::chrono::steady_clock::duration progress_after = std::chrono::seconds(1));
  report(const report&) = delete;
  report& operator=(const report&) = delete;

  // Tells the plan's notes: what it could not take, each as a failed file,
  // what it skipped, and what recovery left.
  void tell_plan(const option_plan& plan);

  // Writes a file's diff or converted text to standard output, as it is
  // made; false when standard output could not take it.
  bool put_text(std::string_view text);

  // Tells the result of one file, in its order.
  void tell(const file_result& file);

  // "812 of 1000" on a terminal's standard error after the first `done`
  // files, once the call has run for a while; blanked before anything else
  // is written, and by an interruption.
  void show_progress(std::size_t done, std::size_t total);

  // The progress line blanked, the summary; the exit status of the call.
  // Each folder of `folders` says what it lacked when the call found nothing
  // to work on.
  exit_status finish(const std::vector<folder_operand>& folders);

 private:
  // Standard output and standard error, the progress line blanked first.
  void out(std::string_view text);
  void err(std::string_view text);
  void clear_progress();
  // Whether a line is told for each file: not for printed texts and diffs,
  // nor with --quiet (but with --list).
  bool tells_lines() const;
  // What standard output says of a file: its line, or with --list its name
  // alone; "" for none.
  std::string line_of(const file_result& file) const;

  console& con_;
  interrupts& intr_;
  const option_args& args_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  const std::chrono::steady_clock::duration progress_after_;
  const bool progress_wanted_;      // standard error is a terminal
  std::size_t progress_shown_ = 0;  // characters of the progress line on the screen
  bool stdout_told_ = false;        // a file's failure has told that standard output failed
  int done_ = 0;
  int unchanged_ = 0;
  int failed_ = 0;
  int skipped_ = 0;
};

// Option mode's words for a failure: "MESSAGE" or "MESSAGE: REASON", the
// reason in the system's words (for a file that another program holds, that
// program where the system names it).
std::string option_message(const failure& fail);
