// The file operations on Windows. Names reach the system through the wide
// ("W") functions, converted by to_wide; every call gives GetLastError back
// as it stands, or the program's own code (error_codes.h).
#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/files.h"
#include "platform/hold_wait.h"
#include "platform/wide_names.h"
#include "platform/windows/file_holders.h"
#include "platform/windows/windows_files.h"

// The arguments reach the program as they stand: no wildcard expansion by
// the C runtime (on POSIX the shell does that, and quoting prevents it);
// expand_wildcards does it where the program wants it.
extern "C" {
int _dowildcard = 0;
}

struct os_file {
  HANDLE handle;
  std::string path;        // the name it was opened with
  bool input;              // opened by open_read
  std::uint64_t volume{};  // an input's file: its volume and file index, which no rename
  std::uint64_t index{};   // changes, looked up once at its open
};

namespace {

// The category of GetLastError's codes. The texts are FormatMessage's, in
// UTF-8: the C runtime's own category gives them in the console's code
// page, if at all.
class windows_error_category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int value) const override {
    wchar_t text[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(value), 0, text,
                                   static_cast<DWORD>(std::size(text)), nullptr);
    if (n == 0) return "system error " + std::to_string(value);
    std::string utf8 = to_utf8(std::wstring_view(text, n));
    // The system's texts end with a full stop and a line end.
    while (!utf8.empty() &&
           (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' || utf8.back() == '.'))
      utf8.pop_back();
    return utf8;
  }
};

}  // namespace

const std::error_category& os_category() {
  static const windows_error_category category;
  return category;
}

