// The system calls of the POSIX file layer that fail in ways no file system
// here fails on demand (EDQUOT, ESTALE, a short write, EIO from a folder's
// parent), or whose use cannot be seen from outside (a file system synced as
// a whole). The layer makes them through a table of its own: the system's
// functions for native_files(), others for a layer a test makes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "platform/files.h"

// The calls, with the system's signatures (open and openat without their
// variadic form): a failure gives -1 and sets errno.
struct posix_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dir, const char* path, int flags);
  int (*lstat)(const char* path, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
#ifdef __linux__
  int (*syncfs)(int fd);
  void (*sync)();
  ssize_t (*llistxattr)(const char* path, char* list, std::size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  int (*fremovexattr)(int fd, const char* name);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
#endif
};

// The system's own functions.
posix_calls system_calls();

// A file layer like native_files() that makes its calls through `calls`.
std::unique_ptr<files> make_posix_files(const posix_calls& calls);
