// The file operations on POSIX systems. Every call gives errno back as it
// stands, so the caller can say why it failed; the program's own codes
// (files.h) say what the system has no code for.
// The system calls that tests make fail go through a table (posix_files.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/system_error_text.h"

struct os_file {
  int fd;
};

std::string system_error_text(int code) {
  return std::strerror(code);
}

namespace {

// open() retried after interruptions; the descriptor or -1 with errno.
int open_retrying(const posix_calls& sys, const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = sys.open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// flock(LOCK_EX | LOCK_NB) retried after interruptions: 0, err_busy when
// another open file holds the lock, or errno.
int lock_now(int fd) {
  int rc = -1;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  return errno == EWOULDBLOCK ? err_busy : errno;
}

// What a stat says about a file.
file_identity identity_of(const struct stat& st) {
  file_identity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.links = static_cast<std::uint64_t>(st.st_nlink);
  id.owner = static_cast<std::uint32_t>(st.st_uid);
  id.plain = S_ISREG(st.st_mode);
  id.directory = S_ISDIR(st.st_mode);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// Whether the open `fd` is still the file that `path` names (the name
// itself, not a link's target): 0, err_changed, or errno.
int still_named(const posix_calls& sys, int fd, const char* path) {
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0 || sys.lstat(path, &named) != 0) return errno;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? 0 : err_changed;
}

// Makes reads and writes on `fd` wait again, after an open with O_NONBLOCK.
int clear_nonblock(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

// The directory to open for `dir`: "" is the current one.
const char* dir_name(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

// fsync() of a directory: a file system that has nothing of a directory's
// own to sync says EINVAL, which is no failure.
int sync_dir_fd(int fd) {
  int rc = -1;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || errno == EINVAL ? 0 : errno;
}

#ifdef __linux__
// The file system of a directory this user may not read (mode 0300) is
// synced through the nearest directory above it, on the same file system,
// that can be opened: syncfs() needs a descriptor that is more than a path.
// Where there is none (the directory is the top of its file system), every
// file system is synced.
int sync_fs_of(const posix_calls& sys, const char* dir) {
  const int at = open_retrying(sys, dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return errno;
  struct stat own {};
  if (::fstat(at, &own) != 0) {
    const int code = errno;
    ::close(at);
    return code;
  }
  std::string up = "..";
  int code = -1;
  for (int depth = 0; depth < 64 && code < 0; ++depth, up += "/..") {
    int fd = -1;
    do {
      fd = sys.openat(at, up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EACCES) continue;
      break;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == own.st_dev) {
      code = sys.syncfs(fd) == 0 ? 0 : errno;
    } else {
      ::close(fd);
      break;  // another file system: none above is this one
    }
    ::close(fd);
  }
  ::close(at);
  if (code < 0) {
    sys.sync();
    code = 0;
  }
  return code;
}
#endif

#ifdef __linux__
// The names of the extended attributes of `path` (the name itself), each
// ended by a NUL; ENOTSUP where its file system has none.
int list_xattrs(const posix_calls& sys, const char* path, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = sys.llistxattr(path, nullptr, 0);
    if (size < 0) return errno;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = sys.llistxattr(path, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: the list grew meanwhile
  }
}

// The value of the attribute `name` of `path`.
int get_xattr(const char* path, const char* name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = ::lgetxattr(path, name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = ::lgetxattr(path, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// Whether `code` says that a file system does not have attributes of that
// kind at all.
bool not_supported(int code) {
  return code == ENOTSUP || code == EOPNOTSUPP;
}

// The attribute of the access control list.
constexpr char acl_access[] = "system.posix_acl_access";

// Whether an attribute must be kept wherever the file system has it: the
// user's own, and the access control list. The rest (security.*, trusted.*,
// the other system.* ones) are kept where this user may set them.
bool must_keep(std::string_view name) {
  return name.substr(0, 5) == "user." || name == acl_access;
}

// Gives `fd` every extended attribute of `path`, and drops an access control
// list that `fd` has and `path` has not (one inherited from the directory's
// default list).
int copy_xattrs(const posix_calls& sys, int fd, const char* path) {
  std::vector<char> names;
  int code = list_xattrs(sys, path, names);
  if (not_supported(code)) return 0;  // none there to keep
  if (code != 0) return code;
  bool has_acl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::string_view view(name);
    at += view.size() + 1;
    if (view.empty() || view == "system.posix_acl_default") continue;  // directories only
    code = get_xattr(path, name, value);
    if (code == ENODATA) continue;  // removed meanwhile
    if (code != 0) {
      if (must_keep(view)) return code;
      continue;
    }
    if (view == acl_access) has_acl = true;
    if (sys.fsetxattr(fd, name, value.data(), value.size(), 0) == 0) continue;
    code = errno;
    if (not_supported(code)) continue;
    if (must_keep(view)) return code;
    if (code != EPERM && code != EACCES) return code;
  }
  if (!has_acl && sys.fremovexattr(fd, acl_access) != 0 && errno != ENODATA &&
      !not_supported(errno))
    return errno;
  return 0;
}
#endif

#if defined(__linux__) && defined(O_TMPFILE)
// Creates the file `path` already locked, where the file system can make a
// file without a name: it gets its name only once it is held, so that no
// other run's recovery can take it for a leftover meanwhile. ENOTSUP where
// this cannot be done (the caller creates the file by its name instead).
os_result<os_file*> create_locked(const posix_calls& sys, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open_retrying(sys, dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // No unnamed files here (EOPNOTSUPP), or a kernel that does not know
    // them (EISDIR, EINVAL).
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return {nullptr, ENOTSUP};
    return {nullptr, errno};
  }
  int code = sys.fchmod(fd, 0600) == 0 ? 0 : errno;
  if (code == 0) code = lock_now(fd);
  if (code == 0) {
    // The name is made the way O_EXCL makes it: never over a name that
    // exists, a link among them.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (sys.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
      code = errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0 ? ENOTSUP : errno;
  }
  if (code != 0) {
    ::close(fd);
    return {nullptr, code};
  }
  return {new os_file{fd}, 0};
}
#endif

class posix_files final : public files {
 public:
  explicit posix_files(const posix_calls& calls) : sys_(calls) {}

  os_result<os_file*> open_read(const std::string& path) override {
    // Only a plain file is an input: a link, a FIFO, a device or a directory
    // is refused before it is opened, and again after (the name may change
    // in between). O_NOFOLLOW refuses a link at the name; O_NONBLOCK keeps a
    // FIFO put there meanwhile from blocking the open.
    struct stat st {};
    if (sys_.lstat(path.c_str(), &st) != 0) return {nullptr, errno};
    if (!S_ISREG(st.st_mode)) return {nullptr, err_not_plain};
    const int fd = open_retrying(sys_, path.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {nullptr, errno == ELOOP ? err_not_plain : errno};
    int code = 0;
    if (::fstat(fd, &st) != 0) {
      code = errno;
    } else if (!S_ISREG(st.st_mode)) {
      code = err_not_plain;
    } else {
      code = clear_nonblock(fd);
    }
    // Held locked, the file is converted by this run alone. It must still be
    // the file the name refers to: a run that has just replaced it released
    // it, and its text is now the backup.
    if (code == 0) code = lock_now(fd);
    if (code == 0) {
      code = still_named(sys_, fd, path.c_str());
      if (code == err_changed) code = err_busy;
    }
    if (code != 0) {
      ::close(fd);
      return {nullptr, code};
    }
    return {new os_file{fd}, 0};
  }

  os_result<file_identity> identify(os_file* file) override {
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return {{}, errno};
    return {identity_of(st), 0};
  }

  os_result<file_identity> identify(const std::string& path) override {
    struct stat st {};
    if (sys_.lstat(path.c_str(), &st) != 0) return {{}, errno};
    return {identity_of(st), 0};
  }

  os_result<std::size_t> read(os_file* file, char* buf, std::size_t cap) override {
    for (;;) {
      const ssize_t n = ::read(file->fd, buf, cap);
      if (n >= 0) return {static_cast<std::size_t>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  os_result<std::uint64_t> size(os_file* file) override {
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return {0, errno};
    return {static_cast<std::uint64_t>(st.st_size), 0};
  }

  os_result<os_file*> create_new(const std::string& path) override {
#if defined(__linux__) && defined(O_TMPFILE)
    if (const os_result<os_file*> made = create_locked(sys_, path); made || made.error != ENOTSUP)
      return made;
#endif
    // O_EXCL: this run made the file, and a link at the name is never
    // followed (EEXIST, as for any name that exists).
    const int fd = open_retrying(
        sys_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return {nullptr, errno};
    // Another run that finds the name may hold the lock for a moment, to see
    // whether the file is a stale one: that run then finds it locked or
    // gone, and this one tries again until it has the lock.
    int code = err_busy;
    for (int attempt = 0; attempt < 200 && code == err_busy; ++attempt) {
      code = lock_now(fd);
      if (code == err_busy) std::this_thread::yield();
    }
    // A run that took the file for a stale one may have removed it before
    // this run had the lock.
    if (code == 0) {
      code = still_named(sys_, fd, path.c_str());
      if (code == err_changed || code == ENOENT) code = err_busy;
    }
    // Held and still named, the file is this run's alone: a failure from
    // here on removes it, so that no empty file is left. The mode is set
    // again, as the umask may have taken bits from it.
    if (code == 0 && sys_.fchmod(fd, 0600) != 0) {
      code = errno;
      ::unlink(path.c_str());
    }
    if (code != 0) {
      ::close(fd);
      return {nullptr, code};
    }
    return {new os_file{fd}, 0};
  }

  int remove_stale(const std::string& path) override {
    const os_result<os_file*> held = open_leftover(path);
    if (!held) return held.error;
    // Removed while it is held: a run that has just made a file of this name
    // takes its lock only after this, and then finds its name gone.
    const int code = ::unlink(path.c_str()) == 0 ? 0 : errno;
    close(held.value);
    return code;
  }

  os_result<os_file*> open_leftover(const std::string& path) override {
    struct stat named {};
    if (sys_.lstat(path.c_str(), &named) != 0) return {nullptr, errno};
    if (!S_ISREG(named.st_mode)) return {nullptr, err_not_plain};
    if (named.st_uid != ::geteuid()) return {nullptr, err_foreign};
    // A live run holds its files locked. A file may have the permissions of
    // the input it was made for: opened for writing when it cannot be read.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open_retrying(sys_, path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) fd = open_retrying(sys_, path.c_str(), O_WRONLY | flags);
    if (fd < 0) return {nullptr, errno == ELOOP ? err_not_plain : errno};
    struct stat held {};
    int code = ::fstat(fd, &held) == 0 ? 0 : errno;
    if (code == 0 && (held.st_dev != named.st_dev || held.st_ino != named.st_ino))
      code = err_busy;  // the name changed meanwhile: another run is at work
    if (code == 0) code = clear_nonblock(fd);
    if (code == 0) code = lock_now(fd);
    if (code == 0) code = still_named(sys_, fd, path.c_str()) == 0 ? 0 : err_busy;
    if (code != 0) {
      ::close(fd);
      return {nullptr, code};
    }
    return {new os_file{fd}, 0};
  }

  int write(os_file* file, const char* buf, std::size_t n) override {
    while (n > 0) {
      const ssize_t done = sys_.write(file->fd, buf, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (done == 0) return EIO;
      buf += done;
      n -= static_cast<std::size_t>(done);
    }
    return 0;
  }

  int sync(os_file* file) override {
    int rc = -1;
    do {
      rc = ::fsync(file->fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
  }

  int copy_metadata(os_file* file, const std::string& path) override {
    struct stat st {};
    if (sys_.lstat(path.c_str(), &st) != 0) return errno;
    // Only the superuser may give a file away; the owner may still give it
    // a group of their own. Either way the file stays this user's to use.
    // A group that cannot be set either is no failure.
    if (::fchown(file->fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(file->fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
    // After the owner: a change of owner clears the set-user-ID bits.
    if (sys_.fchmod(file->fd, st.st_mode & 07777) != 0) return errno;
#ifdef __linux__
    // The access control list follows the mode, whose group bits it sets
    // as its mask.
    return copy_xattrs(sys_, file->fd, path.c_str());
#else
    return 0;
#endif
  }

  int close(os_file* file) override {
    const int rc = ::close(file->fd);
    const int code = rc == 0 || errno == EINTR ? 0 : errno;  // after EINTR the fd is gone
    delete file;
    return code;
  }

  // An open file blocks no rename or removal here, and nothing names who
  // holds one.
  std::string holder_of(const std::string&) override {
    return "";
  }

  bool names_fold_case() override {
    return false;
  }

  bool exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  int remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  bool link_unsupported(int code) override {
    // No hard links on this file system, or none that this user may make
    // (EPERM also stands for protected hard links), or no more of them.
    return code == EPERM || code == EOPNOTSUPP || code == ENOTSUP || code == ENOSYS ||
           code == EMLINK || code == EXDEV;
  }

  int rename_new(const std::string& from, const std::string& to) override {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned rename_noreplace = 1U << 0;  // RENAME_NOREPLACE of <linux/fs.h>
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), rename_noreplace) ==
        0)
      return 0;
    if (!exchange_unsupported(errno)) return errno;
#endif
    // A second name, then the first one goes: the link fails on a name that
    // exists. Without links, a rename onto a name found free.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (!link_unsupported(errno)) return errno;
    if (exists(to)) return EEXIST;
    return replace(from, to);
  }

  int replace(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int exchange(const std::string& a, const std::string& b) override {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned rename_exchange = 1U << 1;  // RENAME_EXCHANGE of <linux/fs.h>
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), rename_exchange) == 0
               ? 0
               : errno;
#else
    static_cast<void>(a);
    static_cast<void>(b);
    return ENOSYS;
#endif
  }

  bool exchange_unsupported(int code) override {
    return code == ENOSYS || code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP;
  }

  int dir_sync(const std::string& dir) override {
    const int fd = open_retrying(sys_, dir_name(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
#ifdef __linux__
      if (errno == EACCES) return sync_fs_of(sys_, dir_name(dir));
#endif
      return errno;
    }
    const int code = sync_dir_fd(fd);
    ::close(fd);
    return code;
  }

  std::size_t open_files_max() override {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      return std::size_t{1} << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
  }

  os_result<std::string> current_dir() override {
    os_result<std::string> dir;
    // A buffer twice as large until the name fits.
    for (std::size_t cap = 256;; cap *= 2) {
      dir.value.resize(cap);
      if (::getcwd(dir.value.data(), cap) != nullptr) {
        dir.value.resize(std::strlen(dir.value.c_str()));
        return dir;
      }
      if (errno != ERANGE) {
        dir.error = errno;
        dir.value.clear();
        return dir;
      }
    }
  }

  bool dir_exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  os_result<std::vector<dir_entry>> dir_list(const std::string& path) override {
    os_result<std::vector<dir_entry>> result;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      result.error = errno;
      return result;
    }
    const int fd = ::dirfd(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") {
        errno = 0;
        continue;
      }
      dir_entry found{std::string(name), dir_entry::type::other};
      unsigned char kind = entry->d_type;
      if (kind == DT_UNKNOWN) {
        // The file system does not say: the entry itself, not a link's target.
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          kind = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        } else if (errno == ENOENT) {
          errno = 0;
          continue;  // removed meanwhile
        }
      }
      if (kind == DT_REG) found.kind = dir_entry::type::file;
      if (kind == DT_DIR) found.kind = dir_entry::type::directory;
      result.value.push_back(std::move(found));
      errno = 0;
    }
    result.error = errno;
    ::closedir(dir);
    if (result.error != 0) result.value.clear();
    return result;
  }

  // The shell expands wildcards on POSIX.
  std::vector<std::string> expand_wildcards(const std::string&) override {
    return {};
  }

 private:
  posix_calls sys_;
};

}  // namespace

posix_calls system_calls() {
  posix_calls calls{};
  calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  calls.openat = [](int dir, const char* path, int flags) { return ::openat(dir, path, flags); };
  calls.lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); };
  calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  calls.write = [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); };
#ifdef __linux__
  calls.syncfs = [](int fd) { return ::syncfs(fd); };
  calls.sync = [] { ::sync(); };
  calls.llistxattr = [](const char* path, char* list, std::size_t size) {
    return ::llistxattr(path, list, size);
  };
  calls.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
  };
  calls.fremovexattr = [](int fd, const char* name) { return ::fremovexattr(fd, name); };
  calls.linkat = [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
    return ::linkat(from_dir, from, to_dir, to, flags);
  };
#endif
  return calls;
}

std::unique_ptr<files> make_posix_files(const posix_calls& calls) {
  return std::make_unique<posix_files>(calls);
}

files& native_files() {
  static posix_files instance(system_calls());
  return instance;
}
