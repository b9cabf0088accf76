// The Windows file layer: devices and directories are no input, a file held
// by another run is busy, another program's hold is waited out, read-only
// files are replaced and removed, the attributes of the input are kept, and names outside the ANSI
// code page and wildcards work.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/wide_names.h"
#include "platform/windows/file_holders.h"
#include "platform/windows/windows_files.h"
#include "support/fake_wait_clock.h"
#include "support/scratch_dir.h"
#include "support/windows_files.h"

namespace {

TEST(WindowsFiles, DevicesAndDirectoriesAreNoInput) {
  scratch_dir dir;
  std::filesystem::create_directory("post.txt");
  files& os = native_files();
  EXPECT_EQ(os.open_read("post.txt").error, own_error::not_plain);
  EXPECT_EQ(os.remove_stale("post.txt"), own_error::not_plain);
  for (const char* name : {"nul.txt", "NUL", "con.txt", "aux.txt", "com1.txt"}) {
    const os_result<os_file*> file = os.open_read(name);
    EXPECT_FALSE(file) << name;
    if (file) os.close(file.value);
  }
  EXPECT_EQ(os.open_read("missing.txt").error, os_error(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsFiles, FileHeldByAnotherRunIsBusyAtOnce) {
  // A run holds its inputs locked and its own files without sharing
  // reading: another run finds them busy without waiting.
  scratch_dir dir;
  fake_wait_clock clock;
  const std::unique_ptr<files> layer = make_windows_files(clock);
  files& os = *layer;
  write_file("post.txt", "1. \"a\"\r\n");
  const os_result<os_file*> input = native_files().open_read("post.txt");
  ASSERT_TRUE(input) << input.error.message();
  EXPECT_EQ(os.open_read("post.txt").error, own_error::busy);
  EXPECT_EQ(native_files().close(input.value), std::error_code());
  const os_result<os_file*> made = native_files().create_new("post.tmp");
  ASSERT_TRUE(made) << made.error.message();
  EXPECT_EQ(os.open_read("post.tmp").error, own_error::busy);
  EXPECT_EQ(os.remove_stale("post.tmp"), own_error::busy);
  EXPECT_TRUE(exists_at("post.tmp"));
  EXPECT_TRUE(clock.pauses().empty()) << clock.pauses().size() << " pauses";
  EXPECT_EQ(native_files().close(made.value), std::error_code());
  ASSERT_EQ(os.link("post.tmp", "post.lnk"), std::error_code());
  EXPECT_EQ(os.remove_stale("post.tmp"), std::error_code());
  EXPECT_FALSE(exists_at("post.tmp"));
  EXPECT_EQ(read_file("post.lnk"), "");
}

TEST(WindowsFiles, InputHeldByAnotherProgramIsWaitedFor) {
  // A program that shares no reading holds it: the open waits, and the
  // input is busy when the hold outlasts the wait.
  for (const bool brief : {true, false}) {
    SCOPED_TRACE(brief ? "a brief hold" : "a hold for good");
    scratch_dir dir;
    fake_wait_clock clock;
    const std::unique_ptr<files> os = make_windows_files(clock);
    write_file("post.txt", "1. \"a\"\r\n");
    win_file_hold other("post.txt", win_hold_kind::exclusive);
    ASSERT_TRUE(other.held());
    if (brief)
      clock.on_pause([&](std::size_t pauses) {
        if (pauses == 3) other.release();
      });
    const os_result<os_file*> opened = os->open_read("post.txt");
    if (brief) {
      ASSERT_TRUE(opened) << opened.error.message();
      EXPECT_EQ(os->close(opened.value), std::error_code());
      EXPECT_EQ(clock.pauses().size(), 3U);
    } else {
      EXPECT_EQ(opened.error, own_error::busy);
      EXPECT_EQ(clock.paused(), hold_wait_limit);
    }
  }
}

// The steps of a replacement on a file that another program holds as a
// virus scanner does (reading and writing shared, not deletion), each
// with what it leaves when it succeeds and when it fails.
struct held_step {
  const char* name;
  const char* held;  // the file held
  std::function<std::error_code(files&)> step;
  std::function<void()> done;     // checks what success leaves
  std::function<void()> refused;  // checks what failure leaves
};

std::vector<held_step> held_steps() {
  return {
      {"the converted text replaces the held input", "post.txt",
       [](files& os) { return os.replace("post.tmp", "post.txt"); },
       [] { EXPECT_EQ(read_file("post.txt"), "new\r\n"); },
       [] {
         EXPECT_EQ(read_file("post.txt"), "old\r\n");
         EXPECT_EQ(read_file("post.tmp"), "new\r\n");
       }},
      {"the held old text replaces an earlier backup", "post.txt",
       [](files& os) { return os.replace("post.txt", "post.v5"); },
       [] {
         EXPECT_EQ(read_file("post.v5"), "old\r\n");
         EXPECT_FALSE(exists_at("post.txt"));
       },
       [] { EXPECT_EQ(read_file("post.v5"), "older\r\n"); }},
      {"the old text replaces a held earlier backup", "post.v5",
       [](files& os) { return os.replace("post.txt", "post.v5"); },
       [] { EXPECT_EQ(read_file("post.v5"), "old\r\n"); },
       [] {
         EXPECT_EQ(read_file("post.v5"), "older\r\n");
         EXPECT_EQ(read_file("post.txt"), "old\r\n");
       }},
      {"a held file is renamed to a free name", "post.tmp",
       [](files& os) { return os.rename_new("post.tmp", "post.new"); },
       [] {
         EXPECT_EQ(read_file("post.new"), "new\r\n");
         EXPECT_FALSE(exists_at("post.tmp"));
       },
       [] {
         EXPECT_EQ(read_file("post.tmp"), "new\r\n");
         EXPECT_FALSE(exists_at("post.new"));
       }},
      {"a held file is removed", "post.tmp", [](files& os) { return os.remove("post.tmp"); },
       [] { EXPECT_FALSE(exists_at("post.tmp")); },
       [] { EXPECT_EQ(read_file("post.tmp"), "new\r\n"); }},
      // No pending backup is made while the file could not lose it again.
      {"a held input gets a pending backup", "post.txt",
       [](files& os) { return os.link("post.txt", "post.lnk"); },
       [] { EXPECT_EQ(read_file("post.lnk"), "old\r\n"); },
       [] { EXPECT_FALSE(exists_at("post.lnk")); }},
  };
}

TEST(WindowsFiles, BriefHoldIsWaitedOut) {
  for (const held_step& c : held_steps()) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    write_file("post.txt", "old\r\n");
    write_file("post.tmp", "new\r\n");
    write_file("post.v5", "older\r\n");
    fake_wait_clock clock;
    const std::unique_ptr<files> os = make_windows_files(clock);
    win_file_hold other(c.held, win_hold_kind::no_delete);
    ASSERT_TRUE(other.held());
    clock.on_pause([&](std::size_t pauses) {
      if (pauses == 4) other.release();
    });
    EXPECT_EQ(c.step(*os), std::error_code());
    EXPECT_EQ(clock.pauses().size(), 4U);
    c.done();
  }
}

TEST(WindowsFiles, HoldForGoodFailsAfterTheWaitAndChangesNothing) {
  for (const held_step& c : held_steps()) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    write_file("post.txt", "old\r\n");
    write_file("post.tmp", "new\r\n");
    write_file("post.v5", "older\r\n");
    fake_wait_clock clock;
    const std::unique_ptr<files> os = make_windows_files(clock);
    const win_file_hold other(c.held, win_hold_kind::no_delete);
    ASSERT_TRUE(other.held());
    const std::error_code code = c.step(*os);
    EXPECT_TRUE(code == os_error(ERROR_SHARING_VIOLATION) || code == os_error(ERROR_ACCESS_DENIED))
        << code << ": " << code.message();
    EXPECT_EQ(clock.paused(), hold_wait_limit);
    c.refused();
  }
}

TEST(WindowsFiles, StaleFileAnotherProgramHoldsIsLeftAtOnce) {
  // A later run's recovery takes it; this one does not wait for it.
  scratch_dir dir;
  write_file("post.tmp", "new\r\n");
  fake_wait_clock clock;
  const std::unique_ptr<files> os = make_windows_files(clock);
  const win_file_hold other("post.tmp", win_hold_kind::no_delete);
  ASSERT_TRUE(other.held());
  EXPECT_EQ(os->remove_stale("post.tmp"), own_error::busy);
  EXPECT_TRUE(clock.pauses().empty()) << clock.pauses().size() << " pauses";
  EXPECT_EQ(read_file("post.tmp"), "new\r\n");
}

TEST(WindowsFiles, WhatNoWaitMendsFailsAtOnce) {
  // A folder can be neither replaced nor removed as a file: the user may
  // not, however long the wait.
  scratch_dir dir;
  write_file("post.tmp", "new\r\n");
  std::filesystem::create_directory("post.v5");
  fake_wait_clock clock;
  const std::unique_ptr<files> os = make_windows_files(clock);
  EXPECT_NE(os->replace("post.tmp", "post.v5"), std::error_code());
  EXPECT_NE(os->remove("post.v5"), std::error_code());
  EXPECT_EQ(os->remove("missing.tmp"), os_error(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(clock.pauses().empty()) << clock.pauses().size() << " pauses";
  EXPECT_EQ(read_file("post.tmp"), "new\r\n");
}

TEST(WindowsFiles, HeldInputIsLinkedAndReplaced) {
  // Windows gives no open file's name to another: the held input is
  // released for the replacement, and reads no more.
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "old\r\n");
  write_file("post.tmp", "new\r\n");
  const os_result<os_file*> held = os.open_read("post.txt");
  ASSERT_TRUE(held) << held.error.message();
  ASSERT_EQ(os.link("post.txt", "post.v5"), std::error_code());
  EXPECT_EQ(os.replace("post.tmp", "post.txt"), std::error_code());
  char buf[8];
  EXPECT_FALSE(os.read(held.value, buf, sizeof buf));
  EXPECT_EQ(os.close(held.value), std::error_code());
  EXPECT_EQ(read_file("post.txt"), "new\r\n");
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
  ASSERT_TRUE(a) << a.error.message();
  ASSERT_TRUE(b) << b.error.message();
  EXPECT_EQ(os.replace("a.tmp", ".\\A.TXT"), std::error_code());
  char buf[8];
  EXPECT_FALSE(os.read(a.value, buf, sizeof buf)) << "the replaced input is released";
  const os_result<std::size_t> got = os.read(b.value, buf, sizeof buf);
  ASSERT_TRUE(got) << got.error.message();
  EXPECT_EQ(std::string(buf, got.value), "b\r\n");
  EXPECT_EQ(os.open_read("b.txt").error, own_error::busy) << "the other input is still held";
  EXPECT_EQ(os.close(a.value), std::error_code());
  EXPECT_EQ(os.close(b.value), std::error_code());
  EXPECT_EQ(read_file("a.txt"), "new a\r\n");
}

TEST(WindowsFiles, ReadOnlyFilesAreReplacedAndRemovedAndTheAttributesKept) {
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "old\r\n");
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly | win_hidden));
  const os_result<os_file*> made = os.create_new("post.tmp");
  ASSERT_TRUE(made) << made.error.message();
  ASSERT_EQ(os.write(made.value, "new\r\n", 5), std::error_code());
  EXPECT_EQ(os.copy_metadata(made.value, "post.txt"), std::error_code());
  EXPECT_EQ(os.close(made.value), std::error_code());
  EXPECT_EQ(win_attributes("post.tmp"), win_readonly | win_hidden | win_archive);

  ASSERT_EQ(os.link("post.txt", "post.v5"), std::error_code());
  EXPECT_EQ(os.replace("post.tmp", "post.txt"), std::error_code());
  EXPECT_EQ(read_file("post.txt"), "new\r\n");
  EXPECT_EQ(win_attributes("post.v5") & win_readonly, win_readonly) << "the backup keeps it";
  EXPECT_EQ(os.remove("post.v5"), std::error_code());
  EXPECT_EQ(win_attributes("post.v5"), win_missing);
  EXPECT_EQ(os.remove("post.v5"), os_error(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsFiles, NoExchangeAndTheLinkCodesOfFileSystemsWithoutLinks) {
  files& os = native_files();
  EXPECT_TRUE(os.exchange_unsupported(os.exchange("a", "b")));
  for (const int code :
       {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_NOT_SAME_DEVICE, ERROR_TOO_MANY_LINKS})
    EXPECT_TRUE(os.link_unsupported(os_error(code))) << code;
  for (const int code : {ERROR_ALREADY_EXISTS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED})
    EXPECT_FALSE(os.link_unsupported(os_error(code))) << code;
  EXPECT_EQ(os.dir_sync(""), std::error_code());
}

TEST(WindowsFiles, NamesOutsideTheAnsiCodePageAreListedAndOpened) {
  // Greek, Japanese and an accented Latin letter: no ANSI code page holds
  // them all.
  const std::string name = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE6\x97\xA5 \xC3\xA9";
  const std::wstring wide = L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5 \u00E9";
  scratch_dir dir;
  files& os = native_files();
  const os_result<os_file*> made = os.create_new(name + ".txt");
  ASSERT_TRUE(made) << made.error.message();
  ASSERT_EQ(os.write(made.value, "text\r\n", 6), std::error_code());
  EXPECT_EQ(os.close(made.value), std::error_code());
  EXPECT_EQ(read_file(std::filesystem::path(wide + L".txt")), "text\r\n");
  const os_result<std::vector<dir_entry>> listed = os.dir_list(".");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value.size(), 1U);
  EXPECT_EQ(listed.value[0].name, name + ".txt");
  EXPECT_EQ(listed.value[0].kind, dir_entry::type::file);
  const os_result<os_file*> in = os.open_read(name + ".txt");
  ASSERT_TRUE(in) << in.error.message();
  EXPECT_EQ(os.close(in.value), std::error_code());
}

