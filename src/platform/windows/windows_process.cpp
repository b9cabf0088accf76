#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/wide_names.h"

namespace {

// A handle closed with it; null and INVALID_HANDLE_VALUE are none.
struct owned_handle {
  HANDLE handle = nullptr;
  owned_handle() = default;
  explicit owned_handle(HANDLE h) : handle(h) {}
  owned_handle(const owned_handle&) = delete;
  owned_handle& operator=(const owned_handle&) = delete;
  ~owned_handle() { reset(); }
  void reset() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
  }
  HANDLE release() {
    const HANDLE h = handle;
    handle = nullptr;
    return h;
  }
};

std::error_code last_error() {
  return os_error(static_cast<int>(GetLastError()));
}

// Whether `dir` is an absolute folder name: "C:\..." or "\\server\...".
bool absolute_dir(const std::wstring& dir) {
  if (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) return true;
  return dir.size() >= 2 && (dir[0] == L'\\' || dir[0] == L'/') &&
         (dir[1] == L'\\' || dir[1] == L'/');
}

// The file PROGRAM.exe in the first absolute folder of PATH that holds one;
// "" when none does. Relative folders of PATH (".") are passed over: the
// current directory may be anyone's.
std::wstring find_on_path(const char* program) {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return L"";
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  const std::wstring file = to_wide(program) + L".exe";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
      dir = dir.substr(1, dir.size() - 2);
    if (!absolute_dir(dir)) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    const std::wstring candidate = dir + file;
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return candidate;
  }
  return L"";
}

// `arg` as the C runtime's parser of command lines reads it back whole:
// quoted when it holds a blank or a quote, backslashes before a quote
// doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

// Writes `input` to the pipe `handle`, then closes it; a program that ends
// before it has read everything breaks the pipe, which ends the writing.
void feed(HANDLE handle, std::string_view input) {
  while (!input.empty()) {
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size(), 1 << 20));
    if (!WriteFile(handle, input.data(), chunk, &done, nullptr) || done == 0) break;
    input.remove_prefix(done);
  }
  CloseHandle(handle);
}

}  // namespace

os_result<program_output> run_program_on_path(const char* program,
                                              std::span<const char* const> args,
                                              const std::string& dir, std::string_view input) {
  const std::wstring application = find_on_path(program);
  if (application.empty()) return {{}, os_error(ERROR_FILE_NOT_FOUND)};

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  owned_handle child_in;
  owned_handle to_child;
  owned_handle from_child;
  owned_handle child_out;
  if (!CreatePipe(&child_in.handle, &to_child.handle, &inherited, 0)) return {{}, last_error()};
  if (!CreatePipe(&from_child.handle, &child_out.handle, &inherited, 0)) return {{}, last_error()};
  // This process's ends stay its own.
  if (!SetHandleInformation(to_child.handle, HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(from_child.handle, HANDLE_FLAG_INHERIT, 0))
    return {{}, last_error()};
  owned_handle nowhere(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr));
  if (nowhere.handle == INVALID_HANDLE_VALUE) return {{}, last_error()};

  std::wstring command = quoted(application);
  for (const char* arg : args) command += L" " + quoted(to_wide(arg));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = child_in.handle;
  start.hStdOutput = child_out.handle;
  start.hStdError = nowhere.handle;
  PROCESS_INFORMATION started{};
  const std::wstring folder = to_wide(dir);
  if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, dir.empty() ? nullptr : folder.c_str(), &start, &started))
    return {{}, last_error()};
  owned_handle process(started.hProcess);
  CloseHandle(started.hThread);
  // The child's ends are the child's now: the output ends when it exits.
  child_in.reset();
  child_out.reset();
  nowhere.reset();

  // The input goes in while the output comes out: a program that answers
  // as it reads would otherwise fill one pipe while this one fills the other.
  const HANDLE feed_handle = to_child.release();
  std::thread feeder;
  try {
    feeder = std::thread(feed, feed_handle, input);
  } catch (const std::system_error&) {
    CloseHandle(feed_handle);
  }
  os_result<program_output> result;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from_child.handle, buf, sizeof buf, &got, nullptr) || got == 0) break;
    result.value.output.append(buf, got);
  }
  from_child.reset();
  if (feeder.joinable()) feeder.join();
  WaitForSingleObject(process.handle, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.handle, &code)) return {{}, last_error()};
  result.value.status = static_cast<int>(code);
  return result;
}
