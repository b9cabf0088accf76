// The platform layer on Windows. The program holds names in UTF-8 (the
// arguments come from the wide command line, see main.cpp); they reach the
// system through the wide ("W") functions, converted by to_wide, so every
// name Windows can hold works whatever the code pages are.
//
// Only the platform layer's headers and system headers here: windows.h
// defines TRUE and FALSE as macros, which the line store's constants of those
// names must not meet.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/stdin_line.h"
#include "platform/wide_names.h"

// The arguments reach the program as they stand: no wildcard expansion by
// the C runtime (on POSIX the shell does that, and quoting prevents it).
extern "C" {
int _dowildcard = 0;
}

struct os_file {
  HANDLE handle;
};

namespace {

// The largest count one ReadFile or WriteFile call is given.
constexpr std::size_t io_chunk_max = 1u << 30;

// The attributes of the input that the converted file takes over. The
// archive bit is always set on it: the text is new, and a backup must see it.
constexpr DWORD copied_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Volume and file index of an open file: the same pair means the same file.
struct file_identity {
  DWORD volume;
  DWORD index_high;
  DWORD index_low;
  DWORD attributes;
  DWORD links;  // names of the file (hard links)
};

bool identify(HANDLE handle, file_identity* id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.dwFileAttributes,
         info.nNumberOfLinks};
  return true;
}

