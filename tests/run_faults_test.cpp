// Whole runs in which the platform layer fails one operation after another:
// whatever fails, the input's text is never lost or damaged.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "output/output.h"
#include "support/fault_platform.h"
#include "support/scratch_dir.h"
#include "textstore/textstore.h"

namespace fs = std::filesystem;

namespace {

const std::string banner = " POLDERIX Utility\n\r------------------\n\r";
const std::string name_prompt = "Enter post text file name: \n";

// An old lathe file of more than 298 lines, so loading grows the line array,
// and close enough to its capacity that the conversion grows it again; longer
// than one read and one write of the DOS text layer (16 KiB each).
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
        for (bool links : {true, false}) {
          std::string name = f.name;
          if (*dir != '\0') name += " in a subdirectory";
          if (backup) name += " with an earlier backup";
          if (!links) name += " without hard links";
          all.push_back({name, f.type, f.text, dir, backup, links});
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
  std::string output;           // after the banner
  std::string input;            // the input's bytes afterwards
  std::string backup;           // the backup's, or "<missing>"
  std::string temp;             // the temporary file's, or "<missing>"
  std::set<std::string> files;  // every file left, relative to the current directory
  std::size_t open_files;       // files the run opened and did not close
  std::size_t live_blocks;      // memory blocks it allocated and did not release
};

// Runs the whole program in a fresh directory on `s`, with `faults` in force.
run_outcome run_once(const scenario& s, fault_platform& faults) {
  scratch_dir dir;
  if (!s.hard_links) faults.no_hard_links();
  const fs::path base = s.dir.empty() ? fs::path() : fs::path(s.dir);
  if (!s.dir.empty()) fs::create_directories(s.dir);
  write_file(base / "post.txt", s.text);
  if (s.earlier_backup) write_file(base / "post.v5", earlier_backup_text);
  const std::string arg = (base / "post").string();
  // A failed test for the file's existence leads to the name prompt: the
  // same name is typed there.
  faults.set_input(arg + "\n");
  std::vector<std::string> args = {"polderix", s.type, arg};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  run_outcome out{};
  {
    scoped_platform in_force(&faults);
    out.status = polderix_main(static_cast<int>(args.size()), argv.data());
  }
  out.open_files = faults.open_files();
  out.live_blocks = faults.live_blocks();
  out.output = faults.output();
  if (out.output.rfind(banner, 0) == 0) out.output.erase(0, banner.size());
  out.input = read_file(base / "post.txt");
  out.backup = read_file(base / "post.v5");
  out.temp = read_file(temp_name);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (!entry.is_directory()) out.files.insert(fs::relative(entry.path(), dir.path()).string());
  return out;
}

// The status and message the program's rules give when the one operation of
// `kind` on `path` fails, and whether the input is then replaced.
struct expectation {
  int status;
  std::string output;
  bool replaced = false;  // the input replaced all the same
};

// Whether a rename onto an existing name replaces it: on POSIX it does, in one
// step; on Windows it never does, so a backup that stays in place stops the
// replacement.
#ifdef _WIN32
constexpr bool rename_replaces = false;
#else
constexpr bool rename_replaces = true;
#endif

expectation expected_for(op_kind kind, const std::string& path, const std::string& input,
                         const scenario& s) {
  // An earlier backup that stays in place keeps the input from taking a
  // second name, and, without hard links, from taking the backup name where
  // a rename does not replace.
  expectation backup_stays = s.earlier_backup && (s.hard_links || !rename_replaces)
                                 ? expectation{1, "Unsuccessful.\n"}
                                 : expectation{0, ""};
  switch (kind) {
    case op_kind::alloc:
    case op_kind::resize:
      return {1, "Memory error\n"};
    case op_kind::open:
      if (path == temp_name) return {1, "Cannot open temporary file.\n"};
      return {1, "Cannot open text file: " + input + "\n"};
    case op_kind::read:
      return {1, "Cannot read text file: " + input + "\n"};
    // The DOS text writer buffers its output and writes it through
    // file_write, so a failed flush is a failed write.
    case op_kind::write:
    case op_kind::sync:
      return {1, "Cannot write temporary file.\n"};
    // A temporary file this run created and cannot use is removed again.
    case op_kind::lock:
    case op_kind::check:
    case op_kind::truncate:
      return {1, "Cannot open temporary file.\n"};
    case op_kind::mode:
    case op_kind::volume:
    case op_kind::rename:
    case op_kind::link:
    case op_kind::replace:
      return {1, "Unsuccessful.\n"};
    // Owner and group are kept where the system permits: no error. The input
    // was only read, and the temporary file was synced before its renames: a
    // failed close loses nothing.
    case op_kind::owner:
    case op_kind::close:
      return {0, ""};
    // The input looks missing: its name is asked for once and typed again.
    // The backup looks missing, and is not removed.
    case op_kind::exists:
      if (path == input) return {0, name_prompt};
      return backup_stays;
    case op_kind::remove:
      return backup_stays;
    // The names have changed; only their way to the disk is in doubt.
    case op_kind::dirsync:
      return {1, "Converted, but the disk did not confirm it: " + input + "\n", true};
  }
  return {-1, "?"};
}

std::string input_of(const scenario& s) {
  return s.dir.empty() ? "post.txt" : (fs::path(s.dir) / "post.txt").string();
}
std::string backup_of(const scenario& s) {
  return s.dir.empty() ? "post.v5" : (fs::path(s.dir) / "post.v5").string();
}

// The run without faults: the converted text and the operations it made.
struct reference {
  std::string converted;
  int operations;
  int resizes;
};

reference reference_run(const scenario& s) {
  fault_platform faults(native_platform());
  const run_outcome r = run_once(s, faults);
  EXPECT_EQ(r.status, 0) << s.name;
  EXPECT_EQ(r.output, "") << s.name;
  EXPECT_EQ(r.backup, s.text) << s.name;
  EXPECT_NE(r.input, s.text) << s.name << ": the file needs converting";
  EXPECT_EQ(r.files, (std::set<std::string>{input_of(s), backup_of(s)})) << s.name;
  EXPECT_EQ(r.open_files, 0U) << s.name;
  EXPECT_EQ(r.live_blocks, 0U) << s.name;
  return {r.input, faults.count(), faults.count_of(op_kind::resize)};
}

class RunFaults : public ::testing::TestWithParam<scenario> {};

// Every operation of the run fails in turn, alone. Each run ends replaced
// (the converted text under the input's name, the old text under the backup
// name) or failed with the step's message and the input's text as it was,
// and leaves no temporary file either way.
TEST_P(RunFaults, EachOperationFailsInTurn) {
  const scenario& s = GetParam();
  const reference ref = reference_run(s);
  const std::string input = input_of(s);
  const std::string backup = backup_of(s);
  int n = 1;
  for (;; ++n) {
    fault_platform faults(native_platform());
    faults.fail_nth(n);
    const run_outcome r = run_once(s, faults);
    if (!faults.injected()) {
      EXPECT_EQ(r.status, 0);
      break;
    }
    const op_kind kind = faults.first_fault_kind();
    const std::string at = std::to_string(n) + ": " + op_kind_name(kind) + " " +
                           faults.first_fault_path() + " (" + s.name + ")";
    const expectation want = expected_for(kind, faults.first_fault_path(), input, s);
    EXPECT_EQ(r.status, want.status) << at;
    EXPECT_EQ(r.output, want.output) << at;
    EXPECT_EQ(r.open_files, 0U) << at;
    EXPECT_EQ(r.live_blocks, 0U) << at;
    if (r.status == 0 || want.replaced) {
      EXPECT_EQ(r.input, ref.converted) << at;
      EXPECT_EQ(r.backup, s.text) << at;
      EXPECT_EQ(r.files, (std::set<std::string>{input, backup})) << at;
    } else {
      EXPECT_EQ(r.input, s.text) << at;
      // The earlier backup goes only once the input is about to take its
      // name: it is kept unless the failure came after its removal.
      const bool backup_left = s.earlier_backup && kind != op_kind::rename &&
                               kind != op_kind::link && kind != op_kind::replace;
      EXPECT_EQ(r.backup, backup_left ? earlier_backup_text : "<missing>") << at;
      std::set<std::string> left = {input};
      if (backup_left) left.insert(backup);
      EXPECT_EQ(r.files, left) << at;
    }
  }
  // Every operation of the run without faults was failed once.
  EXPECT_EQ(n, ref.operations + 1) << s.name;
  RecordProperty("fault_points", n - 1);
}

// From the n-th operation on, every operation fails, as when the disk or the
// system stops working mid-run. The old text is still never lost: it stays
// under the input's name, or, when even the restoring rename fails, under the
// backup name that the message gives, with the converted text in the
// temporary file.
TEST_P(RunFaults, EverythingFailsFromSomePointOn) {
  const scenario& s = GetParam();
  const reference ref = reference_run(s);
  const std::string stranded = "Unsuccessful: the old text is in " + backup_of(s) +
                               ", the converted text in " + temp_name + ".\n";
  int temp_left = 0;
  for (int n = 1; n <= ref.operations; ++n) {
    fault_platform faults(native_platform());
    faults.fail_all_from(n);
    const run_outcome r = run_once(s, faults);
    const std::string at = std::to_string(n) + " (" + s.name + ")";
    ASSERT_TRUE(faults.injected()) << at;
    EXPECT_EQ(r.open_files, 0U) << at;
    EXPECT_EQ(r.live_blocks, 0U) << at;
    // Its removal refused, a temporary file may stay; the next run empties it.
    if (r.temp != "<missing>" && r.output != stranded) ++temp_left;
    if (r.status == 0 || r.output.rfind("Converted, but", 0) == 0) {
      EXPECT_EQ(r.input, ref.converted) << at;
      EXPECT_EQ(r.backup, s.text) << at;
    } else if (r.output == stranded) {
      EXPECT_EQ(r.input, "<missing>") << at;
      EXPECT_EQ(r.backup, s.text) << at;
      EXPECT_EQ(r.temp, ref.converted) << at;
    } else {
      EXPECT_EQ(r.status, 1) << at;
      EXPECT_EQ(r.input, s.text) << at;
    }
  }
  RecordProperty("temporary_file_left", temp_left);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RunFaults, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& param) {
                           std::string name;
                           for (char c : param.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The lathe scenario grows the line array while loading and again while
// converting: it runs more growths than loading alone needs.
TEST(RunFaultsLathe, GrowsDuringLoadingAndConversion) {
  EXPECT_GT(old_lathe_text().size(), 16384U) << "more than one read and one write";
  scratch_dir dir;
  write_file("post.txt", old_lathe_text());
  fault_platform faults(native_platform());
  {
    scoped_platform in_force(&faults);
    boolean ok = FALSE;
    read_text("post.txt", &ok);
    ASSERT_TRUE(ok);
    release_txt();
  }
  const int load_resizes = faults.count_of(op_kind::resize);
  EXPECT_GT(load_resizes, 0);
  const scenario s{"lathe", "l", old_lathe_text(), "", false};
  EXPECT_GT(reference_run(s).resizes, load_resizes);
}

}  // namespace
