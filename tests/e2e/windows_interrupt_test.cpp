// The real executable on a Windows console, interrupted by Ctrl-C while
// it writes its temporary file: the file goes, and the input's text stays
// under its name. It needs a console (under Wine: a pseudo-terminal, see
// tests/CMakeLists.txt); without one it is skipped.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "e2e/run_util.h"
#include "platform/wide_names.h"
#include "support/scratch_dir.h"

namespace {

bool has_console() {
  DWORD mode = 0;
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const bool console = out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return console;
}

// This process's answer to the Ctrl-C it sends: handled, go on.
BOOL WINAPI survive(DWORD) {
  return TRUE;
}

TEST(WindowsConsole, CtrlCWhileWritingRemovesTheTemporaryFile) {
  if (!has_console()) GTEST_SKIP() << "needs a console";
  // This process takes the Ctrl-C as handled; it may come after the run it
  // was meant for has ended, so the handler stays.
  ASSERT_TRUE(SetConsoleCtrlHandler(survive, TRUE));
  const std::string old_text = long_old_mill_text();
  bool caught = false;
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    scratch_dir dir;
    write_file("post.txt", old_text);
    // It shares this process's console, and the Ctrl-C goes to every process
    // of the console.
    std::wstring command = L"\"" + to_wide(executable()) + L"\" m post";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    while (!(caught = GetFileAttributesW(L"__temp__.tmp") != INVALID_FILE_ATTRIBUTES)) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
    }
    if (caught) {
      EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    }
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!caught) continue;
    // Ended by the Ctrl-C (Wine's exit status for it is 0), or done before
    // it came.
    EXPECT_TRUE(code == STATUS_CONTROL_C_EXIT || code == 0) << code;
    EXPECT_FALSE(exists_at("__temp__.tmp"));
    const std::string input = read_file("post.txt");
    EXPECT_NE(input, "<missing>");
    if (exists_at("post.v5")) {
      EXPECT_EQ(read_file("post.v5"), old_text);
    } else {
      EXPECT_EQ(input, old_text);
    }
  }
  EXPECT_TRUE(caught) << "no run was seen with its temporary file";
}

}  // namespace