// What the name refers to now (a link itself, not its target), without
// reading or writing it: asking for the attributes alone is allowed whatever
// the sharing of the handles already open.
bool identify_name(const char* name, file_identity* id) {
  const HANDLE handle =
      CreateFileW(to_wide(name).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = identify(handle, id);
  CloseHandle(handle);
  return ok;
}

// Whether `handle` is a plain file on a disk (no directory, no link, no
// device) and still the file that `name` refers to.
bool is_plain_file_named(HANDLE handle, const char* name) {
  file_identity held{};
  file_identity named{};
  return GetFileType(handle) == FILE_TYPE_DISK && identify(handle, &held) &&
         (held.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         identify_name(name, &named) && held.volume == named.volume &&
         held.index_high == named.index_high && held.index_low == named.index_low;
}

// What an interruption undoes, prepared before it can come. The console's
// handler runs on a thread of its own: it waits for names_lock, which the
// program holds while names change together, and never gives it back, as the
// process ends after it.
SRWLOCK names_lock = SRWLOCK_INIT;
HANDLE interrupt_console = INVALID_HANDLE_VALUE;  // the console, once opened
volatile LONG colour_set = 0;                     // a colour is in force on it
WORD interrupt_attributes = 0;                    // the console's own colour
volatile LONG interrupt_armed = 0;                // interrupt_path names a file
wchar_t interrupt_path[32768];

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  AcquireSRWLockExclusive(&names_lock);
  if (colour_set != 0) SetConsoleTextAttribute(interrupt_console, interrupt_attributes);
  if (interrupt_armed != 0) DeleteFileW(interrupt_path);
  // The next handler, the system's own, ends the process.
  return FALSE;
}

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

// Whether `name` matches `pattern`, where "*" stands for any run of
// characters and "?" for one, without regard to the case of ASCII letters.
// The system's own match also tries the short 8.3 names ("*.txt" finds
// "a.txta" by "A~1.TXT"), so every name it finds is matched again here.
bool wildcard_match(const char* pattern, const char* name) {
  const auto fold = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  const char* star = nullptr;  // the last "*" seen, and the name's position then
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || fold(*pattern) == fold(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Calls `take` with every entry the search for `pattern` finds that is no
// directory; false when the search fails for another reason than finding
// nothing.
template <typename take_entry>
bool find_files(const std::string& pattern, take_entry take) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(to_wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      take(to_utf8(found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return complete;
}

// Whether a standard handle is a console.
bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool write_all(HANDLE handle, const char* buf, std::size_t n) {
  while (n > 0) {
    const DWORD part = static_cast<DWORD>(n < io_chunk_max ? n : io_chunk_max);
    DWORD done = 0;
    if (!WriteFile(handle, buf, part, &done, nullptr) || done == 0) return false;
    buf += done;
    n -= done;
  }
  return true;
}

// Writes UTF-8 text to a standard stream. On a console it goes in UTF-16,
// so that a name shows as it is whatever the console's code page; pipes and
// files receive the bytes as they stand.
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

class windows_platform final : public platform {
 public:
  windows_platform() {
    // Standard input and output carry bytes as they stand: no CR LF
    // translation and no Ctrl-Z as the end of input behind the program's
    // back, so the dialogue is byte for byte the one of the POSIX build.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    stdin_console_ = is_console(STD_INPUT_HANDLE);
    stdout_console_ = is_console(STD_OUTPUT_HANDLE);
    _setmode(_fileno(stderr), _O_BINARY);
    stderr_console_ = is_console(STD_ERROR_HANDLE);
  }

  ~windows_platform() override {
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }

  void console_clear() override {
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

  void console_set_color(int color) override {
    // The sixteen console colours are the foreground attributes 0-15; the
    // background stays as the console has it.
    if (color < 0 || color > 15) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_info(&info)) return;
    if (!saved_attributes_) {
      attributes_ = info.wAttributes;
      saved_attributes_ = true;
    }
    std::fflush(stdout);  // keep the order of what the user sees
    interrupt_console = console_;
    interrupt_attributes = attributes_;
    colour_set = 1;
    SetConsoleTextAttribute(console_, static_cast<WORD>((info.wAttributes & 0x00F0) | color));
  }

  void console_reset_color() override {
    if (!saved_attributes_) return;
    std::fflush(stdout);
    SetConsoleTextAttribute(console_, attributes_);
    colour_set = 0;
    saved_attributes_ = false;
  }

  void console_write(const char* text) override {
    if (console() != INVALID_HANDLE_VALUE) {
      std::fflush(stdout);
      write_all(console_, text, std::strlen(text));
    } else {
      stdout_write(text, std::strlen(text));
    }
  }

  bool stdin_read_line(std::string& line, std::size_t keep) override {
    const bool any = read_stdin_line(line, keep);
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

  void stdout_write(const char* text, std::size_t n) override {
    write_stream(stdout, stdout_console_, STD_OUTPUT_HANDLE, text, n);
  }
  void stderr_write(const char* text, std::size_t n) override {
    std::fflush(stdout);  // keep the order of what the user sees
    write_stream(stderr, stderr_console_, STD_ERROR_HANDLE, text, n);
  }
  os_file* stdout_file() override {
    static os_file out{GetStdHandle(STD_OUTPUT_HANDLE)};
    return &out;
  }

  os_file* file_open_read(const char* path) override {
    // Others may read it meanwhile, and this run may rename the file and
    // link it to another name while it holds it. A link (reparse point) is
    // opened as itself, and a directory not at all.
    const HANDLE handle = CreateFileW(
        to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Only a plain file is an input: a device name ("con", "nul", "com1",
    // whatever the extension) would wait for the user or give no text. Held
    // locked, it is converted by this run alone; it must still be the file
    // the name refers to, as a run that has just replaced it released it.
    OVERLAPPED whole{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole) ||
        !is_plain_file_named(handle, path)) {
      CloseHandle(handle);
      return nullptr;
    }
    held_input_ = new os_file{handle};
    return held_input_;
  }

  bool file_is_named(os_file* file, const char* path) override {
    return file->handle != INVALID_HANDLE_VALUE && is_plain_file_named(file->handle, path);
  }

  read_status file_read(os_file* file, char* buf, std::size_t cap, std::size_t* got) override {
    *got = 0;
    const DWORD part = static_cast<DWORD>(cap < io_chunk_max ? cap : io_chunk_max);
    DWORD n = 0;
    if (!ReadFile(file->handle, buf, part, &n, nullptr)) return read_status::error;
    if (n == 0) return read_status::end;
    *got = n;
    return read_status::data;
  }

  os_file* temp_open(const char* name, bool* created) override {
    // No sharing but deletion: while this run holds the file, another run's
    // open fails, yet this run may rename and remove it while it is open.
    // That is the lock file_lock takes elsewhere. A link (reparse point) at
    // the name is opened as itself, not followed, and temp_check refuses it.
    *created = false;
    const HANDLE handle = CreateFileW(
        to_wide(name).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    *created = GetLastError() != ERROR_ALREADY_EXISTS;
    return new os_file{handle};
  }

  // The open without sharing is the lock.
  lock_status file_lock(os_file*) override { return lock_status::held; }

  temp_state temp_check(os_file* file, const char* name) override {
    // A plain file on a disk, and still the one the name refers to.
    file_identity held{};
    if (!is_plain_file_named(file->handle, name) || !identify(file->handle, &held))
      return temp_state::foreign;
    return held.links == 1 ? temp_state::ours : temp_state::linked;
  }

  bool file_truncate(os_file* file) override {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file->handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(file->handle);
  }

  bool file_write(os_file* file, const char* buf, std::size_t n) override {
    return write_all(file->handle, buf, n);
  }

  bool file_sync(os_file* file) override { return FlushFileBuffers(file->handle) != 0; }

  bool file_copy_mode(os_file* file, const char* path) override {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    FILE_BASIC_INFO info{};  // zero times: left as they are
    info.FileAttributes = (attributes & copied_attributes) | FILE_ATTRIBUTE_ARCHIVE;
    return SetFileInformationByHandle(file->handle, FileBasicInfo, &info, sizeof info) != 0;
  }

  // A file belongs to the user who makes it, and takes its access rights
  // from its directory: there is nothing of the input's to keep.
  bool file_copy_owner(os_file*, const char*) override { return true; }

  bool file_same_volume(os_file* file, const char* path) override {
    file_identity held{};
    file_identity named{};
    return identify(file->handle, &held) && identify_name(path, &named) &&
           held.volume == named.volume;
  }

  bool file_close(os_file* file) override {
    if (file == held_input_) held_input_ = nullptr;
    const bool ok = file->handle == INVALID_HANDLE_VALUE || CloseHandle(file->handle) != 0;
    delete file;
    return ok;
  }

  bool names_fold_case() override { return true; }

  bool file_exists(const char* path) override {
    return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool file_remove(const char* path) override {
    const std::wstring name = to_wide(path);
    if (DeleteFileW(name.c_str())) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    // As on POSIX, where a file's own permissions do not keep it from being
    // removed, the read-only attribute does not either. The program removes
    // nothing but its earlier backup, the backup name it has just given the
    // input, and its own temporary file, which may all have the attribute of
    // a read-only input. The attribute belongs to the file, not to the name:
    // it is set again through a handle, for the names the file keeps.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO info{};
    bool removed = false;
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
        (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      FILE_BASIC_INFO writable = info;
      writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      if (SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) {
        removed = DeleteFileW(name.c_str()) != 0;
        SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
      }
    }
    CloseHandle(file);
    return removed;
  }

  bool file_rename(const char* from, const char* to) override {
    // Never onto an existing name and never by copying to another volume:
    // the rename either happens as a whole or not at all. It returns once the
    // new name is on the disk.
    return MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }

  link_status file_link(const char* from, const char* to) override {
    if (CreateHardLinkW(to_wide(to).c_str(), to_wide(from).c_str(), nullptr))
      return link_status::done;
    switch (GetLastError()) {
      // FAT and exFAT, network shares without them, too many links.
      case ERROR_INVALID_FUNCTION:
      case ERROR_NOT_SUPPORTED:
      case ERROR_NOT_SAME_DEVICE:
      case ERROR_TOO_MANY_LINKS:
        return link_status::unsupported;
      default:
        return link_status::failed;
    }
  }

  bool file_replace(const char* from, const char* to) override {
    constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    const std::wstring wide_from = to_wide(from);
    const std::wstring wide_to = to_wide(to);
    release_input_named(to);
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    // A read-only file cannot be replaced. Its attribute is cleared for the
    // move, through a handle that still reaches the file afterwards (under
    // its other names), and set again through it, moved or not.
    const HANDLE old_file =
        CreateFileW(wide_to.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old_file == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO info{};
    bool moved = false;
    if (GetFileInformationByHandleEx(old_file, FileBasicInfo, &info, sizeof info) &&
        (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      FILE_BASIC_INFO writable = info;
      writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      if (SetFileInformationByHandle(old_file, FileBasicInfo, &writable, sizeof writable)) {
        moved = MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags) != 0;
        SetFileInformationByHandle(old_file, FileBasicInfo, &info, sizeof info);
      }
    }
    CloseHandle(old_file);
    return moved;
  }

  // Every rename here is written through to the disk before it returns, so
  // a directory holds nothing more to sync.
  bool dir_sync(const char*) override { return true; }

  void interrupts_install() override {
    if (!handler_installed_) handler_installed_ = SetConsoleCtrlHandler(on_console_event, TRUE);
  }

  void interrupt_removes(const char* path) override {
    interrupt_armed = 0;
    if (path == nullptr) return;
    const std::wstring wide = to_wide(path);
    if (wide.size() >= std::size(interrupt_path)) return;
    std::copy(wide.begin(), wide.end(), interrupt_path);
    interrupt_path[wide.size()] = L'\0';
    interrupt_armed = 1;
  }

  void interrupts_hold(bool hold) override {
    if (hold) {
      AcquireSRWLockExclusive(&names_lock);
    } else {
      ReleaseSRWLockExclusive(&names_lock);
    }
  }

  bool dir_exists(const char* path) override {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool dir_list(const char* path, std::vector<std::string>& names) override {
    std::string pattern = path;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
      pattern += '\\';
    pattern += '*';
    if (!dir_exists(path)) return false;
    return find_files(pattern, [&](const char* name) { names.emplace_back(name); });
  }

  bool expand_wildcards(const char* name, std::vector<std::string>& names) override {
    const std::string given = name;
    const std::size_t last = given.find_last_of("\\/:");
    const std::size_t base = last == std::string::npos ? 0 : last + 1;
    const std::string pattern = given.substr(base);
    if (pattern.find_first_of("*?") == std::string::npos) return false;
    const std::string dir = given.substr(0, base);
    std::size_t before = names.size();
    find_files(given, [&](const char* found) {
      if (wildcard_match(pattern.c_str(), found)) names.push_back(dir + found);
    });
    return names.size() > before;
  }

 private:
  // Windows gives no open file's name to another file. The input this run
  // holds is released just before the converted text takes its name; a run
  // that takes the input meanwhile finds at its own replacement that the
  // name no longer refers to the file it converted (file_is_named).
  void release_input_named(const char* name) {
    if (held_input_ == nullptr || held_input_->handle == INVALID_HANDLE_VALUE ||
        !is_plain_file_named(held_input_->handle, name))
      return;
    CloseHandle(held_input_->handle);
    held_input_->handle = INVALID_HANDLE_VALUE;
  }

  // The input from file_open_read, until it is closed.
  os_file* held_input_ = nullptr;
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

  bool handler_installed_ = false;
  bool stdin_console_ = false;
  bool stdout_console_ = false;
  bool stderr_console_ = false;
  HANDLE console_ = INVALID_HANDLE_VALUE;
  bool console_tried_ = false;
  WORD attributes_ = 0;
  bool saved_attributes_ = false;
};

}  // namespace

platform& native_platform() {
  static windows_platform instance;
  return instance;
}

std::wstring to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The sequence's length, its lowest code point and the lead's bits.
    std::size_t len = 1;
    char32_t min = 0;
    char32_t cp = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
      min = 0x80;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      min = 0x800;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      min = 0x10000;
      cp = lead & 0x07u;
    } else if (lead >= 0x80) {
      len = 0;  // a continuation byte or a lead that starts nothing valid
    }
    bool valid = len > 0 && i + len <= utf8.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    valid = valid && cp >= min && cp <= 0x10FFFF;
    if (!valid) {
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FFu)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string to_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t trail = static_cast<char16_t>(wide[i + 1]);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (trail - 0xDC00);
        ++i;
      }
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string code_page_to_utf8(std::string_view text, unsigned code_page) {
  std::string same(text);
  if (is_ascii(text.data(), text.size()) || text.size() > 0x7FFFFFFF) return same;
  const int len = static_cast<int>(text.size());
  const int wide_len = MultiByteToWideChar(code_page, 0, text.data(), len, nullptr, 0);
  if (wide_len <= 0) return same;
  std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
  if (MultiByteToWideChar(code_page, 0, text.data(), len, wide.data(), wide_len) != wide_len)
    return same;
  return to_utf8(wide);
}