namespace {

// The largest count one ReadFile or WriteFile call is given.
constexpr std::size_t io_chunk_max = 1U << 30;

// The attributes of the input that the converted file takes over. The
// archive bit is always set on it: the text is new, and a backup must see it.
constexpr DWORD copied_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The last error as a code.
std::error_code last_error() {
  return os_error(static_cast<int>(GetLastError()));
}

// What identifies an open file, and its attributes; no error, or the error.
std::error_code identify_handle(HANDLE handle, file_identity* id, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return last_error();
  const bool reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  id->device = info.dwVolumeSerialNumber;
  id->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->links = info.nNumberOfLinks;
  id->owner = 0;
  id->plain = !reparse && !dir && GetFileType(handle) == FILE_TYPE_DISK;
  id->directory = dir && !reparse;
  id->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // 100-nanosecond intervals.
  id->modified = static_cast<std::int64_t>(
                     (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                     info.ftLastWriteTime.dwLowDateTime) *
                 100;
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return {};
}

// What the name refers to now (a link itself, not its target), without
// reading or writing it: asking for the attributes alone is allowed whatever
// the sharing of the handles already open.
std::error_code identify_name(const std::string& name, file_identity* id) {
  const HANDLE handle =
      CreateFileW(to_wide(name).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  const std::error_code code = identify_handle(handle, id, nullptr);
  CloseHandle(handle);
  return code;
}

// Whether `handle` is a plain file on a disk and still the file that `name`
// refers to: no error, own_error::not_plain, own_error::changed, or the
// error.
std::error_code plain_and_named(HANDLE handle, const std::string& name) {
  file_identity held;
  file_identity named;
  if (const std::error_code code = identify_handle(handle, &held, nullptr)) return code;
  if (!held.plain) return own_error::not_plain;
  if (const std::error_code code = identify_name(name, &named)) return code;
  if (!held.same_file(named)) return own_error::changed;
  return {};
}

// Locks the open `handle` against other runs, without waiting, once it is
// known to be a plain file on a disk (a device name, "con" or "com1", would
// wait for the user or give no text) that `name` still refers to: busy when
// another run holds its lock, or when the name has gone to another file
// meanwhile (a run that has just replaced it released it).
std::error_code lock_as_named(HANDLE handle, const std::string& name) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return own_error::not_plain;
  OVERLAPPED whole{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                  MAXDWORD, &whole)) {
    const std::error_code code = last_error();
    return code == os_error(ERROR_LOCK_VIOLATION) ? std::error_code(own_error::busy) : code;
  }
  const std::error_code code = plain_and_named(handle, name);
  return code == own_error::changed ? std::error_code(own_error::busy) : code;
}

// Whether the attributes say a directory or a link (reparse point).
bool no_plain_file(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// The code of an open of `name` for its deletion alone, whatever the others
// share (none when it opens): ERROR_SHARING_VIOLATION while another program
// holds the file without sharing its deletion (this program's own handles
// always share it), ERROR_ACCESS_DENIED when this user may not remove it
// (a folder too, and a file whose removal is pending).
std::error_code delete_access(const std::wstring& name) {
  const HANDLE handle =
      CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  CloseHandle(handle);
  return {};
}

// Whether this user may add entries to the folder that holds `name`: the
// system's own access check, an open of the folder for that right alone.
// Where the folder cannot be told, it counts as writable.
bool may_write_folder(const std::wstring& name) {
  std::wstring folder = full_path(name);
  const std::size_t last = folder.find_last_of(L"\\/");
  if (last == std::wstring::npos) return true;
  // A drive's root keeps its separator ("C:\").
  folder.resize(last == 2 && folder[1] == L':' ? last + 1 : last);
  const HANDLE dir = CreateFileW(folder.c_str(), FILE_ADD_FILE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return last_error() != os_error(ERROR_ACCESS_DENIED);
  CloseHandle(dir);
  return true;
}

// Whether a step on the file `name` that failed with `code` may have met
// another program's passing hold of it: a sharing or a lock violation
// always; ERROR_ACCESS_DENIED, which a rename onto a file open elsewhere
// gives, unless this user may not remove the file or may not write its
// folder, which no wait mends, so that a batch of such files fails at once.
bool may_be_held(std::error_code code, const std::wstring& name) {
  if (is_os_error(code, {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION})) return true;
  if (code != os_error(ERROR_ACCESS_DENIED)) return false;
  return delete_access(name) != os_error(ERROR_ACCESS_DENIED) && may_write_folder(name);
}

// Calls `take` with every entry the search for `pattern` finds ("." and ".."
// left out); no error, or the error of the search (none found is no error).
template <typename take_entry>
std::error_code find_entries(const std::string& pattern, take_entry take) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(to_wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const std::error_code code = last_error();
    if (code == os_error(ERROR_FILE_NOT_FOUND)) return {};
    return code;
  }
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") take(found);
  } while (FindNextFileW(search, &found));
  const std::error_code code = last_error();
  FindClose(search);
  if (code == os_error(ERROR_NO_MORE_FILES)) return {};
  return code;
}

// Whether `name` matches `pattern`, where "*" stands for any run of
// characters and "?" for one, without regard to the case of ASCII letters.
// The system's own match also tries the short 8.3 names ("*.txt" finds
// "a.txta" by "A~1.TXT"), so every name it finds is matched again here.
bool wildcard_match(const char* pattern, const char* name) {
  const char* star = nullptr;  // the last "*" seen, and the name's position then
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' &&
               (*pattern == '?' || ascii_lower(*pattern) == ascii_lower(*name))) {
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

// One try of `step` (a move onto the file `name`, or its removal). A
// read-only file can be neither replaced nor removed; on POSIX a file's own
// permissions keep neither from happening, and here neither does the
// attribute: where the step is refused, the attribute is cleared for a
// second go and given back afterwards through the same handle, so that the
// file keeps it under whatever names it still has. A read-only file whose
// attribute cannot be cleared is refused for good, and is no hold.
template <typename Step>
hold_try try_step(const std::wstring& name, Step step) {
  if (step()) return {};
  std::error_code code = last_error();
  if (code == os_error(ERROR_ACCESS_DENIED)) {
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      FILE_BASIC_INFO info{};
      if (GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
          (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
          (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        FILE_BASIC_INFO writable = info;
        writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (!SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) {
          CloseHandle(file);
          return {os_error(ERROR_ACCESS_DENIED), false};
        }
        code = step() ? std::error_code() : last_error();
        SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
      }
      CloseHandle(file);
    }
  }
  return {code, code && may_be_held(code, name)};
}

// Whether a failure to read or set a security descriptor only says that this
// user, or this file system, does not allow it.
bool security_not_permitted(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD ||
         code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION ||
         code == ERROR_INVALID_OWNER;
}

// Gives the open file the owner, group and access control list of `path`
// where this user may.
std::error_code copy_security(HANDLE handle, const std::string& path) {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring wide = to_wide(path);
  DWORD code = GetNamedSecurityInfoW(
      wide.data(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
      &group, &dacl, nullptr, &sd);
  if (code != ERROR_SUCCESS) {
    if (security_not_permitted(code)) return {};
    return os_error(static_cast<int>(code));
  }
  // No list at all would give everyone every right: the file keeps the one
  // it took from its directory.
  if (dacl != nullptr) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    code = SetSecurityInfo(handle, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    if (security_not_permitted(code)) code = ERROR_SUCCESS;
  }
  // The owner and the group need a handle with that right; without it, or
  // where the user may not give the file away, they stay this user's.
  const HANDLE owner_handle = ReOpenFile(handle, WRITE_OWNER | READ_CONTROL,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (owner_handle != INVALID_HANDLE_VALUE) {
    if (SetSecurityInfo(owner_handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner, group,
                        nullptr, nullptr) != ERROR_SUCCESS)
      SetSecurityInfo(owner_handle, SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, nullptr, group,
                      nullptr, nullptr);
    CloseHandle(owner_handle);
  }
  LocalFree(sd);
  return os_error(static_cast<int>(code));
}

class windows_files final : public files {
 public:
  explicit windows_files(wait_clock& clock) : clock_(clock) {}

  os_result<os_file*> open_read(const std::string& path) override {
    // A link (reparse point) or a directory is no input, and is not opened.
    const std::wstring wide = to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {nullptr, last_error()};
    if (no_plain_file(attributes)) return {nullptr, own_error::not_plain};
    // Others may read it meanwhile, and this run may rename the file and
    // link it to another name while it holds it. A sharing violation tells
    // of a holder that shares no reading. Another run holds its converted
    // file so from the moment it has taken the input's name until it closes
    // it: the file is busy at once, as a run's lock below makes it. A holder
    // that does not share the file's deletion either is no run of this
    // program, whose handles always share it, but another program, and its
    // hold is waited out.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const std::error_code opened = wait_out_hold(clock_, [&]() -> hold_try {
      handle = CreateFileW(
          wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle != INVALID_HANDLE_VALUE) return {};
      const std::error_code code = last_error();
      const std::error_code sharing = os_error(ERROR_SHARING_VIOLATION);
      return {code, code == sharing && delete_access(wide) == sharing};
    });
    if (opened == os_error(ERROR_SHARING_VIOLATION)) return {nullptr, own_error::busy};
    if (opened) return {nullptr, opened};
    // Held locked, the file is converted by this run alone. A lock held
    // elsewhere is a live run's, and the file is busy at once.
    if (const std::error_code code = lock_as_named(handle, path); code) {
      CloseHandle(handle);
      return {nullptr, code};
    }
    file_identity id;
    if (const std::error_code code = identify_handle(handle, &id, nullptr); code) {
      CloseHandle(handle);
      return {nullptr, code};
    }
    auto* file = new os_file{handle, path, true, id.device, id.inode};
    const std::lock_guard<std::mutex> lock(inputs_mutex_);
    inputs_.push_back(file);
    return {file, {}};
  }

  os_result<file_identity> identify(os_file* file) override {
    os_result<file_identity> id;
    if (file->handle == INVALID_HANDLE_VALUE) {
      id.error = os_error(ERROR_INVALID_HANDLE);
    } else {
      id.error = identify_handle(file->handle, &id.value, nullptr);
    }
    return id;
  }

  os_result<file_identity> identify(const std::string& path) override {
    os_result<file_identity> id;
    id.error = identify_name(path, &id.value);
    return id;
  }

  os_result<std::size_t> read(os_file* file, char* buf, std::size_t cap) override {
    if (file->handle == INVALID_HANDLE_VALUE) return {0, os_error(ERROR_INVALID_HANDLE)};
    const auto part = static_cast<DWORD>(std::min(cap, io_chunk_max));
    DWORD n = 0;
    if (!ReadFile(file->handle, buf, part, &n, nullptr)) return {0, last_error()};
    return {n, {}};
  }

  os_result<std::size_t> read_at(os_file* file, std::uint64_t offset, char* buf,
                                 std::size_t cap) override {
    if (file->handle == INVALID_HANDLE_VALUE) return {0, os_error(ERROR_INVALID_HANDLE)};
    const auto part = static_cast<DWORD>(std::min(cap, io_chunk_max));
    // On a handle opened for synchronous use, the offset of an OVERLAPPED
    // says where the read starts.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(file->handle, buf, part, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return {0, {}};
      return {0, last_error()};
    }
    return {n, {}};
  }

  os_result<std::uint64_t> size(os_file* file) override {
    LARGE_INTEGER bytes{};
    if (file->handle == INVALID_HANDLE_VALUE) return {0, os_error(ERROR_INVALID_HANDLE)};
    if (!GetFileSizeEx(file->handle, &bytes)) return {0, last_error()};
    return {static_cast<std::uint64_t>(bytes.QuadPart), {}};
  }

  os_result<os_file*> create_new(const std::string& path) override {
    // No sharing but deletion: while this run holds the file, another run's
    // open fails, yet this run may rename and remove it while it is open.
    // The open without sharing is the lock. CREATE_NEW refuses any name in
    // use, a link (reparse point) too. The file takes the access rights its
    // directory gives new files until copy_metadata gives it the input's.
    // No hold is waited out here: a free name has no holder, and a taken one
    // is refused at once, for the caller to try another name, or to remove
    // the stale file.
    const HANDLE handle =
        CreateFileW(to_wide(path).c_str(),
                    GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL |
                        WRITE_DAC | DELETE,
                    FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {nullptr, last_error()};
    return {new os_file{handle, path, false}, {}};
  }

  std::error_code remove_stale(const std::string& path) override {
    const os_result<os_file*> held = open_leftover(path);
    if (!held) return held.error;
    // A run that made the file holds it from the moment it exists, without
    // sharing its deletion: this open fails then. Nothing is waited for
    // here: a stale file that another program holds is left for a later run.
    const std::error_code code = remove_once(to_wide(path)).code;
    close(held.value);
    if (code == os_error(ERROR_SHARING_VIOLATION)) return own_error::busy;
    return code;
  }

  os_result<os_file*> open_leftover(const std::string& path) override {
    const std::wstring wide = to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {nullptr, last_error()};
    if (no_plain_file(attributes)) return {nullptr, own_error::not_plain};
    // A live run holds the files it made without sharing them: this open
    // fails then. Its input, which it shares, it holds locked: so does a
    // pending backup of it, the same file.
    const HANDLE handle = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const std::error_code code = last_error();
      if (code == os_error(ERROR_SHARING_VIOLATION)) return {nullptr, own_error::busy};
      return {nullptr, code};
    }
    if (const std::error_code code = lock_as_named(handle, path); code) {
      CloseHandle(handle);
      return {nullptr, code};
    }
    return {new os_file{handle, path, false}, {}};
  }

  std::error_code write(os_file* file, const char* buf, std::size_t n) override {
    while (n > 0) {
      const auto part = static_cast<DWORD>(std::min(n, io_chunk_max));
      DWORD done = 0;
      if (!WriteFile(file->handle, buf, part, &done, nullptr)) return last_error();
      if (done == 0) return os_error(ERROR_WRITE_FAULT);
      buf += done;
      n -= done;
    }
    return {};
  }

  std::error_code sync(os_file* file) override {
    if (!FlushFileBuffers(file->handle)) return last_error();
    return {};
  }

  std::error_code copy_metadata(os_file* file, const std::string& path) override {
    if (const std::error_code code = copy_security(file->handle, path)) return code;
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    FILE_BASIC_INFO info{};  // zero times: left as they are
    info.FileAttributes = (attributes & copied_attributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (!SetFileInformationByHandle(file->handle, FileBasicInfo, &info, sizeof info))
      return last_error();
    return {};
  }

  std::error_code close(os_file* file) override {
    if (file->input) {
      const std::lock_guard<std::mutex> lock(inputs_mutex_);
      inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), file), inputs_.end());
    }
    std::error_code code;
    if (file->handle != INVALID_HANDLE_VALUE && !CloseHandle(file->handle)) code = last_error();
    delete file;
    return code;
  }

