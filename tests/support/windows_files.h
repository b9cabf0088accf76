// Windows file system operations for the tests that std::filesystem lacks,
// declared without windows.h so that tests using the line store's TRUE and
// FALSE can call them. Defined on Windows only.
#pragma once

#include <string>

// File attributes, as GetFileAttributes gives them.
inline constexpr unsigned long win_readonly = 0x1;
inline constexpr unsigned long win_hidden = 0x2;
inline constexpr unsigned long win_system = 0x4;
inline constexpr unsigned long win_archive = 0x20;
inline constexpr unsigned long win_normal = 0x80;
inline constexpr unsigned long win_reparse_point = 0x400;
// No file at the name.
inline constexpr unsigned long win_missing = 0xFFFFFFFF;

// The attributes of `path` (win_missing when there is nothing).
unsigned long win_attributes(const std::string& path);
// Sets the attributes of `path`; false when the system refuses.
bool win_set_attributes(const std::string& path, unsigned long attributes);

// Makes `link` a symbolic link (a reparse point) to the file `target`; false
// when the system makes none (Wine does not, Windows only in developer mode
// or with the privilege).
bool win_make_symlink(const std::string& target, const std::string& link);

// How a test holds a file open, as another program might.
enum class win_hold_kind {
  exclusive,  // reading and writing, shared with nobody
  no_delete,  // reading, shared for reading and writing but not deletion, as a
              // virus scanner or a backup agent holds a file
};

// Holds a file open until released or destroyed.
class win_file_hold {
 public:
  win_file_hold(const std::string& path, win_hold_kind kind);
  ~win_file_hold();
  win_file_hold(const win_file_hold&) = delete;
  win_file_hold& operator=(const win_file_hold&) = delete;

  bool held() const;
  // Lets the file go.
  void release();

 private:
  void* handle_;
};

// Renames `from` to `to` as the program does; on failure `*error` receives the
// system's error code.
bool win_move(const std::string& from, const std::string& to, unsigned long* error);
// The system's error code for "the file cannot be moved to another disk".
inline constexpr unsigned long win_not_same_device = 17;
