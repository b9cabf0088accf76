// The Windows platform layer itself: the console, the standard streams and
// the file operations the replacement relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wide_names.h"
#include "support/scratch_dir.h"

namespace {

// A temporary file opened and emptied by the layer, as a run takes it: the
// open without sharing is its lock on Windows.
os_file* open_emptied(platform& p, const char* name) {
  // The flag is required by temp_open but not looked at afterwards: a file left by an earlier run
  // is accepted just like a new one, as long as temp_check reports it as ours.
  bool created = false;
  os_file* file = p.temp_open(name, &created);
  // The order matters: the check comes before the truncation, so a file that is not ours is closed
  // with its contents intact. A null result can therefore mean a failed open, a failed check or a
  // failed truncation, and in none of these cases does the caller have a handle to close.
  if (file != nullptr && (p.temp_check(file, name) != temp_state::ours || !p.file_truncate(file))) {
    p.file_close(file);
    return nullptr;
  }
  return file;
}

TEST(WindowsPlatform, StandardStreamsAreBinary) {
  native_platform();
  // _setmode returns the mode that was in force before the call, so this reads the mode by setting
  // it. native_platform() has to run first, since after this line the stream is binary in any
  // case.
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stdin), _O_BINARY), _O_BINARY);
}

// The console's screen buffer, or INVALID_HANDLE_VALUE (and the test
// skipped) without one.
HANDLE open_console() {
  // CONOUT$ names the console itself, so the tests can inspect the screen even when standard
  // output is redirected to a file or a pipe.
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // Querying the buffer proves that the handle really is a screen buffer. A handle that fails the
  // query is closed below, so the caller owns a handle only when the result is valid.
  if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) return console;
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  return INVALID_HANDLE_VALUE;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body; inside a helper it would leave only the helper and the test would run on.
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
  // The low four bits of the attributes are the text colour and the next four the background.
  // Setting colour 12 must change the first and keep the second: 0x1F before gives 0x1C during.
  EXPECT_EQ(during.wAttributes, (before.wAttributes & 0x00F0) | 12);
  EXPECT_EQ(after.wAttributes, before.wAttributes);
}

TEST(WindowsPlatform, ConsoleIsClearedAndWrittenTo) {
  const HANDLE console = open_console();
  SKIP_WITHOUT_CONSOLE(console);
  std::fputs("text to clear\n", stdout);
  // Without the flush the text could stay in the C library's buffer and appear only after the
  // clear.
  std::fflush(stdout);
  native_platform().console_clear();
  CONSOLE_SCREEN_BUFFER_INFO cleared{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &cleared));
  char row[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterA(console, row, sizeof row - 1, COORD{0, 0}, &got));
  // The API reports how many cells it read and adds no terminator, so the string is built from
  // that count and compared with as many blanks.
  EXPECT_EQ(std::string(row, got), std::string(got, ' '));
  EXPECT_EQ(cleared.dwCursorPosition.X, 0);
  EXPECT_EQ(cleared.dwCursorPosition.Y, 0);
  // The line feed moves the cursor down to row 1 and the carriage return to column 0, which is the
  // position expected below. The text itself fills the first nine cells of row 0.
  native_platform().console_write(" POLDERIX\n\r");
  ASSERT_TRUE(ReadConsoleOutputCharacterA(console, row, 9, COORD{0, 0}, &got));
  EXPECT_EQ(std::string(row, got), " POLDERIX");
  CONSOLE_SCREEN_BUFFER_INFO written{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &written));
  EXPECT_EQ(written.dwCursorPosition.X, 0);
  EXPECT_EQ(written.dwCursorPosition.Y, 1);
  CloseHandle(console);
}

TEST(WindowsPlatform, ConsoleShowsNamesOutsideItsCodePage) {
  // Written in UTF-16 to the console, a name shows as it is, whatever the
  // console's code page holds.
  const HANDLE console = open_console();
  SKIP_WITHOUT_CONSOLE(console);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe. An open CONOUT$ is not enough here, because
  // stdout_write goes to standard output, which must be this same console for the row to hold the
  // text.
  ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) << "stdout is no console";
  native_platform().console_clear();
  const std::string name =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE6\x97\xA5";  // Ελλάδα 日
  const std::string line = "Cannot read text file: " + name + ".txt\n";
  native_platform().stdout_write(line.data(), line.size());
  native_platform().flush_all();
  wchar_t row[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, row, 35, COORD{0, 0}, &got));
  CloseHandle(console);
  const std::wstring shown(row, got);
  // The prefix takes 23 UTF-16 units and the name 8, hence 31. The extension is left out of the
  // comparison because the last character of the name can occupy two cells and shift what follows
  // it.
  EXPECT_EQ(shown.substr(0, 31),
            L"Cannot read text file: \u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5")
      << to_utf8(shown);
}

