// The Windows file layer: devices and directories are no input, a file held
// by another program or run is busy, read-only files are replaced and
// removed, the attributes of the input are kept, and names outside the ANSI
// code page and wildcards work.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scratch_dir.h"
#include "support/windows_files.h"

namespace {

// A name that looks like an input is not enough. The directory post.txt is refused with the
// layer's own err_not_plain, both for reading and for removal as a stale file.
TEST(WindowsFiles, DevicesAndDirectoriesAreNoInput) {
  scratch_dir dir;
  std::filesystem::create_directory("post.txt");
  files& os = native_files();
  EXPECT_EQ(os.open_read("post.txt").error, err_not_plain);
  EXPECT_EQ(os.remove_stale("post.txt"), err_not_plain);
  // Windows reserves these names in every directory, and the extension in "nul.txt" does not turn
  // it into an ordinary file. Just the failure is checked, not its code. Should an open succeed,
  // the handle is closed so that it does not leak into later tests.
  for (const char* name : {"nul.txt", "NUL", "con.txt", "aux.txt", "com1.txt"}) {
    const os_result<os_file*> file = os.open_read(name);
    EXPECT_FALSE(file) << name;
    if (file) os.close(file.value);
  }
  // A plain system failure comes through as the Windows error code itself, not as one of the err_
  // values.
  EXPECT_EQ(os.open_read("missing.txt").error, ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFiles, FileHeldByAnotherProgramOrRunIsBusy) {
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "1. \"a\"\r\n");
  {
    const win_exclusive_hold other("post.txt");
    ASSERT_TRUE(other.held());
    EXPECT_EQ(os.open_read("post.txt").error, err_busy);
  }
  // The new file stays open up to the close below, so this same process plays the other run: until
  // then the file can be neither read nor removed as stale.
  const os_result<os_file*> made = os.create_new("post.tmp");
  ASSERT_TRUE(made) << error_text(made.error);
  EXPECT_EQ(os.open_read("post.tmp").error, err_busy);
  EXPECT_EQ(os.remove_stale("post.tmp"), err_busy);
  EXPECT_TRUE(exists_at("post.tmp"));
  EXPECT_EQ(os.close(made.value), 0);
  // With the handle closed, the file is stale and may go. Removal takes away one name; the file
  // lives on under post.lnk, empty because nothing was written to it.
  ASSERT_EQ(os.link("post.tmp", "post.lnk"), 0);
  EXPECT_EQ(os.remove_stale("post.tmp"), 0);
  EXPECT_FALSE(exists_at("post.tmp"));
  EXPECT_EQ(read_file("post.lnk"), "");
}

TEST(WindowsFiles, HeldInputIsLinkedAndReplaced) {
  // Windows gives no open file's name to another: the held input is
  // released for the replacement, and reads no more.
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "old\r\n");
  write_file("post.tmp", "new\r\n");
  // The input is opened before the link and the replacement, so both have to work while it is
  // held.
  const os_result<os_file*> held = os.open_read("post.txt");
  ASSERT_TRUE(held) << error_text(held.error);
  ASSERT_EQ(os.link("post.txt", "post.v5"), 0);
  EXPECT_EQ(os.replace("post.tmp", "post.txt"), 0);
  char buf[8];
  EXPECT_FALSE(os.read(held.value, buf, sizeof buf));
  // A released input still has to be closed by its owner, and that close reports success.
  EXPECT_EQ(os.close(held.value), 0);
  EXPECT_EQ(read_file("post.txt"), "new\r\n");
  // The link made post.v5 a second name of the old file. The replacement moves the name post.txt
  // to the new file and leaves the old contents alone.
  EXPECT_EQ(read_file("post.v5"), "old\r\n");
}

TEST(WindowsFiles, ReplaceReleasesOnlyTheHeldInputOfThatName) {
  // Several inputs are held at once; the one whose name is replaced, however
  // the name is spelt, is released, and the others stay held.
  scratch_dir dir;
  files& os = native_files();
  write_file("a.txt", "a\r\n");
  write_file("b.txt", "b\r\n");
  write_file("a.tmp", "new a\r\n");
  const os_result<os_file*> a = os.open_read("a.txt");
  const os_result<os_file*> b = os.open_read("b.txt");
  ASSERT_TRUE(a) << error_text(a.error);
  ASSERT_TRUE(b) << error_text(b.error);
  // This differs from "a.txt" in case and in the leading ".\", so comparing the two strings would
  // not find the held input.
  EXPECT_EQ(os.replace("a.tmp", ".\\A.TXT"), 0);
  char buf[8];
  EXPECT_FALSE(os.read(a.value, buf, sizeof buf)) << "the replaced input is released";
  const os_result<std::size_t> got = os.read(b.value, buf, sizeof buf);
  ASSERT_TRUE(got) << error_text(got.error);
  EXPECT_EQ(std::string(buf, got.value), "b\r\n");
  // A second open of an input already held is refused, which shows that b's hold outlived the
  // replacement of a.
  EXPECT_EQ(os.open_read("b.txt").error, err_busy) << "the other input is still held";
  EXPECT_EQ(os.close(a.value), 0);
  EXPECT_EQ(os.close(b.value), 0);
  EXPECT_EQ(read_file("a.txt"), "new a\r\n");
}