// One entry of the Restart Manager's list.
RM_PROCESS_INFO listed_process(DWORD pid, const wchar_t* app_name) {
  RM_PROCESS_INFO info{};
  info.Process.dwProcessId = pid;
  info.Process.ProcessStartTime.dwLowDateTime = pid * 7;
  std::wcsncpy(info.strAppName, app_name, CCH_RM_MAX_APP_NAME);
  return info;
}

TEST(WindowsHolders, NamedByTheirExecutablesOnceEachAndNeverThisProcess) {
  const DWORD self = 10;
  const RM_PROCESS_INFO list[] = {
      listed_process(self, L"POLDERIX"),
      listed_process(20, L"Contoso Scanner Service"),
      listed_process(30, L"Backup Agent"),
      listed_process(40, L"Another scanner"),
      listed_process(50, L""),
  };
  // The executables by process: the list's start time must be the one asked.
  const auto image = [](const RM_UNIQUE_PROCESS& process) -> std::wstring {
    if (process.ProcessStartTime.dwLowDateTime != process.dwProcessId * 7) return L"";
    switch (process.dwProcessId) {
      case 10:
        return L"C:\\tools\\polderix.exe";
      case 20:
      case 40:
        return L"C:\\Program Files\\Contoso\\scanner.exe";
      default:
        return L"";
    }
  };
  EXPECT_EQ(holder_names(list, std::size(list), self, image), "scanner.exe, Backup Agent");
  EXPECT_EQ(holder_names(list, 1, self, image), "");
  EXPECT_EQ(holder_names(list, 0, self, image), "");
  EXPECT_EQ(holder_names(list, std::size(list), 99, image),
            "polderix.exe, scanner.exe, Backup Agent");
  const RM_PROCESS_INFO unnamed[] = {listed_process(60, L"\u65E5\u672C")};
  EXPECT_EQ(holder_names(unnamed, 1, self, image), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(WindowsHolders, AProcessIsLookedUpByItsIdAndStartTime) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
  RM_UNIQUE_PROCESS self{GetCurrentProcessId(), created};
  const std::wstring image = process_image(self);
  EXPECT_TRUE(image.ends_with(L"polderix_platform_tests.exe")) << to_utf8(image);
  // Another process that had the same id before.
  self.ProcessStartTime.dwLowDateTime ^= 1;
  EXPECT_EQ(process_image(self), L"");
}

TEST(WindowsHolders, ThisProcessIsNoHolderOfItsOwnFiles) {
  // Where the Restart Manager lists holders (not under Wine), it lists
  // this process here, which is left out.
  scratch_dir dir;
  write_file("post.txt", "old\r\n");
  const win_file_hold held("post.txt", win_hold_kind::no_delete);
  ASSERT_TRUE(held.held());
  EXPECT_EQ(native_files().holder_of("post.txt"), "");
  EXPECT_EQ(native_files().holder_of("missing.txt"), "");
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