TEST(WindowsPlatform, ConsoleAnswerInItsCodePageBecomesUtf8) {
  // Typed at a console whose input code page is Greek (1253), a Greek name
  // reaches the program in UTF-8.
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  SKIP_WITHOUT_CONSOLE(input);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) << "stdin is no console";
  // The input code page belongs to the console and not to this process, so the old value is kept
  // and put back once the line has been read.
  const UINT saved = GetConsoleCP();
  ASSERT_TRUE(SetConsoleCP(1253));
  std::vector<INPUT_RECORD> keys;
  // Seven characters, each pressed and released, make 14 records. The final carriage return
  // completes the line; without it the read would go on waiting for input.
  for (const wchar_t c : std::wstring(L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1\r")) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD key{};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = down;
      key.Event.KeyEvent.wRepeatCount = 1;
      // The Greek letters carry no virtual key, only their character, so the test does not depend
      // on the keyboard layout.
      key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
      key.Event.KeyEvent.uChar.UnicodeChar = c;
      keys.push_back(key);
    }
  }
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written));
  std::string line;
  const bool any = native_platform().stdin_read_line(line, 256);
  SetConsoleCP(saved);
  CloseHandle(input);
  EXPECT_TRUE(any);
  // Six letters of two bytes each, and nothing of the Enter key: the line comes back without its
  // ending.
  EXPECT_EQ(line, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1");
}

