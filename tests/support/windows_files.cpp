#include "support/windows_files.h"

#include <windows.h>

unsigned long win_attributes(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}

bool win_set_attributes(const std::string& path, unsigned long attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != 0;
}

bool win_make_symlink(const std::string& target, const std::string& link) {
  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE: allowed in developer mode.
  constexpr DWORD unprivileged = 0x2;
  // Systems that do not know the flag refuse the call, so a second try goes without it.
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), unprivileged) &&
      !CreateSymbolicLinkA(link.c_str(), target.c_str(), 0))
    return false;
  // Some systems report success and make nothing.
  const DWORD attributes = GetFileAttributesA(link.c_str());
  // The invalid value has every bit set, so the reparse bit alone would also be found for a
  // missing link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

win_file_hold::win_file_hold(const std::string& path, win_hold_kind kind)
    : handle_(kind == win_hold_kind::exclusive
                  ? CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                  : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

win_file_hold::~win_file_hold() {
  release();
}

bool win_file_hold::held() const {
  return handle_ != INVALID_HANDLE_VALUE;
}

void win_file_hold::release() {
  if (held()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool win_move(const std::string& from, const std::string& to, unsigned long* error) {
  // With no flags, the move fails if `to` exists or lies on another volume.
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  *error = GetLastError();
  return false;
}