  std::string holder_of(const std::string& path) override { return file_holders(to_wide(path)); }

  bool names_fold_case() override { return true; }

  bool exists(const std::string& path) override {
    return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::error_code remove(const std::string& path) override {
    const std::wstring name = to_wide(path);
    return wait_out_hold(clock_, [&] { return remove_once(name); });
  }

  std::error_code link(const std::string& from, const std::string& to) override {
    // Another name of a file that another program holds without sharing
    // its deletion could no more be removed than the file could be
    // replaced, until the hold ends: the hold is waited out first, and past
    // the wait no name is made.
    const std::wstring source = to_wide(from);
    const std::error_code held = wait_out_hold(clock_, [&]() -> hold_try {
      const std::error_code code = delete_access(source);
      if (code != os_error(ERROR_SHARING_VIOLATION)) return {};
      return {code, true};
    });
    if (held) return held;
    if (!CreateHardLinkW(to_wide(to).c_str(), source.c_str(), nullptr)) return last_error();
    return {};
  }

  bool link_unsupported(std::error_code code) override {
    // FAT and exFAT, network shares without them, another volume, too many
    // links.
    return is_os_error(code, {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_NOT_SAME_DEVICE,
                              ERROR_TOO_MANY_LINKS});
  }

  std::error_code replace(const std::string& from, const std::string& to) override {
    const std::wstring wide_from = to_wide(from);
    const std::wstring wide_to = to_wide(to);
    release_input_named(to);
    return wait_out_hold(clock_, [&] { return replace_once(wide_from, wide_to); });
  }

  std::error_code rename_new(const std::string& from, const std::string& to) override {
    const std::wstring wide_from = to_wide(from);
    const std::wstring wide_to = to_wide(to);
    return wait_out_hold(clock_, [&]() -> hold_try {
      if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
      const std::error_code code = last_error();
      return {code, may_be_held(code, wide_from)};
    });
  }

  // Windows swaps no two names in one step.
  std::error_code exchange(const std::string&, const std::string&) override {
    return os_error(ERROR_NOT_SUPPORTED);
  }

  bool exchange_unsupported(std::error_code code) override {
    return is_os_error(code, {ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION});
  }

  // Every rename here is written through to the disk before it returns, so
  // a directory holds nothing more to sync.
  std::error_code dir_sync(const std::string&) override { return {}; }

  // Windows gives a process handles by the million.
  std::size_t open_files_max() override { return std::size_t{1} << 20; }

  os_result<std::string> current_dir() override {
    os_result<std::string> dir;
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
      if (n == 0) {
        dir.error = last_error();
        return dir;
      }
      // Too small, the call gives the size it needs, its null included.
      if (n < wide.size()) {
        wide.resize(n);
        dir.value = to_utf8(wide);
        return dir;
      }
      wide.resize(n);
    }
  }

