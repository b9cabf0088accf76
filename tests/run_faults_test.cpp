// Whole runs in which the platform layer fails one operation after another:
// whatever fails, the input's text is never lost or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "replace/leftover_names.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string banner = " POLDERIX Utility\n\r------------------\n\r";

// An old lathe file of several hundred lines, that every lathe step changes.
std::string old_lathe_text() {
  std::string text = "(lathe prompts)\r\n";
  const auto entries = [&text](int first, int last, const char* what) {
    for (int n = first; n <= last; ++n)
      text += std::to_string(n) + ". \"" + what + " " + std::to_string(n) + "\"\r\n";
  };
  entries(1, 330, "Lathe prompt of the general prompts, number");
  text += "\r\n(cantext)\r\n";
  entries(699, 709, "Canned");
  text += "\r\n";
  entries(2056, 2075, "Misc");
  text += "\r\n(drill prompts)\r\n";
  entries(2320, 2349, "Drill");
  text += "\r\n(machine prompts)\r\n";
  entries(3000, 3009, "Machine");
  return text;
}

std::string old_mill_text() {
  return read_file(fs::path(POLDERIX_SOURCE_DIR) / "samples/millpost.txt");
}

// One whole run: the file, where it lies, and whether a backup is there.
struct scenario {
  std::string name;
  std::string type;  // post type argument
  std::string text;  // the input's bytes
  std::string dir;   // directory of the input below the current one, or ""
  bool earlier_backup;
  bool hard_links = true;  // false: a file system without them
  bool exchange = true;    // false: a system that cannot swap two names
};

// Names the scenario in test messages.
void PrintTo(const scenario& s, std::ostream* os) {
  *os << s.name;
}

std::vector<scenario> scenarios() {
  std::vector<scenario> all;
  const struct {
    const char* name;
    const char* type;
    std::string text;
  } files[] = {{"mill", "m", old_mill_text()}, {"lathe", "l", old_lathe_text()}};
  for (const auto& f : files) {
    for (const char* dir : {"", "cam"}) {
      for (bool backup : {false, true}) {
        for (int system = 0; system < 3; ++system) {
          const bool links = system != 1;
          const bool exchange = system != 2;
          std::string name = f.name;
          if (*dir != '\0') name += " in a subdirectory";
          if (backup) name += " with an earlier backup";
          if (!links) name += " without hard links";
          if (!exchange) name += " without a swap";
          all.push_back({name, f.type, f.text, dir, backup, links, exchange});
        }
      }
    }
  }
  return all;
}

const std::string earlier_backup_text = "an earlier backup\r\n";

// What one run left behind.
struct run_outcome {
  int status;
  std::string output;                      // after the banner
  std::string input;                       // the input's bytes afterwards
  std::string backup;                      // the backup's, or "<missing>"
  std::set<std::string> files;             // every file left, relative to the current directory
  std::map<std::string, std::string> own;  // the bytes of the run's own files left
  std::size_t open_files;                  // files the run opened and did not close
};

// Runs the whole program in a fresh directory on `s`, with `t`'s fault layer.
run_outcome run_once(const scenario& s, test_env& t) {
  scratch_dir dir;
  if (!s.hard_links) t.fs.no_hard_links();
  if (!s.exchange) t.fs.no_exchange();
  const fs::path base = s.dir.empty() ? fs::path() : fs::path(s.dir);
  if (!s.dir.empty()) fs::create_directories(s.dir);
  write_file(base / "post.txt", s.text);
  if (s.earlier_backup) write_file(base / "post.v5", earlier_backup_text);
  const std::string arg = (base / "post").string();
  run_outcome out{};
  out.status = run_main(t.env, {s.type, arg});
  out.open_files = t.fs.open_files();
  out.output = t.con.output();
  if (out.output.rfind(banner, 0) == 0) out.output.erase(0, banner.size());
  out.input = read_file(base / "post.txt");
  out.backup = read_file(base / "post.v5");
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (!entry.is_directory()) {
      const std::string name = fs::relative(entry.path(), dir.path()).string();
      out.files.insert(name);
      if (entry.path().extension() == ".tmp") out.own[name] = read_file(entry.path());
    }
  return out;
}

std::string input_of(const scenario& s) {
  return s.dir.empty() ? "post.txt" : (fs::path(s.dir) / "post.txt").string();
}
std::string backup_of(const scenario& s) {
  return s.dir.empty() ? "post.v5" : (fs::path(s.dir) / "post.v5").string();
}

