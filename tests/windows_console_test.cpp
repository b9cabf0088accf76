// The Windows console and the standard streams: binary streams, the
// console's colour, clearing and writing, names outside its code page shown
// and typed, and the conversions between UTF-8 and UTF-16. The console cases
// need a console; the cross build's WindowsPlatform.ConsoleOnAWineConsole
// runs them on one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/wide_names.h"

namespace {

TEST(WindowsPlatform, StandardStreamsAreBinary) {
  native_console();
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
  native_console().set_color(12);
  CONSOLE_SCREEN_BUFFER_INFO during{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &during));
  native_console().reset_color();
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
  native_console().clear();
  CONSOLE_SCREEN_BUFFER_INFO cleared{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &cleared));
  char row[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterA(console, row, sizeof row - 1, COORD{0, 0}, &got));
  EXPECT_EQ(std::string(row, got), std::string(got, ' '));
  EXPECT_EQ(cleared.dwCursorPosition.X, 0);
  EXPECT_EQ(cleared.dwCursorPosition.Y, 0);
  native_console().write(" POLDERIX\n\r");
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
  ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) << "stdout is no console";
  native_console().clear();
  const std::string name =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE6\x97\xA5";  // Ελλάδα 日
  const std::string line = "Cannot read text file: " + name + ".txt\n";
  native_console().out(line.data(), line.size());
  EXPECT_TRUE(native_console().flush());
  wchar_t row[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, row, 35, COORD{0, 0}, &got));
  CloseHandle(console);
  const std::wstring shown(row, got);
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
  const UINT saved = GetConsoleCP();
  ASSERT_TRUE(SetConsoleCP(1253));
  std::vector<INPUT_RECORD> keys;
  for (const wchar_t c : std::wstring(L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1\r")) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD key{};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = down;
      key.Event.KeyEvent.wRepeatCount = 1;
      key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
      key.Event.KeyEvent.uChar.UnicodeChar = c;
      keys.push_back(key);
    }
  }
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written));
  std::string line;
  const bool any = native_console().read_line(line, 256, 256);
  SetConsoleCP(saved);
  CloseHandle(input);
  EXPECT_TRUE(any);
  EXPECT_EQ(line, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1");
}

TEST(WindowsNames, Utf8AndUtf16ConvertBothWays) {
  const struct {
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
  EXPECT_EQ(code_page_to_utf8("\xE1\xE2.txt", 1253), "\xCE\xB1\xCE\xB2.txt");  // Greek ANSI
  EXPECT_EQ(code_page_to_utf8("d\x82j\x85", 437), "d\xC3\xA9j\xC3\xA0");       // OEM United States
  EXPECT_EQ(code_page_to_utf8("post.txt", 1253), "post.txt");
}

}  // namespace
