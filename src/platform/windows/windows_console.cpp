// The console and the standard streams on Windows. Text is UTF-8 inside the
// program: on a console it is written in UTF-16, so that a name shows as it
// is whatever the console's code page, and an answer typed there is taken
// from the console's code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/line_reader.h"
#include "platform/wide_names.h"
#include "platform/windows/console_reset.h"

namespace {

bool is_ascii(const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool is_utf8(const std::string& text) {
  if (text.size() > 0x7FFFFFFF) return false;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

// Whether a standard handle is a console.
bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Writes all of `n` bytes to `handle`.
void write_all(HANDLE handle, const char* buf, std::size_t n) {
  while (n > 0) {
    const auto part = static_cast<DWORD>(std::min<std::size_t>(n, 1U << 30));
    DWORD done = 0;
    if (!WriteFile(handle, buf, part, &done, nullptr) || done == 0) return;
    buf += done;
    n -= done;
  }
}

// Writes UTF-8 text to a standard stream. On a console it goes in UTF-16;
// pipes and files receive the bytes as they stand.
void write_stream(std::FILE* stream, bool console, DWORD which, const char* text, std::size_t n) {
  if (!console || is_ascii(text, n)) {
    std::fwrite(text, 1, n, stream);
    return;
  }
  std::fflush(stream);
  const std::wstring wide = to_wide(std::string_view(text, n));
  const HANDLE handle = GetStdHandle(which);
  // Small pieces: older consoles refuse long writes.
  constexpr std::size_t piece_max = 4096;
  std::size_t done = 0;
  while (done < wide.size()) {
    std::size_t part = std::min(piece_max, wide.size() - done);
    // A surrogate pair stays in one piece.
    if (done + part < wide.size() && wide[done + part - 1] >= 0xD800 &&
        wide[done + part - 1] <= 0xDBFF)
      --part;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(part), &written, nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

class windows_console final : public console {
 public:
  windows_console() {
    // Standard input and output carry bytes as they stand: no CR LF
    // translation and no Ctrl-Z as the end of input behind the program's
    // back, so the dialogue is byte for byte the one of the POSIX build.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    stdin_console_ = is_console(STD_INPUT_HANDLE);
    stdout_console_ = is_console(STD_OUTPUT_HANDLE);
    stderr_console_ = is_console(STD_ERROR_HANDLE);
  }

  ~windows_console() override {
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }

  windows_console(const windows_console&) = delete;
  windows_console& operator=(const windows_console&) = delete;

  void clear() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_info(&info)) return;
    std::fflush(stdout);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(console_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(console_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(console_, home);
  }

  void set_color(int color) override {
    // The sixteen console colours are the foreground attributes 0-15; the
    // background stays as the console has it.
    if (color < 0 || color > 15) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_info(&info)) return;
    if (!saved_attributes_) {
      attributes_ = info.wAttributes;
      saved_attributes_ = true;
      interrupts_use_console(console_, attributes_);
    }
    std::fflush(stdout);  // keep the order of what the user sees
    native_interrupts().colour_set(true);
    SetConsoleTextAttribute(console_, static_cast<WORD>((info.wAttributes & 0x00F0) | color));
  }

  void reset_color() override {
    if (!saved_attributes_) return;
    std::fflush(stdout);
    SetConsoleTextAttribute(console_, attributes_);
    native_interrupts().colour_set(false);
    saved_attributes_ = false;
  }

  void write(const char* text) override {
    if (console() != INVALID_HANDLE_VALUE) {
      std::fflush(stdout);
      write_all(console_, text, std::strlen(text));
    } else {
      out(text, std::strlen(text));
    }
  }

  bool read_line(std::string& line, std::size_t keep, std::size_t bound) override {
    const bool any = read_bounded_line([] { return std::getchar(); }, line, keep, bound);
    // Typed on the console, the answer is in the console's code page. From a
    // pipe or a file it is taken as UTF-8, or, when it is not valid UTF-8, in
    // the ANSI code page (as older programs write names).
    if (stdin_console_) {
      line = code_page_to_utf8(line, GetConsoleCP());
    } else if (!is_ascii(line.data(), line.size()) && !is_utf8(line)) {
      line = code_page_to_utf8(line, GetACP());
    }
    return any;
  }

  void out(const char* text, std::size_t n) override {
    write_stream(stdout, stdout_console_, STD_OUTPUT_HANDLE, text, n);
  }

  void err(const char* text, std::size_t n) override {
    std::fflush(stdout);  // keep the order of what the user sees
    write_stream(stderr, stderr_console_, STD_ERROR_HANDLE, text, n);
  }

  // Binary mode (set above): the bytes as the pipe or file holds them.
  std::error_code read_input(char* buf, std::size_t cap, std::size_t* got) override {
    SetLastError(0);
    *got = std::fread(buf, 1, cap, stdin);
    if (std::ferror(stdin) == 0) return {};
    const DWORD code = GetLastError();
    return os_error(static_cast<int>(code != 0 ? code : ERROR_READ_FAULT));
  }

  bool flush() override { return std::fflush(nullptr) == 0 && std::ferror(stdout) == 0; }

  bool is_terminal(int stream) override {
    if (stream != 1 && stream != 2) return false;
    const HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0 || GetFileType(handle) == FILE_TYPE_CHAR;
  }

  bool own_console() override {
    // Started from Explorer, the program is the one process on its console.
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
  }

  const char* env(const char* name) override {
    // The environment holds UTF-16; the value is kept in UTF-8 for the
    // caller, until the variable is asked for again.
    const wchar_t* value = _wgetenv(to_wide(name).c_str());
    if (value == nullptr) return nullptr;
    const std::lock_guard<std::mutex> lock(env_mutex_);
    std::string& kept = env_[name];
    kept = to_utf8(value);
    return kept.c_str();
  }

 private:
  // The console's screen buffer, opened on first use; INVALID_HANDLE_VALUE
  // without a console.
  HANDLE console() {
    if (!console_tried_) {
      console_tried_ = true;
      console_ =
          CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    }
    return console_;
  }

  bool console_info(CONSOLE_SCREEN_BUFFER_INFO* info) {
    return console() != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console_, info) != 0;
  }

  bool stdin_console_ = false;
  bool stdout_console_ = false;
  bool stderr_console_ = false;
  HANDLE console_ = INVALID_HANDLE_VALUE;
  bool console_tried_ = false;
  WORD attributes_ = 0;
  bool saved_attributes_ = false;
  std::mutex env_mutex_;
  std::map<std::string, std::string> env_;
};

}  // namespace

console& native_console() {
  static windows_console instance;
  return instance;
}
