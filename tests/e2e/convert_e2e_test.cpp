// Whole conversions through the real executable: each fixture directory holds
// an input post.txt and the expected.txt that the run must leave in its place
// (both with LF line ends; on disk they are DOS text).
#include <gtest/gtest.h>

#include <algorithm>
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
      {"mill_old", "m"},        {"mill_old", "w"},  // a wire file gets exactly the mill conversion
      {"wire_new_blocks", "W"}, {"mill_header_moves", "M"}, {"lathe_old", "l"},
      {"lathe_no_blocks", "L"}, {"lathe_10699", "l"},       {"lathe_inside", "l"},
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

// A file the conversion leaves as it was loaded is not replaced: no file is
// written, renamed or removed, and the backup of the first run stays; only
// what a killed run left (a temporary file no run holds) goes.
TEST(ConvertE2e, FileInTheNewNumberingIsLeftAlone) {
  const struct {
    const char* what;
    const char* dir;
    const char* type;
    bool first_run;  // converted once before, or in the new numbering from the start
  } cases[] = {
      {"mill, second run", "mill_old", "m", true},
      {"lathe, second run", "lathe_old", "l", true},
      {"lathe, second run of a file with blocks inserted", "lathe_no_blocks", "L", true},
      {"lathe file written in the new numbering", "lathe_new_numbering", "l", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const std::string input = dos(convert_fixture(c.dir, "post.txt"));
    write_file("post.txt", input);
    if (c.first_run) {
      ASSERT_EQ(run_polderix({c.type, "post"}).status, 0);
    }
    const std::string text = read_file("post.txt");
    const std::string backup = read_file("post.v5");
    const auto written = fs::last_write_time("post.txt");
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    write_file("__temp__.tmp", "a killed run's\n");

    const run_result r = run_polderix({c.type, "post.pst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Already in the new numbering: post.txt\n");
    EXPECT_EQ(read_file("post.txt"), text);
    EXPECT_EQ(fs::last_write_time("post.txt"), written);
    EXPECT_EQ(read_file("post.v5"), backup);
    EXPECT_FALSE(exists_at("__temp__.tmp"));
    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(".")) after.push_back(entry.path());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names);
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

// A converted text of 16,385 bytes, one more than 16 KiB, is written whole
// to its last line feed, in both modes: the fixture with lines the
// conversion leaves as they are added behind it, the last one cut to fit.
TEST(ConvertE2e, AConvertedTextOfOneByteMoreThanSixteenKiBIsWrittenWhole) {
  constexpr std::size_t size = 16385;
  std::string input = dos(convert_fixture("mill_old", "post.txt"));
  std::string expected = dos(convert_fixture("mill_old", "expected.txt"));
  std::string tail;
  for (int n = 705; expected.size() + tail.size() + 64 < size; ++n)
    tail += std::to_string(n) + ". \"" + std::string(50, 'x') + "\"\r\n";
  const std::string last = "999. \"\"\r\n";
  tail +=
      "999. \"" + std::string(size - expected.size() - tail.size() - last.size(), 'y') + "\"\r\n";
  input += tail;
  expected += tail;
  ASSERT_EQ(expected.size(), size);
  for (const bool dialogue : {true, false}) {
    SCOPED_TRACE(dialogue ? "dialogue" : "option mode");
    scratch_dir dir;
    write_file("post.txt", input);
    const run_result r =
        dialogue ? run_polderix({"m", "post"}) : run_polderix({"--type=m", "--quiet", "post"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file("post.txt"), expected);
    EXPECT_EQ(read_file("post.v5"), input);
  }
}

#ifndef _WIN32
TEST(ConvertE2e, ASmallFileConvertsWithinEightMiBOfAddressSpace) {
  if (address_sanitizer) GTEST_SKIP() << "the sanitizer reserves terabytes of shadow memory";
  if (!POLDERIX_STATIC_EXE) {
    GTEST_SKIP() << "a dynamic executable maps shared libraries of the system's size first";
  }
  // The lathe conversion of this file inserts blocks, so the line array grows.
  scratch_dir dir;
  const std::string input = dos(convert_fixture("lathe_old", "post.txt"));
  write_file("post.txt", input);
  const run_result r = run_through_shell("ulimit -v 8192 && exec \"$0\" \"$@\"", {"l", "post"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(read_file("post.txt"), dos(convert_fixture("lathe_old", "expected.txt")));
  EXPECT_EQ(read_file("post.v5"), input);
}
#endif

TEST(ConvertE2e, ALargeFileWithTheBlocksInFrontConverts) {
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
  const run_result r = run_polderix({"l", "post"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner);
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
