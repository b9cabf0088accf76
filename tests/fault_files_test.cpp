// The fault-injecting file layer itself: a fault comes exactly where it was
// asked for, and every other call reaches the real files.
#include "support/fault_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "support/scratch_dir.h"

namespace {

// The code of a missing file.
#ifdef _WIN32
constexpr int code_missing = 2;  // ERROR_FILE_NOT_FOUND
#else
constexpr int code_missing = ENOENT;
#endif

// The codes of one run of a fixed sequence of calls on real files.
std::vector<std::error_code> run_sequence(fault_files& faults) {
  std::vector<std::error_code> codes;
  os_result<os_file*> out = faults.create_new("out.tmp");  // 1
  codes.push_back(out.error);
  if (out) {
    codes.push_back(faults.write(out.value, "ab", 2));  // 2
    codes.push_back(faults.write(out.value, "cd", 2));  // 3
    codes.push_back(faults.sync(out.value));            // 4
    codes.push_back(faults.close(out.value));           // 5
  }
  os_result<os_file*> in = faults.open_read("out.tmp");  // 6
  codes.push_back(in.error);
  if (in) {
    char buf[8];
    codes.push_back(faults.read(in.value, buf, 1).error);  // 7
    codes.push_back(faults.read(in.value, buf, 1).error);  // 8
    codes.push_back(faults.close(in.value));               // 9
  }
  codes.push_back(faults.remove("out.tmp"));  // 10
  return codes;
}

TEST(FaultFiles, FailsTheCallAskedForAndPassesTheOthers) {
  const std::error_code ok;
  const std::error_code eio = default_fault_code();
  const std::error_code missing = os_error(code_missing);
  const struct {
    const char* what;
    void (*set)(fault_files&);
    std::vector<std::error_code> want;
    file_op first;  // the kind of the first fault, where there is one
  } cases[] = {
      {"none", [](fault_files&) {}, {ok, ok, ok, ok, ok, ok, ok, ok, ok, ok}, file_op::open},
      {"the 3rd of any kind",
       [](fault_files& f) { f.fail_nth(3); },
       {ok, ok, eio, ok, ok, ok, ok, ok, ok, ok},
       file_op::write},
      {"the 2nd write, full disk",
       [](fault_files& f) { f.fail_nth_of(file_op::write, 2, os_error(ENOSPC)); },
       {ok, ok, os_error(ENOSPC), ok, ok, ok, ok, ok, ok, ok},
       file_op::write},
      {"every read from the 2nd",
       [](fault_files& f) { f.fail_from(file_op::read, 2); },
       {ok, ok, ok, ok, ok, ok, ok, eio, ok, ok},
       file_op::read},
      {"every call from the 9th",
       [](fault_files& f) { f.fail_all_from(9); },
       {ok, ok, ok, ok, ok, ok, ok, ok, eio, eio},
       file_op::close},
      // Then the open finds no file, and the remove none: the real codes.
      {"the create",
       [](fault_files& f) { f.fail_nth_of(file_op::create, 1); },
       {eio, missing, missing},
       file_op::create},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    fault_files faults(native_files());
    c.set(faults);
    EXPECT_EQ(run_sequence(faults), c.want);
    const bool injects = std::string(c.what) != "none";
    EXPECT_EQ(faults.injected(), injects);
    if (injects) {
      EXPECT_EQ(faults.first_fault_kind(), c.first) << file_op_name(faults.first_fault_kind());
      EXPECT_EQ(faults.first_fault_path(), "out.tmp");
    }
    EXPECT_EQ(faults.open_files(), 0U) << "a failed close still closes";
  }
}

TEST(FaultFiles, CountsByKindAndWritesWhatPassed) {
  scratch_dir dir;
  fault_files faults(native_files());
  faults.fail_nth_of(file_op::write, 1);
  const std::vector<std::error_code> codes = run_sequence(faults);
  EXPECT_EQ(codes[1], default_fault_code());
  EXPECT_EQ(faults.count(), 10);
  EXPECT_EQ(faults.count_of(file_op::write), 2);
  EXPECT_EQ(faults.count_of(file_op::read), 2);
  EXPECT_EQ(faults.count_of(file_op::close), 2);
  EXPECT_EQ(faults.count_of(file_op::dirsync), 0);

  // The write that failed wrote nothing; the one after it reached the file.
  const os_result<os_file*> out = faults.create_new("kept.tmp");
  ASSERT_TRUE(out);
  EXPECT_EQ(faults.write(out.value, "cd", 2), std::error_code());
  EXPECT_EQ(faults.open_files(), 1U);
  EXPECT_EQ(faults.close(out.value), std::error_code());
  EXPECT_EQ(read_file("kept.tmp"), "cd");
}

TEST(FaultFiles, FileSystemWithoutLinksOrExchange) {
  scratch_dir dir;
  write_file("post.txt", "x");
  write_file("other.txt", "y");
  fault_files faults(native_files());
  faults.no_hard_links();
  faults.no_exchange();
  const std::error_code link = faults.link("post.txt", "post.v5");
  EXPECT_TRUE(faults.link_unsupported(link)) << link.message();
  EXPECT_FALSE(exists_at("post.v5"));
  const std::error_code swap = faults.exchange("post.txt", "other.txt");
  EXPECT_TRUE(faults.exchange_unsupported(swap)) << swap.message();
  EXPECT_EQ(read_file("post.txt"), "x");
  EXPECT_FALSE(faults.injected()) << "a missing feature is no injected fault";
}

}  // namespace
