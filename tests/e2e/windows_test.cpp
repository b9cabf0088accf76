// The real executable on Windows: names with drive letters and outside the
// ANSI code page, the banner on the Windows console, and the version
// resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "platform/wide_names.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Both prompts are compared as part of the whole standard output, which the run helper reads as
// raw bytes. The blank after each colon and the bare \n therefore count, and a \r\n from the
// program would fail the tests.
const std::string type_prompt = "Enter post type\nm for mill, l for lathe, w for wire: \n";
const std::string name_prompt = "Enter post text file name: \n";
// An old mill file, and what the conversion makes of it.
const std::string old_text = dos("(cantext)\n614. \"Canned text:\"\n\n683. \"Post processor:\"\n");
// Differs from old_text only in the first block's number, 584 for 614. The 683 is the same in
// both, so a conversion that shifted every number would fail.
const std::string post_text = dos("(cantext)\n584. \"Canned text:\"\n\n683. \"Post processor:\"\n");

TEST(WindowsDialogue, NamesWithDriveLettersAndEitherSeparator) {
  // The folder is also the current directory while the test runs, which is what lets the short
  // names below reach its files.
  scratch_dir dir;
  const std::string here = dir.path().string();
  // The cases are built from a drive letter and a colon, so a folder without them, such as a
  // network path, stops the test here.
  ASSERT_GE(here.size(), 3U);
  ASSERT_EQ(here[1], ':');
  const std::string drive = here.substr(0, 2);
  std::string lower = drive;
  // Setting bit 0x20 makes an ASCII capital small: 'C' (0x43) becomes 'c' (0x63), and a small
  // letter stays as it is.
  lower[0] = static_cast<char>(lower[0] | 0x20);
  std::string forward = here;
  for (char& c : forward)
    if (c == '\\') c = '/';
  fs::create_directory("cam");
  // A name such as "C:post" has no separator after the colon, so Windows takes it from the drive's
  // current directory, not from its root. No extension, ".pst" and ".txt" must all lead to the
  // same .txt file.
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
    // The cases share their files. A backup left by an earlier case would hide that this run made
    // none, and the text must be put back because the last run converted it.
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
  // Without arguments both questions are asked, in this order. The answers end in \r\n, and a \r
  // kept on the second would name some other file.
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

  // Without this the check of the second run's backup would pass on the first run's file.
  fs::remove(backup);
  write_file(file, old_text);
  r = run_polderix({"m"}, name + ".pst\r\n");
  EXPECT_EQ(r.out, banner + name_prompt);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(backup), old_text);

  fs::remove(file);
  // A folder under the text file's name makes the open fail while the name exists, so the message
  // has to repeat the name.
  fs::create_directory(file);
  r = run_polderix({"m", name});
  EXPECT_EQ(r.out, banner + "Cannot open text file: " + name + ".txt\n");
  EXPECT_EQ(r.status, 1);
}

TEST(WindowsConsole, BannerGoesToTheConsoleInLightRed) {
  // A pseudo console renders what the program does to the console as
  // terminal sequences: console attribute 12 shows as bright red (91).
  scratch_dir dir;
  write_file("post.txt", old_text);
  const run_result r = run_on_terminal({}, "m\npost\n");
  // A run ended at the time limit also has status -1, but would normally have left text on the
  // console, so only both signs together skip the test.
  if (r.status == -1 && r.console.empty())
    GTEST_SKIP() << "this system has no pseudo console (Windows 10 1809 or later)";
  // The standard streams stay on pipes even with a pseudo console. The prompts arrive here, and
  // the banner must be absent.
  EXPECT_EQ(r.out, type_prompt + name_prompt);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("\x1b[91m POLDERIX Utility"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("------------------"), std::string::npos) << r.console;
  EXPECT_EQ(read_file("post.v5"), old_text);
}

// A string of the executable's version resource (US English, Unicode).
std::string version_string(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT len = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  // The value points into info, so it is copied out as UTF-8. A missing string gives a text that
  // no expected value equals, and the check fails with a readable message.
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &len) || len == 0) return "<missing>";
  return to_utf8(static_cast<const wchar_t*>(value));
}

TEST(WindowsExecutable, VersionResourceNamesVersionDescriptionAndCopyright) {
  const std::wstring exe = to_wide(executable());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0U) << "no version resource in " << executable();
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

  void* fixed_ptr = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed_ptr, &len));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed_ptr);
  // Each 32-bit field packs two 16-bit numbers: 0x00010002 and 0x00030000 give "1.2.3". The fourth
  // number has no place in the text and must be 0.
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, POLDERIX_VERSION);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The strings are stored apart from the binary numbers above and could drift from them, so both
  // are held to the same build value.
  EXPECT_EQ(version_string(info, L"FileVersion"), POLDERIX_VERSION);
  EXPECT_EQ(version_string(info, L"ProductVersion"), POLDERIX_VERSION);
  EXPECT_EQ(version_string(info, L"ProductName"), "POLDERIX");
  EXPECT_EQ(version_string(info, L"OriginalFilename"), "polderix.exe");
  EXPECT_EQ(version_string(info, L"LegalCopyright"), POLDERIX_COPYRIGHT);
  EXPECT_NE(version_string(info, L"FileDescription").find("post text files"), std::string::npos)
      << version_string(info, L"FileDescription");
}

}  // namespace
