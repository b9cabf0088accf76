// Whole conversions through the real executable: each fixture directory holds
// an input post.txt and the expected.txt that the run must leave in its place
// (both with LF line ends; on disk they are DOS text).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/sanitizer.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ConvertE2e, ConvertsEachFixtureByteForByte) {
  const struct {
    const char* dir;
    const char* type;
  } cases[] = {
      {"mill_old", "m"},
      {"mill_old", "w"},  // a wire file gets exactly the mill conversion
      {"wire_new_blocks", "W"},
      {"mill_header_moves", "M"},
      {"lathe_old", "l"},
      {"lathe_no_blocks", "L"},
      {"lathe_new_numbering", "l"},
      {"lathe_10699", "l"},
      {"lathe_inside", "l"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " as " + c.type);
    scratch_dir dir;
    const std::string input = dos(convert_fixture(c.dir, "post.txt"));
    write_file("post.txt", input);
    const run_result r = run_polderix({c.type, "post"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(read_file("post.txt"), dos(convert_fixture(c.dir, "expected.txt")));
    EXPECT_EQ(read_file("post.v5"), input);
    EXPECT_FALSE(exists_at("__temp__.tmp"));
  }
}

TEST(ConvertE2e, LineTooLongAfterRenumberingLeavesTheFileAlone) {
  scratch_dir dir;
  const std::string input = dos(convert_fixture("lathe_overflow", "post.txt"));
  write_file("post.txt", input);
  const run_result r = run_polderix({"l", "post"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Renumbered line too long: 11089\n");
  EXPECT_EQ(read_file("post.txt"), input);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

TEST(ConvertE2e, ALargeFileConvertsWellUnderASecond) {
  if (address_sanitizer) GTEST_SKIP() << "speed is a property of the uninstrumented build";
  // 32,000 lines with every old lathe block at the start: every block moves
  // past all the free text to the end.
  std::string text = "683. \"p\"\n\n";
  for (int k = 0; k < 11; ++k) text += std::to_string(699 + k) + ". \"c\"\n";
  text += "\n";
  for (int k = 0; k < 20; ++k) text += std::to_string(2056 + k) + ". \"m\"\n";
  text += "\n(drill prompts)\n";
  for (int k = 0; k < 80; ++k)
    text += std::to_string(2320 + k) + ". \"d" + std::to_string(k) + "\"\n";
  text += "\n";
  int lines = 117;
  for (; lines < 32000; ++lines) text += "free text " + std::to_string(lines) + "\n";
  scratch_dir dir;
  write_file("post.txt", dos(text));
  const auto start = std::chrono::steady_clock::now();
  const run_result r = run_polderix({"l", "post"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
  const std::string out = read_file("post.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 32000);
  // The blocks follow the free text in table order, the drill header with
  // its block; the blank lines behind the blocks stay at the front.
  const std::string tail = dos("free text 31999\n11089. \"c\"\n");
  EXPECT_NE(out.find(tail), std::string::npos);
  EXPECT_NE(out.find(dos("12075. \"m\"\n(drill prompts)\n12320. \"d0\"\n")), std::string::npos);
  const std::string last = dos("12399. \"d79\"\n");
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