TEST(WindowsFiles, ReadOnlyFilesAreReplacedAndRemovedAndTheAttributesKept) {
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "old\r\n");
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly | win_hidden));
  const os_result<os_file*> made = os.create_new("post.tmp");
  ASSERT_TRUE(made) << error_text(made.error);
  ASSERT_EQ(os.write(made.value, "new\r\n", 5), 0);
  EXPECT_EQ(os.copy_metadata(made.value, "post.txt"), 0);
  EXPECT_EQ(os.close(made.value), 0);
  // Read-only and hidden come from post.txt. The archive bit was not set there; it is added
  // because the contents are new.
  EXPECT_EQ(win_attributes("post.tmp"), win_readonly | win_hidden | win_archive);

  ASSERT_EQ(os.link("post.txt", "post.v5"), 0);
  // Source and target are both read-only here, and neither may stop the replacement.
  EXPECT_EQ(os.replace("post.tmp", "post.txt"), 0);
  EXPECT_EQ(read_file("post.txt"), "new\r\n");
  // Names linked to one file share its attributes, so a read-only bit cleared for the replacement
  // and not put back would show here.
  EXPECT_EQ(win_attributes("post.v5") & win_readonly, win_readonly) << "the backup keeps it";
  EXPECT_EQ(os.remove("post.v5"), 0);
  EXPECT_EQ(win_attributes("post.v5"), win_missing);
  EXPECT_EQ(os.remove("post.v5"), ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFiles, NoExchangeAndTheLinkCodesOfFileSystemsWithoutLinks) {
  files& os = native_files();
  // Neither name needs to exist: the code returned has to mean "not supported", not "file not
  // found".
  EXPECT_TRUE(os.exchange_unsupported(os.exchange("a", "b")));
  for (const int code :
       {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_NOT_SAME_DEVICE, ERROR_TOO_MANY_LINKS})
    EXPECT_TRUE(os.link_unsupported(code)) << code;
  // These are ordinary failures of a link, which must not be mistaken for a file system without
  // links.
  for (const int code : {ERROR_ALREADY_EXISTS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED})
    EXPECT_FALSE(os.link_unsupported(code)) << code;
  EXPECT_EQ(os.dir_sync(""), 0);
}

TEST(WindowsFiles, SystemErrorTextHasNoLineEnd) {
  // Windows ends its own message texts with a full stop and a line end, which would break up a
  // message that has this text inside it.
  const std::string text = error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
}

TEST(WindowsFiles, NamesOutsideTheAnsiCodePageAreListedAndOpened) {
  // Greek, Japanese and an accented Latin letter: no ANSI code page holds
  // them all.
  const std::string name = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE6\x97\xA5 \xC3\xA9";
  // The same name in UTF-16, so that the file is looked up below without the layer's own
  // conversion from UTF-8. An error made alike in creating and opening would otherwise go unseen.
  const std::wstring wide = L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5 \u00E9";
  scratch_dir dir;
  files& os = native_files();
  const os_result<os_file*> made = os.create_new(name + ".txt");
  ASSERT_TRUE(made) << error_text(made.error);
  ASSERT_EQ(os.write(made.value, "text\r\n", 6), 0);
  EXPECT_EQ(os.close(made.value), 0);
  EXPECT_EQ(read_file(std::filesystem::path(wide + L".txt")), "text\r\n");
  const os_result<std::vector<dir_entry>> listed = os.dir_list(".");
  ASSERT_TRUE(listed);
  // The count of one also shows that "." and ".." are not listed.
  ASSERT_EQ(listed.value.size(), 1U);
  EXPECT_EQ(listed.value[0].name, name + ".txt");
  EXPECT_EQ(listed.value[0].kind, dir_entry::type::file);
  const os_result<os_file*> in = os.open_read(name + ".txt");
  ASSERT_TRUE(in) << error_text(in.error);
  EXPECT_EQ(os.close(in.value), 0);
}

// Windows' own search also compares a pattern with a file's short 8.3 name, where a.txta can have
// the extension TXT and so match "*.txt".
TEST(WindowsFiles, WildcardsMatchTheLongNamesOnly) {
  scratch_dir dir;
  for (const char* name : {"post1.txt", "post2.txt", "post10.txt", "a.txta", "other.pst"})
    write_file(name, "");
  std::filesystem::create_directory("post3.txt");
  files& os = native_files();
  // "post?.txt" leaves out post10.txt, since "?" stands for one character, and post3.txt, a
  // directory. Case is ignored but the file's own spelling is returned, and a directory in the
  // pattern stays in front of each result. A name without wildcards gives an empty list, just like
  // a pattern with no match.
  const struct {
    const char* pattern;
    std::vector<std::string> want;
  } cases[] = {{"post?.txt", {"post1.txt", "post2.txt"}},
               {"*.txt", {"post1.txt", "post10.txt", "post2.txt"}},
               {"POST1.*", {"post1.txt"}},
               {".\\*.pst", {".\\other.pst"}},
               {"none*", {}},
               {"post1.txt", {}}};
  for (const auto& c : cases) {
    std::vector<std::string> got = os.expand_wildcards(c.pattern);
    // The order of the matches is left open, so they are sorted by bytes as the expected lists
    // are: post1.txt, post10.txt, post2.txt, because "." sorts before "0".
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.pattern;
  }
}

}  // namespace
