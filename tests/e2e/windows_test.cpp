// The real executable on Windows: names with drive letters, an input on
// another volume, and the banner on the Windows console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string type_prompt = "Enter post type\nm for mill, l for lathe, w for wire: \n";
const std::string name_prompt = "Enter post text file name: \n";
// An old mill file, and what the conversion makes of it.
const std::string old_text = dos("(cantext)\n614. \"Canned text:\"\n\n683. \"Post processor:\"\n");
const std::string post_text = dos("(cantext)\n584. \"Canned text:\"\n\n683. \"Post processor:\"\n");

TEST(WindowsDialogue, NamesWithDriveLettersAndEitherSeparator) {
  scratch_dir dir;
  const std::string here = dir.path().string();
  ASSERT_GE(here.size(), 3U);
  ASSERT_EQ(here[1], ':');
  const std::string drive = here.substr(0, 2);
  std::string lower = drive;
  lower[0] = static_cast<char>(lower[0] | 0x20);
  std::string forward = here;
  for (char& c : forward)
    if (c == '\\') c = '/';
  fs::create_directory("cam");
  const struct {
    std::string arg;
    const char* file;
    const char* backup;
  } cases[] = {
      {drive + "post", "post.txt", "post.v5"},
      {lower + "post.pst", "post.txt", "post.v5"},
      {lower + "cam\\post", "cam/post.txt", "cam/post.v5"},
      {here + "\\cam\\post", "cam/post.txt", "cam/post.v5"},
      {forward + "/cam/post.txt", "cam/post.txt", "cam/post.v5"},
      {here + "/post", "post.txt", "post.v5"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(c.backup, ec);
    write_file(c.file, old_text);
    const run_result r = run_polderix({"m", c.arg});
    EXPECT_EQ(r.out, banner) << c.arg;
    EXPECT_EQ(r.status, 0) << c.arg;
    EXPECT_EQ(r.err, "") << c.arg;
    EXPECT_EQ(read_file(c.backup), old_text) << c.arg;
    EXPECT_EQ(read_file(c.file), post_text) << c.arg;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << c.arg;
  }
}

TEST(WindowsDialogue, TypedNameWithDriveLetter) {
  scratch_dir dir;
  write_file("post.txt", old_text);
  const std::string drive = dir.path().string().substr(0, 2);
  const run_result r = run_polderix({}, "m\r\n" + drive + "post\r\n");
  EXPECT_EQ(r.out, banner + type_prompt + name_prompt);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("post.v5"), old_text);
}

TEST(WindowsDialogue, NamesOutsideTheAnsiCodePage) {
  // Greek, Japanese and an accented Latin letter, which no ANSI code page
  // holds together: from the command line, typed (in UTF-8 through a pipe)
  // and in a message, where a pipe receives the name in UTF-8.
  scratch_dir dir;
  const std::string name = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE6\x97\xA5 \xC3\xA9";
  const std::wstring wide = L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5 \u00E9";
  const fs::path file(wide + L".txt");
  const fs::path backup(wide + L".v5");

  write_file(file, old_text);
  run_result r = run_polderix({"m", name});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(backup), old_text);
  EXPECT_EQ(read_file(file), post_text);

  fs::remove(backup);
  write_file(file, old_text);
  r = run_polderix({"m"}, name + ".pst\r\n");
  EXPECT_EQ(r.out, banner + name_prompt);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(backup), old_text);

  fs::remove(file);
  fs::create_directory(file);
  r = run_polderix({"m", name});
  EXPECT_EQ(r.out, banner + "Cannot read text file: " + name + ".txt\n");
  EXPECT_EQ(r.status, 1);
}

TEST(WindowsConsole, BannerGoesToTheConsoleInLightRed) {
  // A pseudo console renders what the program does to the console as
  // terminal sequences: console attribute 12 shows as bright red (91).
  scratch_dir dir;
  write_file("post.txt", old_text);
  const run_result r = run_on_terminal({}, "m\npost\n");
  if (r.status == -1 && r.console.empty())
    GTEST_SKIP() << "this system has no pseudo console (Windows 10 1809 or later)";
  EXPECT_EQ(r.out, type_prompt + name_prompt);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("\x1b[91m POLDERIX Utility"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("------------------"), std::string::npos) << r.console;
  EXPECT_EQ(read_file("post.v5"), old_text);
}

}  // namespace
