// polderix_hold: holds a file as a virus scanner or a backup agent does, open
// for reading with reading and writing shared but not its deletion, while
// a program runs:
//
//     polderix_hold MILLISECONDS FILE PROGRAM [ARG...]
//
// opens FILE, starts PROGRAM with the ARGs (on the helper's own standard
// streams, without a console, as the end-to-end tests start the program),
// lets the file go after MILLISECONDS, or with "-" only once the program
// has ended, and exits with the program's status; 125 when the file cannot
// be opened or the program not started.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/wide_names.h"
#include "support/windows_command_line.h"

namespace {

constexpr int helper_failed = 125;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("Usage: polderix_hold MILLISECONDS|- FILE PROGRAM [ARG...]\n", stderr);
    return helper_failed;
  }
  const std::wstring time = argv[1];
  DWORD hold_ms = INFINITE;
  if (time != L"-") {
    wchar_t* end = nullptr;
    hold_ms = static_cast<DWORD>(std::wcstoul(time.c_str(), &end, 10));
    if (end == time.c_str() || *end != L'\0') {
      std::fputs("polderix_hold: MILLISECONDS is a number, or -\n", stderr);
      return helper_failed;
    }
  }
  // Not inherited: the program must not hold the file itself.
  const HANDLE held = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "polderix_hold: cannot open %s: error %lu\n", to_utf8(argv[2]).c_str(),
                 GetLastError());
    return helper_failed;
  }
  std::string line;
  for (int i = 3; i < argc; ++i) {
    if (i > 3) line += ' ';
    line += quoted_argument(to_utf8(argv[i]));
  }
  std::wstring command_line = to_wide(line);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[3], command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                      nullptr, nullptr, &start, &process)) {
    std::fprintf(stderr, "polderix_hold: cannot start %s: error %lu\n", to_utf8(argv[3]).c_str(),
                 GetLastError());
    CloseHandle(held);
    return helper_failed;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, hold_ms);
  CloseHandle(held);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = helper_failed;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
