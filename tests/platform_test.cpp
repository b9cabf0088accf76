// The platform layer's own pieces: the path split and the DOS text reader and writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_text.h"
#include "platform/path_split.h"
#include "platform/print.h"
#include "support/fault_platform.h"
#include "support/scratch_dir.h"

namespace {

TEST(PathSplit, PartsAreNeverCut) {
  const std::string dir70(70, 'd');
  const struct {
    std::string path;
    const char* drive;
    std::string dir;
    std::string file;
    const char* ext;
  } cases[] = {
      {"post", "", "", "post", ""},
      {"post.pst", "", "", "post", ".pst"},
      {"post.", "", "", "post", "."},
      {"c:\\cam\\post.txt", "c:", "\\cam\\", "post", ".txt"},
      {"c:post", "c:", "", "post", ""},
      {"..\\post", "", "..\\", "post", ""},
      {"../cam/post.txt", "", "../cam/", "post", ".txt"},
      {"a.b/post", "", "a.b/", "post", ""},
      {"mixed\\dir/post", "", "mixed\\dir/", "post", ""},
      {" \t millpost12.txt", "", "", "millpost12", ".txt"},
      {"mill_haas_vf2", "", "", "mill_haas_vf2", ""},
      {"post.text", "", "", "post", ".text"},
      {"a.b.c", "", "", "a.b", ".c"},
      {"1:post", "", "", "1:post", ""},
      // The ends of the drive-letter range, and the characters beside them.
      {"A:post", "A:", "", "post", ""},
      {"Z:post", "Z:", "", "post", ""},
      {"a:post", "a:", "", "post", ""},
      {"z:post", "z:", "", "post", ""},
      {"@:post", "", "", "@:post", ""},
      {"[:post", "", "", "[:post", ""},
      {"`:post", "", "", "`:post", ""},
      {"{:post", "", "", "{:post", ""},
      {dir70 + "/post", "", dir70 + "/", "post", ""},
      {"c:" + std::string(250, 'n') + ".pst", "c:", "", std::string(250, 'n'), ".pst"},
      {"cam/", "", "cam/", "", ""},
  };
  for (const auto& c : cases) {
    path_parts parts;
    split_path(c.path.c_str(), &parts);
    EXPECT_STREQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.file, c.file) << c.path;
    EXPECT_STREQ(parts.ext, c.ext) << c.path;
  }
}

// Writes `texts` through the DOS text writer into a scratch file.
std::string write_dos(std::initializer_list<const char*> texts) {
  scratch_dir dir;
  bool created = false;
  os_file* file = native_platform().temp_open("out.tmp", &created);
  EXPECT_NE(file, nullptr);
  {
    scoped_platform native(&native_platform());
    dos_text_writer writer(file);
    for (const char* t : texts) EXPECT_TRUE(writer.write(t));
    EXPECT_TRUE(writer.flush());
  }
  native_platform().file_close(file);
  return read_file("out.tmp");
}

TEST(DosTextWriter, LineFeedsBecomeCrLfAndNothingElseChanges) {
  EXPECT_EQ(write_dos({"1. \"100%\"\n", "\n", "%s %d\\n\n", "last"}),
            "1. \"100%\"\r\n\r\n%s %d\\n\r\nlast");
  // More than one buffer's worth keeps every byte in order.
  std::string big;
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    big += std::to_string(i) + ". \"x\"\n";
    want += std::to_string(i) + ". \"x\"\r\n";
  }
  EXPECT_EQ(write_dos({big.c_str()}), want);
}

TEST(DosTextWriter, FailedWriteIsReportedAtTheFlush) {
  scratch_dir dir;
  fault_platform faults(native_platform());
  faults.fail_nth_of(op_kind::write, 1);
  scoped_platform in_force(&faults);
  bool created = false;
  os_file* file = plat().temp_open("out.tmp", &created);
  ASSERT_NE(file, nullptr);
  dos_text_writer writer(file);
  EXPECT_TRUE(writer.write("1.\n"));  // still buffered
  EXPECT_FALSE(writer.flush());
  EXPECT_FALSE(writer.write("2.\n"));
  EXPECT_FALSE(writer.flush());
  plat().file_close(file);
}

