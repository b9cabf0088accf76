// Running another program from PATH: its status, its output read whole
// while its input goes in (a megabyte each way, which no pipe holds), the
// folder it runs in, its standard error kept out, a program that reads
// none of its input, and one that is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/scratch_dir.h"

namespace {

#ifndef _WIN32
TEST(Process, InputGoesInWhileOutputComesOut) {
  std::string input;
  for (int k = 0; input.size() < (1U << 20); ++k) input += "line " + std::to_string(k) + '\n';
  const std::vector<const char*> none;
  const os_result<program_output> run = run_program_on_path("cat", none, "", input);
  ASSERT_TRUE(run) << run.error.message();
  EXPECT_EQ(run.value.status, 0);
  EXPECT_EQ(run.value.output, input);

  // A program that reads nothing of it ends all the same.
  const os_result<program_output> unread = run_program_on_path("true", none, "", input);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread.value.status, 0);
  EXPECT_EQ(unread.value.output, "");
}

TEST(Process, RunsInItsFolderAndGivesItsStatus) {
  const scratch_dir dir;
  std::filesystem::create_directory("sub folder");
  const std::vector<const char*> none;
  const os_result<program_output> pwd = run_program_on_path("pwd", none, "sub folder", "");
  ASSERT_TRUE(pwd);
  EXPECT_EQ(pwd.value.output, (dir.path() / "sub folder").string() + "\n");

  const os_result<program_output> failed = run_program_on_path("false", none, "", "");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.value.status, 1);

  // What it says on standard error stays out of its output.
  const std::vector<const char*> missing = {"no such file"};
  const os_result<program_output> ls = run_program_on_path("ls", missing, "", "");
  ASSERT_TRUE(ls);
  EXPECT_NE(ls.value.status, 0);
  EXPECT_EQ(ls.value.output, "");
}
#else
TEST(Process, RunsInItsFolderAndGivesItsStatus) {
  const scratch_dir dir;
  std::filesystem::create_directory("sub folder");
  const std::vector<const char*> cd = {"/c", "cd"};
  const os_result<program_output> run = run_program_on_path("cmd", cd, "sub folder", "");
  ASSERT_TRUE(run) << run.error.message();
  EXPECT_EQ(run.value.status, 0);
  EXPECT_EQ(run.value.output, (dir.path() / "sub folder").string() + "\r\n");

  const std::vector<const char*> exit3 = {"/c", "exit 3"};
  const os_result<program_output> failed = run_program_on_path("cmd", exit3, "", "");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.value.status, 3);
}
#endif

TEST(Process, AProgramNotOnPathIsNotStarted) {
  const std::vector<const char*> none;
  const os_result<program_output> run =
      run_program_on_path("polderix-no-such-program", none, "", "input");
  EXPECT_FALSE(run);
  EXPECT_EQ(run.error, os_error(2));  // ENOENT, ERROR_FILE_NOT_FOUND
}

}  // namespace
