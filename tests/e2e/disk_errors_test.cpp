// Real write errors of the system's own layer, which the fault-injecting
// layer of the unit tests sits above: a file-size limit and a full file
// system. The temporary file cannot be written, and the input stays as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "e2e/run_util.h"
#include "platform/files.h"
#include "support/scratch_dir.h"

namespace {

// An old mill file of about 6 KB.
std::string old_mill_text() {
  std::string text = "(general prompts)\n";
  for (int n = 1; n <= 200; ++n) text += std::to_string(n) + ". \"General prompt\"\n";
  text += "\n(cantext)\n";
  for (int n = 614; n <= 624; ++n) text += std::to_string(n) + ". \"Canned\"\n";
  return dos(text);
}

TEST(DiskErrors, FileSizeLimitFailsTheTemporaryFile) {
  // 4 blocks of 512 bytes, with SIGXFSZ ignored so that the write fails
  // rather than the signal ending the run.
  scratch_dir dir;
  const std::string input = old_mill_text();
  ASSERT_GT(input.size(), 4096U);
  write_file("post.txt", input);
  const run_result r =
      run_through_shell("trap '' XFSZ && ulimit -f 4 && exec \"$0\" \"$@\"", {"m", "post"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Cannot write temporary file.\n");
  EXPECT_EQ(read_file("post.txt"), input);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

TEST(DiskErrors, FullFileSystemFailsTheTemporaryFile) {
  // In a mount namespace of its own, a tmpfs of two pages holds the input
  // and nothing more; afterwards the input and the names left there are
  // copied out beside it.
  scratch_dir dir;
  if (run_through_shell("unshare -rm true", {}).status != 0) {
    GTEST_SKIP() << "no mount namespace to mount a small tmpfs in";
  }
  const std::string input = old_mill_text();
  ASSERT_GT(input.size(), 4096U);
  write_file("post.txt", input);
  const run_result r = run_through_shell(
      "mkdir full && exec unshare -rm sh -c '"
      "mount -t tmpfs -o size=8k tmpfs full && cp post.txt full/ && cd full || exit 125; "
      "\"$0\" \"$@\"; status=$?; cp post.txt ../after.txt; ls -A >../left; exit $status"
      "' \"$0\" \"$@\"",
      {"m", "post"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Cannot write temporary file.\n");
  EXPECT_EQ(read_file("after.txt"), input);
  EXPECT_EQ(read_file("left"), "post.txt\n");
}

#ifndef _WIN32
TEST(DiskErrors, ReadThatFailsEndsTheRunAndTouchesNothing) {
  // In a mount namespace of its own, the input's name is bound to a file
  // whose every read fails with EIO (the memory of the process itself at
  // address 0); the run, under a timeout, must end with the read's message.
  scratch_dir dir;
  if (run_through_shell("unshare -m true", {}).status != 0)
    GTEST_SKIP() << "no mount namespace to bind a failing file in";
  const std::string input = old_mill_text();
  write_file("post.txt", input);
  const std::string bound =
      "exec unshare -m sh -c 'mount --bind /proc/$$/mem post.txt || exit 125; "
      "exec timeout 20 \"$0\" \"$@\"' \"$0\" \"$@\"";
  const run_result dialogue = run_through_shell(bound, {"m", "post"});
  EXPECT_EQ(dialogue.status, 1);
  EXPECT_EQ(dialogue.out, banner + "Cannot read text file: post.txt\n");
  const run_result options = run_through_shell(bound, {"--type=m", "post"});
  EXPECT_EQ(options.status, 1);
  EXPECT_EQ(options.err, "polderix: post.txt: cannot read: " + os_error(EIO).message() + "\n");
  EXPECT_EQ(read_file("post.txt"), input);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}
#endif

}  // namespace