TEST(InputFile, IsHeldLockedUntilClosedAndCanBeRenamedMeanwhile) {
  scratch_dir dir;
  write_file("post.txt", "1. \"a\"\r\n");
  platform& p = native_platform();
  os_file* held = p.file_open_read("post.txt");
  ASSERT_NE(held, nullptr);
  os_file* second = p.file_open_read("post.txt");
  EXPECT_EQ(second, nullptr) << "another open of a held input must fail";
  if (second != nullptr) p.file_close(second);
  // The replacement gives the held input its backup name.
  EXPECT_TRUE(p.file_rename("post.txt", "post.v5"));
  second = p.file_open_read("post.v5");
  EXPECT_EQ(second, nullptr) << "the lock goes with the file";
  if (second != nullptr) p.file_close(second);
  EXPECT_TRUE(p.file_close(held));
  os_file* again = p.file_open_read("post.v5");
  ASSERT_NE(again, nullptr) << "closing releases the lock";
  EXPECT_TRUE(p.file_close(again));
}

// What the DOS text reader yields for `bytes`: the lines, each with its
// line feed, and the status that ended the reading.
struct read_result {
  std::vector<std::string> lines;
  dos_text_reader::line_status last;
  int number;
};

read_result read_dos(const std::string& bytes) {
  scratch_dir dir;
  write_file("in.txt", bytes);
  os_file* file = native_platform().file_open_read("in.txt");
  EXPECT_NE(file, nullptr);
  scoped_platform native(&native_platform());
  dos_text_reader reader(file);
  read_result r{{}, dos_text_reader::line_status::end, 0};
  char buf[81];
  while ((r.last = reader.read_line(buf, sizeof buf, &r.number)) ==
         dos_text_reader::line_status::line) {
    r.lines.emplace_back(buf);
  }
  native_platform().file_close(file);
  return r;
}

// The lines of DOS text by its rules alone: every carriage return dropped,
// the text ended by the first Ctrl-Z, a last line without a line feed given one.
std::vector<std::string> dos_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : bytes) {
    if (c == 26) break;
    if (c == '\r') continue;
    line += c;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line + "\n");
  return lines;
}

TEST(DosTextReader, LinesAcrossChunkBoundariesFollowTheRules) {
  // Lines of every length up to the longest, carriage returns anywhere (at
  // the ends of chunks too) and tabs, over several chunks of the reader.
  std::string bytes;
  std::uint32_t seed = 12345;
  int length = 0;
  while (bytes.size() < 70000) {
    seed = seed * 1103515245U + 12345U;
    const std::uint32_t pick = seed >> 16;
    if (pick % 13 == 0 || length == 79) {
      bytes += pick % 2 == 0 ? "\r\n" : "\n";
      length = 0;
    } else if (pick % 7 == 0) {
      bytes += '\r';
    } else {
      bytes += pick % 11 == 0 ? '\t' : static_cast<char>('a' + pick % 26);
      ++length;
    }
  }
  const read_result r = read_dos(bytes + "tail without a line feed");
  EXPECT_EQ(r.last, dos_text_reader::line_status::end);
  EXPECT_EQ(r.lines, dos_lines(bytes + "tail without a line feed"));

  const std::string ended = bytes.substr(0, 40000) + "\x1a" + bytes.substr(40000);
  EXPECT_EQ(read_dos(ended).lines, dos_lines(ended));
}

