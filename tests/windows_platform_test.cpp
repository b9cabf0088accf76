// The Windows platform layer itself: the console, the standard streams and
// the file operations the replacement relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace {

TEST(WindowsPlatform, StandardStreamsAreBinary) {
  native_platform();
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stdin), _O_BINARY), _O_BINARY);
}

// The console's screen buffer, or INVALID_HANDLE_VALUE (and the test
// skipped) without one.
HANDLE open_console() {
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) return console;
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  return INVALID_HANDLE_VALUE;
}

#define SKIP_WITHOUT_CONSOLE(console)                                               \
  if ((console) == INVALID_HANDLE_VALUE)                                            \
  GTEST_SKIP() << "needs a console (run the test program in a console window; the " \
                  "cross build's WindowsPlatform.ConsoleOnAWineConsole gives it one)"

TEST(WindowsPlatform, ConsoleColourIsSetAndRestored) {
  const HANDLE console = open_console();
  SKIP_WITHOUT_CONSOLE(console);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &before));
  native_platform().console_set_color(12);
  CONSOLE_SCREEN_BUFFER_INFO during{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &during));
  native_platform().console_reset_color();
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &after));
  CloseHandle(console);
  EXPECT_EQ(during.wAttributes, (before.wAttributes & 0x00F0) | 12);
  EXPECT_EQ(after.wAttributes, before.wAttributes);
}

TEST(WindowsPlatform, ConsoleIsClearedAndWrittenTo) {
  const HANDLE console = open_console();
  SKIP_WITHOUT_CONSOLE(console);
  std::fputs("text to clear\n", stdout);
  std::fflush(stdout);
  native_platform().console_clear();
  CONSOLE_SCREEN_BUFFER_INFO cleared{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &cleared));
  char row[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterA(console, row, sizeof row - 1, COORD{0, 0}, &got));
  EXPECT_EQ(std::string(row, got), std::string(got, ' '));
  EXPECT_EQ(cleared.dwCursorPosition.X, 0);
  EXPECT_EQ(cleared.dwCursorPosition.Y, 0);
  native_platform().console_write(" POLDERIX\n\r");
  ASSERT_TRUE(ReadConsoleOutputCharacterA(console, row, 9, COORD{0, 0}, &got));
  EXPECT_EQ(std::string(row, got), " POLDERIX");
  CONSOLE_SCREEN_BUFFER_INFO written{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &written));
  EXPECT_EQ(written.dwCursorPosition.X, 0);
  EXPECT_EQ(written.dwCursorPosition.Y, 1);
  CloseHandle(console);
}

TEST(WindowsPlatform, DirectoryOpensButCannotBeRead) {
  // As on POSIX, so both builds give the same message.
  scratch_dir dir;
  std::filesystem::create_directory("post.txt");
  platform& p = native_platform();
  os_file* file = p.file_open_read("post.txt");
  ASSERT_NE(file, nullptr);
  char buf[16];
  std::size_t got = 99;
  EXPECT_EQ(p.file_read(file, buf, sizeof buf, &got), read_status::error);
  EXPECT_EQ(got, 0U);
  EXPECT_TRUE(p.file_close(file));
}

TEST(WindowsPlatform, DeviceNamesAreNoTextFiles) {
  scratch_dir dir;
  for (const char* name : {"nul.txt", "NUL", "con.txt", "aux.txt", "com1.txt"}) {
    os_file* file = native_platform().file_open_read(name);
    EXPECT_EQ(file, nullptr) << name;
    if (file != nullptr) native_platform().file_close(file);
  }
}

TEST(WindowsPlatform, RenameNeverReplacesAnExistingFile) {
  scratch_dir dir;
  write_file("a", "a");
  write_file("b", "b");
  EXPECT_FALSE(native_platform().file_rename("a", "b"));
  EXPECT_EQ(read_file("a"), "a");
  EXPECT_EQ(read_file("b"), "b");
}

TEST(WindowsPlatform, OpenTemporaryFileIsRenamedAndRemovedByName) {
  scratch_dir dir;
  platform& p = native_platform();
  os_file* renamed = p.temp_open("__temp__.tmp");
  ASSERT_NE(renamed, nullptr);
  ASSERT_TRUE(p.file_write(renamed, "text\r\n", 6));
  ASSERT_TRUE(p.file_sync(renamed));
  EXPECT_TRUE(p.file_rename("__temp__.tmp", "post.txt"));
  EXPECT_TRUE(p.file_close(renamed));
  EXPECT_EQ(read_file("post.txt"), "text\r\n");
  EXPECT_FALSE(exists_at("__temp__.tmp"));

  os_file* removed = p.temp_open("__temp__.tmp");
  ASSERT_NE(removed, nullptr);
  EXPECT_TRUE(p.file_remove("__temp__.tmp"));
  EXPECT_TRUE(p.file_close(removed));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

TEST(WindowsPlatform, TemporaryFileIsEmptiedOnlyWhenItIsOurs) {
  scratch_dir dir;
  write_file("__temp__.tmp", "leftover");
  platform& p = native_platform();
  os_file* file = p.temp_open("__temp__.tmp");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::filesystem::file_size("__temp__.tmp"), 0U);  // read without opening
  // Held: a second open fails and changes nothing.
  ASSERT_TRUE(p.file_write(file, "mine", 4));
  EXPECT_EQ(p.temp_open("__temp__.tmp"), nullptr);
  EXPECT_TRUE(p.file_close(file));
  EXPECT_EQ(read_file("__temp__.tmp"), "mine");
}

}  // namespace