  bool dir_exists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  os_result<std::vector<dir_entry>> dir_list(const std::string& path) override {
    os_result<std::vector<dir_entry>> result;
    if (!dir_exists(path)) {
      result.error = os_error(exists(path) ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
      return result;
    }
    std::string pattern = path;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
      pattern += '\\';
    pattern += '*';
    result.error = find_entries(pattern, [&](const WIN32_FIND_DATAW& found) {
      dir_entry entry{to_utf8(found.cFileName), dir_entry::type::other};
      const DWORD attributes = found.dwFileAttributes;
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        entry.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? dir_entry::type::directory
                                                                  : dir_entry::type::file;
      result.value.push_back(std::move(entry));
    });
    if (result.error) result.value.clear();
    return result;
  }

  std::vector<std::string> expand_wildcards(const std::string& given) override {
    std::vector<std::string> names;
    const std::size_t last = given.find_last_of("\\/:");
    const std::size_t base = last == std::string::npos ? 0 : last + 1;
    const std::string pattern = given.substr(base);
    if (pattern.find_first_of("*?") == std::string::npos) return names;
    const std::string dir = given.substr(0, base);
    find_entries(given, [&](const WIN32_FIND_DATAW& found) {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
      const std::string name = to_utf8(found.cFileName);
      if (wildcard_match(pattern.c_str(), name.c_str())) names.push_back(dir + name);
    });
    return names;
  }

 private:
  // One try of a removal, and of a rename onto a name that may be taken.
  static hold_try remove_once(const std::wstring& name) {
    return try_step(name, [&] { return DeleteFileW(name.c_str()) != 0; });
  }
  static hold_try replace_once(const std::wstring& from, const std::wstring& to) {
    constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return try_step(to, [&] { return MoveFileExW(from.c_str(), to.c_str(), flags) != 0; });
  }

  // Windows gives no open file's name to another file. An input this run
  // holds is released just before the converted text takes its name; a run
  // that takes the input meanwhile finds at its own replacement that the
  // name no longer refers to the file it converted.
  // The name is looked up once, and each held input compared with it by
  // the identity of its file, whatever spelling of the name it was opened
  // by: a batch holds many inputs, and each of its renames asks.
  void release_input_named(const std::string& name) {
    file_identity named;
    if (identify_name(name, &named)) return;
    const std::lock_guard<std::mutex> lock(inputs_mutex_);
    for (os_file* file : inputs_) {
      if (file->handle == INVALID_HANDLE_VALUE || file->volume != named.device ||
          file->index != named.inode)
        continue;
      CloseHandle(file->handle);
      file->handle = INVALID_HANDLE_VALUE;
    }
  }

  wait_clock& clock_;  // what holds are waited out on
  std::mutex inputs_mutex_;
  std::vector<os_file*> inputs_;  // the files from open_read, until closed
};

}  // namespace

files& native_files() {
  static windows_files instance(steady_wait_clock());
  return instance;
}

std::unique_ptr<files> make_windows_files(wait_clock& clock) {
  return std::make_unique<windows_files>(clock);
}