// Whether `output` is the message that tells where the old text is when it
// could not take the backup name: in a pending backup (post.v5.XXXXXX.tmp) or a
// temporary file (__temp__XXXXXX.tmp or __temp__.tmp) beside the input.
// (Matched by hand: GCC 12 warns inside <regex> under the sanitizers.)
bool is_stranded_message(const std::string& output, const scenario& s) {
  const std::string dir =
      s.dir.empty() ? "" : s.dir + static_cast<char>(fs::path::preferred_separator);
  const std::string head = "Unsuccessful: the old text is in " + dir;
  const std::string tail = ", the converted text in " + dir + "post.txt.\n";
  if (output.size() < head.size() + tail.size() || !output.starts_with(head) ||
      !output.ends_with(tail))
    return false;
  const std::string name = output.substr(head.size(), output.size() - head.size() - tail.size());
  if (name == "__temp__.tmp") return true;
  const auto letters = [](auto from) {
    return std::all_of(from, from + 6,
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
  };
  // The backup's own name and six letters, or the temporary file's.
  if (name.size() == 18 && name.starts_with("post.v5.") && name.ends_with(".tmp"))
    return letters(name.begin() + 8);
  return name.size() == 18 && name.starts_with("__temp__") && name.ends_with(".tmp") &&
         letters(name.begin() + 8);
}

// The run without faults: the converted text, and the operations it made of
// each kind.
struct reference {
  std::string converted;
  int operations[file_op_count];
};

reference reference_run(const scenario& s) {
  test_env t;
  const run_outcome r = run_once(s, t);
  EXPECT_EQ(r.status, 0) << s.name;
  EXPECT_EQ(r.output, "") << s.name;
  EXPECT_EQ(r.backup, s.text) << s.name;
  EXPECT_NE(r.input, s.text) << s.name << ": the file needs converting";
  EXPECT_EQ(r.files, (std::set<std::string>{input_of(s), backup_of(s)})) << s.name;
  EXPECT_EQ(r.open_files, 0U) << s.name;
  reference ref{r.input, {}};
  for (int k = 0; k < file_op_count; ++k)
    ref.operations[k] = t.fs.count_of(static_cast<file_op>(k));
  return ref;
}

// The status and message the program's rules give when the k-th operation
// of `op` fails, and whether the input is then replaced: nullopt where the
// failure keeps it from neither (a close, a pending backup not removed) and the
// run goes on.
struct expectation {
  int status;
  std::string output;  // "stranded" for the message is_stranded_message matches
  bool replaced;
};

expectation expected_for(file_op op, int k, const std::string& path, const std::string& input,
                         const scenario& s, const reference& ref, bool swaps) {
  expectation failed{1, "Unsuccessful.\n", false};
  expectation fine{0, "", true};
  switch (op) {
    case file_op::open:
      return {1, "Cannot open text file: " + input + "\n", false};
    case file_op::read:
    case file_op::size:
      return {1, "Cannot read text file: " + input + "\n", false};
    case file_op::identify:
      // The input's own, at the load; then the backup name's (a failure
      // there is none where nothing has that name); then the checks that
      // the names refer to the file read.
      if (k == 1) return {1, "Cannot open text file: " + input + "\n", false};
      if (k == 2 && !s.earlier_backup) return fine;
      return failed;
    case file_op::create:
      // The temporary file; without hard links, the copy of the old text.
      if (k == 1) return {1, "Cannot open temporary file.\n", false};
      return failed;
    case file_op::write:
    case file_op::sync:
      if (k == 1) return {1, "Cannot write temporary file.\n", false};
      return failed;
    case file_op::metadata:
    case file_op::reread:  // the copy of the old text, where links are refused
    case file_op::link:
    case file_op::exchange:
    case file_op::replace:
      // A rename that fails changes nothing: after the swap, the old text
      // goes back under the input's name.
      return failed;
    case file_op::dirsync:
      if (k == 1) return failed;
      return {1, "Converted, but the disk did not confirm it: " + input + "\n", true};
    case file_op::close:
    case file_op::remove:
    case file_op::dirlist:
    case file_op::stale:
      return fine;
  }
  static_cast<void>(path);
  static_cast<void>(ref);
  static_cast<void>(swaps);
  return {-1, "?", false};
}

class RunFaults : public ::testing::TestWithParam<scenario> {};

// Every operation of the run fails in turn, alone, kind by kind. Each run
// ends replaced (the converted text under the input's name, the old text
// under the backup name) or failed with the step's message, the input's text
// as it was and the earlier backup kept; it leaves no file of its own
// either way, but a pending backup of the old text that could not be removed,
// which a later run removes.
TEST_P(RunFaults, EachOperationFailsInTurn) {
  const scenario& s = GetParam();
  const reference ref = reference_run(s);
  const std::string input = input_of(s);
  const std::string backup = backup_of(s);
  bool swaps = false;
  {
    const scratch_dir probe;
    swaps = s.exchange && system_swaps_names();
  }
  int points = 0;
  for (int kind = 0; kind < file_op_count; ++kind) {
    const auto op = static_cast<file_op>(kind);
    for (int k = 1; k <= ref.operations[kind]; ++k) {
      test_env t;
      t.fs.fail_nth_of(op, k);
      const run_outcome r = run_once(s, t);
      const std::string at = std::string(file_op_name(op)) + " " + std::to_string(k) + " " +
                             t.fs.first_fault_path() + " (" + s.name + ")";
      ASSERT_TRUE(t.fs.injected()) << at;
      ++points;
      const expectation want = expected_for(op, k, t.fs.first_fault_path(), input, s, ref, swaps);
      EXPECT_EQ(r.status, want.status) << at;
      if (want.output == "stranded") {
        EXPECT_TRUE(is_stranded_message(r.output, s)) << at << ": " << r.output;
      } else {
        EXPECT_EQ(r.output, want.output) << at;
      }
      EXPECT_EQ(r.open_files, 0U) << at;
      std::set<std::string> left = r.files;
      // A name of the old text's that could not be removed: a later run
      // removes it.
      std::erase_if(left, [&r, &s](const std::string& name) {
        return classify_entry(fs::path(name).filename().string()).kind != leftover_kind::none &&
               r.own.at(name) == s.text;
      });
      if (want.replaced) {
        EXPECT_EQ(r.input, ref.converted) << at;
        if (want.output != "stranded") {
          EXPECT_EQ(r.backup, s.text) << at;
          EXPECT_EQ(left, (std::set<std::string>{input, backup})) << at;
        } else {
          EXPECT_EQ(r.backup, s.earlier_backup ? earlier_backup_text : "<missing>") << at;
          const std::size_t from = r.output.find("the old text is in ") + 19;
          const std::string old_name = r.output.substr(from, r.output.find(',', from) - from);
          EXPECT_EQ(r.own.contains(old_name) ? r.own.at(old_name) : "<missing>", s.text) << at;
        }
      } else {
        EXPECT_EQ(r.input, s.text) << at;
        EXPECT_EQ(r.backup, s.earlier_backup ? earlier_backup_text : "<missing>") << at;
        std::set<std::string> kept = {input};
        if (s.earlier_backup) kept.insert(backup);
        EXPECT_EQ(r.files, kept) << at;
      }
    }
  }
  RecordProperty("fault_points", points);
}

// From the n-th operation on, every operation fails, as when the disk or the
// system stops working mid-run. The old text is still never lost: it stays
// under the input's name, or is the backup of the converted text, or, when
// its pending backup could not take the backup name, under the name the
// message gives.
TEST_P(RunFaults, EverythingFailsFromSomePointOn) {
  const scenario& s = GetParam();
  const reference ref = reference_run(s);
  int total = 0;
  for (const int n : ref.operations) total += n;
  int left_over = 0;
  for (int n = 1; n <= total; ++n) {
    test_env t;
    t.fs.fail_all_from(n);
    const run_outcome r = run_once(s, t);
    const std::string at = std::to_string(n) + " (" + s.name + ")";
    ASSERT_TRUE(t.fs.injected()) << at;
    EXPECT_EQ(r.open_files, 0U) << at;
    // Its removal refused, a file of the run's own may stay; a later run
    // removes it.
    if (r.files.size() > (s.earlier_backup ? 2U : 1U) + (r.backup == s.text ? 1U : 0U)) ++left_over;
    if (r.status == 0 || r.output.rfind("Converted, but", 0) == 0) {
      EXPECT_EQ(r.input, ref.converted) << at;
      EXPECT_EQ(r.backup, s.text) << at;
    } else if (is_stranded_message(r.output, s)) {
      EXPECT_EQ(r.input, ref.converted) << at;
      const std::size_t from = r.output.find("the old text is in ") + 19;
      const std::string old_name = r.output.substr(from, r.output.find(',', from) - from);
      EXPECT_EQ(r.own.contains(old_name) ? r.own.at(old_name) : "<missing>", s.text) << at;
    } else {
      EXPECT_EQ(r.status, 1) << at;
      EXPECT_EQ(r.input, s.text) << at << ": " << r.output;
      // Without an earlier backup, the backup name the input was linked to
      // stays where its removal was refused: the old text under both names.
      if (s.earlier_backup || r.backup != s.text) {
        EXPECT_EQ(r.backup, s.earlier_backup ? earlier_backup_text : "<missing>") << at;
      }
    }
  }
  RecordProperty("own_files_left", left_over);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RunFaults, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& param) {
                           std::string name;
                           for (char c : param.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