TEST(DosTextReader, LineStraddlingAChunkIsMeasuredAndCheckedWhole) {
  // Line 278 starts 20 or 60 bytes before the end of the first chunk of
  // 16384: the shorter or the longer part of it before the boundary.
  for (const std::size_t before : {std::size_t{20}, std::size_t{60}}) {
    SCOPED_TRACE(before);
    std::string head;
    for (int i = 0; i < 276; ++i) head += std::string(57, 'x') + "\r\n";
    head += std::string(16384 - before - head.size() - 2, 'y') + "\r\n";
    ASSERT_EQ(head.size(), 16384U - before);

    const std::string longest(79, 'z');
    const read_result fits = read_dos(head + longest + "\r\nnext\r\n");
    EXPECT_EQ(fits.last, dos_text_reader::line_status::end);
    ASSERT_EQ(fits.lines.size(), 279U);
    EXPECT_EQ(fits.lines[277], longest + "\n");
    EXPECT_EQ(fits.lines[278], "next\n");

    const read_result too_long = read_dos(head + longest + "z\r\nnext\r\n");
    EXPECT_EQ(too_long.last, dos_text_reader::line_status::too_long);
    EXPECT_EQ(too_long.number, 278);

    const read_result nul = read_dos(head + std::string(before + 10, 'z') + '\0' + "z\r\n");
    EXPECT_EQ(nul.last, dos_text_reader::line_status::nul);
    EXPECT_EQ(nul.number, 278);

    // Carriage returns do not count toward the length, wherever they stand:
    // also the one of a line end whose line feed begins the next chunk.
    const std::string crs_line =
        std::string(before - 1, 'z') + "\r\r\r" + std::string(80 - before, 'z') + "\n";
    const read_result crs = read_dos(head + crs_line);
    EXPECT_EQ(crs.last, dos_text_reader::line_status::end);
    ASSERT_EQ(crs.lines.size(), 278U);
    EXPECT_EQ(crs.lines[277], longest + "\n");

    const read_result split_end =
        read_dos(head + std::string(before - 1, 'z').append("\r\n").append(longest).append("\r\n"));
    ASSERT_EQ(split_end.lines.size(), 279U);
    EXPECT_EQ(split_end.lines[277], std::string(before - 1, 'z') + "\n");
    EXPECT_EQ(split_end.lines[278], longest + "\n");
  }
}

}  // namespace

namespace {

TEST(Print, MessagesOfAnyLengthArePrintedWhole) {
  // Around the size of the formatting buffer on the stack, and far past it.
  for (const std::size_t length : {255, 256, 257, 1000}) {
    fault_platform faults(native_platform());
    scoped_platform in_force(&faults);
    const std::string name(length - 10, 'n');
    print_format("File %s: %d\n", name.c_str(), 42);
    EXPECT_EQ(faults.output(), "File " + name + ": 42\n") << length;
    EXPECT_EQ(faults.output().size(), length);
  }
}

TEST(Memory, BlocksAreZeroFilledAndKeepEveryByteAsTheyGrow) {
  platform& os = native_platform();
  constexpr std::size_t row = 81;
  std::size_t bytes = 302 * row;
  auto* block = static_cast<unsigned char*>(os.mem_alloc_zeroed(bytes));
  ASSERT_NE(block, nullptr);
  for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << i;
  const auto pattern = [](std::size_t i) { return static_cast<unsigned char>(i * 7 % 251); };
  for (std::size_t i = 0; i < bytes; ++i) block[i] = pattern(i);
  // Growth by 20 rows at a time, each within the room behind the block or
  // past it, up to the largest file; then far past any room.
  int moves = 0;
  while (bytes < 400000 * row) {
    const std::size_t next = bytes < 32800 * row ? bytes + 20 * row : 400000 * row;
    auto* grown = static_cast<unsigned char*>(os.mem_resize(block, next));
    ASSERT_NE(grown, nullptr);
    if (grown != block) {
      ++moves;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < bytes; ++i) kept += grown[i] == pattern(i);
      ASSERT_EQ(kept, bytes) << "growth to " << next;
    }
    block = grown;
    for (std::size_t i = bytes; i < next; ++i) block[i] = pattern(i);  // all of it can be written
    bytes = next;
  }
  EXPECT_GE(moves, 1);
  os.mem_release(block);
  os.mem_release(nullptr);
}

}  // namespace