TEST(WindowsNames, Utf8AndUtf16ConvertBothWays) {
  const struct {
    // Each pair is checked in both directions, so only text that survives the round trip belongs
    // here. For the surrogate pair, U+1F527 less 0x10000 is 0xF527; its upper bits 0x3D give D83D
    // and its low ten bits 0x127 give DD27.
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"post.txt", L"post.txt"},
      {"C:\\cam\\d\xC3\xA9j\xC3\xA0.txt", L"C:\\cam\\d\u00E9j\u00E0.txt"},
      {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", L"\u65E5\u672C.txt"},
      // Outside the basic plane: a surrogate pair in UTF-16.
      {"\xF0\x9F\x94\xA7", std::wstring{wchar_t(0xD83D), wchar_t(0xDD27)}},
      // Unpaired surrogates, which Windows allows in names.
      {"a\xED\xA0\xBDz", std::wstring{L'a', wchar_t(0xD83D), L'z'}},
      {"\xED\xB4\xA7", std::wstring{wchar_t(0xDD27)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_wide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(to_utf8(c.wide), c.utf8) << c.utf8;
  }
}

TEST(WindowsNames, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    // One U+FFFD is expected for each byte that cannot belong to a valid sequence. After E0 the
    // next byte must be at least A0, so E0 80 AF falls apart into three errors, and F4 90 80 80
    // into four because 90 is above the 8F allowed after F4.
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"a\x80z", L"a\uFFFDz"},        // a lone continuation byte
      {"\xC3", L"\uFFFD"},            // cut short at the end
      {"\xC0\xAF", L"\uFFFD\uFFFD"},  // an overlong "/" is no separator
      {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xFF", L"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide(c.utf8), c.wide) << testing::PrintToString(c.utf8);
}

TEST(WindowsNames, CodePageTextBecomesUtf8) {
  // The code page is passed explicitly, so the results do not depend on the machine's settings.
  // The same byte means different letters in different pages: E1 is alpha in 1253, while 82 is an
  // accented e in 437.
  EXPECT_EQ(code_page_to_utf8("\xE1\xE2.txt", 1253), "\xCE\xB1\xCE\xB2.txt");  // Greek ANSI
  EXPECT_EQ(code_page_to_utf8("d\x82j\x85", 437), "d\xC3\xA9j\xC3\xA0");       // OEM United States
  EXPECT_EQ(code_page_to_utf8("post.txt", 1253), "post.txt");
}

TEST(WindowsPlatform, NamesOutsideTheAnsiCodePageReachTheFiles) {
  // Greek, Japanese and an accented Latin letter: no ANSI code page holds
  // them all, so the ANSI functions could not name this file.
  const std::string name = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE6\x97\xA5 \xC3\xA9";
  const std::wstring wide = L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5 \u00E9";
  BOOL lossy = FALSE;
  char ansi[64];
  // The last argument is set when a character had to be replaced by the default one. Where the
  // ANSI code page is UTF-8 the call rejects that argument, lossy stays FALSE and the test stops
  // at the assertion.
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
  ASSERT_TRUE(lossy) << "the ANSI code page (" << GetACP() << ") holds the test name";

  scratch_dir dir;
  // The file is created through its wide name, without the platform layer, so a mistake in the
  // layer's own conversion cannot cancel itself out.
  write_file(std::filesystem::path(wide + L".txt"), "text\r\n");
  platform& p = native_platform();
  EXPECT_TRUE(p.file_exists((name + ".txt").c_str()));
  os_file* in = p.file_open_read((name + ".txt").c_str());
  ASSERT_NE(in, nullptr);
  char buf[16];
  std::size_t got = 0;
  EXPECT_EQ(p.file_read(in, buf, sizeof buf, &got), read_status::data);
  EXPECT_EQ(std::string(buf, got), "text\r\n");
  EXPECT_TRUE(p.file_close(in));

  os_file* temp = open_emptied(p, (name + ".tmp").c_str());
  ASSERT_NE(temp, nullptr);
  EXPECT_TRUE(p.file_copy_mode(temp, (name + ".txt").c_str()));
  EXPECT_TRUE(p.file_close(temp));
  // The input has to move to the backup name first: file_rename refuses an existing target, so the
  // temporary file can take the name only once it is free.
  EXPECT_TRUE(p.file_rename((name + ".txt").c_str(), (name + ".v5").c_str()));
  EXPECT_TRUE(p.file_rename((name + ".tmp").c_str(), (name + ".txt").c_str()));
  EXPECT_EQ(read_file(std::filesystem::path(wide + L".v5")), "text\r\n");
  EXPECT_TRUE(exists_at(std::filesystem::path(wide + L".txt")));
  EXPECT_TRUE(p.file_remove((name + ".v5").c_str()));
  EXPECT_FALSE(exists_at(std::filesystem::path(wide + L".v5")));
}

TEST(WindowsPlatform, DirectoryIsNoInput) {
  scratch_dir dir;
  std::filesystem::create_directory("post.txt");
  EXPECT_EQ(native_platform().file_open_read("post.txt"), nullptr);
}

// The replacement with a hard link: while this run holds the input, it can
// link the input to the backup name and put the temporary file in its place
// (Windows gives no open file's name to another, so the held input is
// released for that last step).
TEST(WindowsPlatform, HeldInputCanBeLinkedAndReplaced) {
  scratch_dir dir;
  write_file("post.txt", "old\r\n");
  write_file("__temp__.tmp", "new\r\n");
  platform& p = native_platform();
  os_file* held = p.file_open_read("post.txt");
  ASSERT_NE(held, nullptr);
  // From here on both names lead to one file. The replacement below redirects only post.txt, which
  // is why the old text is still found under post.v5.
  EXPECT_EQ(p.file_link("post.txt", "post.v5"), link_status::done);
  EXPECT_TRUE(p.file_is_named(held, "post.txt"));
  EXPECT_TRUE(p.file_replace("__temp__.tmp", "post.txt"));
  // The handle still refers to the old file, while the name now leads to the new one.
  EXPECT_FALSE(p.file_is_named(held, "post.txt"));
  EXPECT_TRUE(p.file_close(held));
  EXPECT_EQ(read_file("post.txt"), "new\r\n");
  EXPECT_EQ(read_file("post.v5"), "old\r\n");
}

TEST(WindowsPlatform, DeviceNamesAreNoTextFiles) {
  scratch_dir dir;
  for (const char* name : {"nul.txt", "NUL", "con.txt", "aux.txt", "com1.txt"}) {
    os_file* file = native_platform().file_open_read(name);
    EXPECT_EQ(file, nullptr) << name;
    // A failed expectation does not end the test, so an unexpectedly opened file is closed before
    // the next name is tried.
    if (file != nullptr) native_platform().file_close(file);
  }
}

TEST(WindowsPlatform, RenameNeverReplacesAnExistingFile) {
  scratch_dir dir;
  // The contents differ so that a replacement in either direction would show.
  write_file("a", "a");
  write_file("b", "b");
  EXPECT_FALSE(native_platform().file_rename("a", "b"));
  EXPECT_EQ(read_file("a"), "a");
  EXPECT_EQ(read_file("b"), "b");
}

TEST(WindowsPlatform, OpenTemporaryFileIsRenamedAndRemovedByName) {
  scratch_dir dir;
  platform& p = native_platform();
  os_file* renamed = open_emptied(p, "__temp__.tmp");
  ASSERT_NE(renamed, nullptr);
  ASSERT_TRUE(p.file_write(renamed, "text\r\n", 6));
  ASSERT_TRUE(p.file_sync(renamed));
  // The rename happens while the handle is still open, and closing it afterwards must leave the
  // data under the new name only. That also frees the old name for the second half of the test.
  EXPECT_TRUE(p.file_rename("__temp__.tmp", "post.txt"));
  EXPECT_TRUE(p.file_close(renamed));
  EXPECT_EQ(read_file("post.txt"), "text\r\n");
  EXPECT_FALSE(exists_at("__temp__.tmp"));

  os_file* removed = open_emptied(p, "__temp__.tmp");
  ASSERT_NE(removed, nullptr);
  EXPECT_TRUE(p.file_remove("__temp__.tmp"));
  EXPECT_TRUE(p.file_close(removed));
  // This is checked only after the close, since Windows may keep a deleted file's name in place
  // until its last handle is gone.
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

TEST(WindowsPlatform, TemporaryFileIsEmptiedOnlyWhenItIsOurs) {
  scratch_dir dir;
  write_file("__temp__.tmp", "leftover");
  platform& p = native_platform();
  os_file* file = open_emptied(p, "__temp__.tmp");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::filesystem::file_size("__temp__.tmp"), 0U);  // read without opening
  // Held: a second open fails and changes nothing.
  ASSERT_TRUE(p.file_write(file, "mine", 4));
  // The second attempt must fail at the open, before the truncation is reached; otherwise the four
  // bytes just written would be lost.
  EXPECT_EQ(open_emptied(p, "__temp__.tmp"), nullptr);
  EXPECT_TRUE(p.file_close(file));
  EXPECT_EQ(read_file("__temp__.tmp"), "mine");
}

}  // namespace
