// The platform layer's own pieces: the path split and the DOS text writer.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_text.h"
#include "platform/path_split.h"
#include "support/fault_platform.h"
#include "support/scratch_dir.h"

namespace {

TEST(PathSplit, PartsAndTheirLimits) {
  const std::string dir70(70, 'd');
  const struct {
    std::string path;
    const char* drive;
    std::string dir;
    const char* file;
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
      {" \t millpost12.txt", "", "", "millpost", ".txt"},
      {"post.text", "", "", "post", ".tex"},
      {"a.b.c", "", "", "a.b", ".c"},
      {"1:post", "", "", "1:post", ""},
      {dir70 + "/post", "", std::string(65, 'd'), "post", ""},
      {"cam/", "", "cam/", "", ""},
  };
  for (const auto& c : cases) {
    path_parts parts;
    split_path(c.path.c_str(), &parts);
    EXPECT_STREQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_STREQ(parts.file, c.file) << c.path;
    EXPECT_STREQ(parts.ext, c.ext) << c.path;
  }
}

// Writes `texts` through the DOS text writer into a scratch file.
std::string write_dos(std::initializer_list<const char*> texts) {
  scratch_dir dir;
  os_file* file = native_platform().temp_open("out.tmp");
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
  os_file* file = plat().temp_open("out.tmp");
  ASSERT_NE(file, nullptr);
  dos_text_writer writer(file);
  EXPECT_TRUE(writer.write("1.\n"));  // still buffered
  EXPECT_FALSE(writer.flush());
  EXPECT_FALSE(writer.write("2.\n"));
  EXPECT_FALSE(writer.flush());
  plat().file_close(file);
}

}  // namespace
