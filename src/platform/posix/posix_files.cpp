// The file operations on POSIX systems. Every call gives errno back as it
// stands, so the caller can say why it failed; the program's own codes
// (error_codes.h) say what the system has no code for.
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
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/posix_files.h"

struct os_file {
  int fd;
};

const std::error_category& os_category() {
  return std::system_category();
}

namespace {

// The code errno holds now.
std::error_code errno_code() {
  return os_error(errno);
}

// open() retried after interruptions; the descriptor or -1 with errno.
int open_retrying(const posix_calls& sys, const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = sys.open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// flock(LOCK_EX | LOCK_NB) retried after interruptions: no error,
// own_error::busy when another open file holds the lock, or errno.
std::error_code lock_now(int fd) {
  int rc = -1;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return {};
  if (errno == EWOULDBLOCK) return own_error::busy;
  return errno_code();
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

// Whether the open file `held` (its fstat) is still the file that `path`
// names (the name itself, not a link's target): no error,
// own_error::changed, or errno.
std::error_code still_named(const posix_calls& sys, const struct stat& held, const char* path) {
  struct stat named {};
  if (sys.lstat(path, &named) != 0) return errno_code();
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return own_error::changed;
  return {};
}

// As still_named, for the open `fd`.
std::error_code still_named(const posix_calls& sys, int fd, const char* path) {
  struct stat held {};
  if (::fstat(fd, &held) != 0) return errno_code();
  return still_named(sys, held, path);
}

// Makes reads and writes on `fd` wait again, after an open with O_NONBLOCK.
// Only a file that is not plain needs it: the flag changes nothing for a
// plain file's reads and writes.
std::error_code clear_nonblock(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno_code();
  return {};
}

// The directory to open for `dir`: "" is the current one.
const char* dir_name(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

// fsync() of a directory: a file system that has nothing of a directory's
// own to sync says EINVAL, which is no failure.
std::error_code sync_dir_fd(int fd) {
  int rc = -1;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno == EINVAL) return {};
  return errno_code();
}

#ifdef __linux__
// The file system of a directory this user may not read (mode 0300) is
// synced through the nearest directory above it, on the same file system,
// that can be opened: syncfs() needs a descriptor that is more than a path.
// Where there is none (the directory is the top of its file system), every
// file system is synced.
std::error_code sync_fs_of(const posix_calls& sys, const char* dir) {
  const int at = open_retrying(sys, dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return errno_code();
  struct stat own {};
  if (::fstat(at, &own) != 0) {
    const std::error_code code = errno_code();
    ::close(at);
    return code;
  }
  std::string up = "..";
  bool synced = false;  // a directory of the file system was found, and synced
  std::error_code code;
  for (int depth = 0; depth < 64 && !synced; ++depth, up += "/..") {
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
      synced = true;
      if (sys.syncfs(fd) != 0) code = errno_code();
    } else {
      ::close(fd);
      break;  // another file system: none above is this one
    }
    ::close(fd);
  }
  ::close(at);
  if (!synced) sys.sync();
  return code;
}
#endif

#ifdef __linux__
// The names of the extended attributes of `path` (the name itself), each
// ended by a NUL; ENOTSUP where its file system has none.
std::error_code list_xattrs(const posix_calls& sys, const char* path, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = sys.llistxattr(path, nullptr, 0);
    if (size < 0) return errno_code();
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return {};
    const ssize_t got = sys.llistxattr(path, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return {};
    }
    if (errno != ERANGE) return errno_code();  // ERANGE: the list grew meanwhile
  }
}

// The value of the attribute `name` of `path`.
std::error_code get_xattr(const char* path, const char* name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = ::lgetxattr(path, name, nullptr, 0);
    if (size < 0) return errno_code();
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return {};
    const ssize_t got = ::lgetxattr(path, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return {};
    }
    if (errno != ERANGE) return errno_code();
  }
}

// Whether `code` says that a file system does not have attributes of that
// kind at all.
bool not_supported(std::error_code code) {
  return is_os_error(code, {ENOTSUP, EOPNOTSUPP});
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
std::error_code copy_xattrs(const posix_calls& sys, int fd, const char* path) {
  std::vector<char> names;
  std::error_code code = list_xattrs(sys, path, names);
  if (not_supported(code)) return {};  // none there to keep
  if (code) return code;
  bool has_acl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::string_view view(name);
    at += view.size() + 1;
    if (view.empty() || view == "system.posix_acl_default") continue;  // directories only
    code = get_xattr(path, name, value);
    if (code == os_error(ENODATA)) continue;  // removed meanwhile
    if (code) {
      if (must_keep(view)) return code;
      continue;
    }
    if (view == acl_access) has_acl = true;
    if (sys.fsetxattr(fd, name, value.data(), value.size(), 0) == 0) continue;
    code = errno_code();
    if (not_supported(code)) continue;
    if (must_keep(view)) return code;
    if (!is_os_error(code, {EPERM, EACCES})) return code;
  }
  if (!has_acl && sys.fremovexattr(fd, acl_access) != 0) {
    code = errno_code();
    if (code != os_error(ENODATA) && !not_supported(code)) return code;
  }
  return {};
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
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return {nullptr, os_error(ENOTSUP)};
    return {nullptr, errno_code()};
  }
  std::error_code code;
  if (sys.fchmod(fd, 0600) != 0) code = errno_code();
  if (!code) code = lock_now(fd);
  if (!code) {
    // The name is made the way O_EXCL makes it: never over a name that
    // exists, a link among them.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (sys.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      code = errno_code();
      if (code == os_error(ENOENT) && ::access("/proc/self/fd", F_OK) != 0)
        code = os_error(ENOTSUP);
    }
  }
  if (code) {
    ::close(fd);
    return {nullptr, code};
  }
  return {new os_file{fd}, {}};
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
    if (sys_.lstat(path.c_str(), &st) != 0) return {nullptr, errno_code()};
    if (!S_ISREG(st.st_mode)) return {nullptr, own_error::not_plain};
    const int fd = open_retrying(sys_, path.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {nullptr, errno == ELOOP ? own_error::not_plain : errno_code()};
    // O_NONBLOCK stays: it changes nothing for a plain file.
    std::error_code code;
    if (::fstat(fd, &st) != 0) {
      code = errno_code();
    } else if (!S_ISREG(st.st_mode)) {
      code = own_error::not_plain;
    }
    // Held locked, the file is converted by this run alone. It must still be
    // the file the name refers to: a run that has just replaced it released
    // it, and its text is now the backup.
    if (!code) code = lock_now(fd);
    if (!code) {
      code = still_named(sys_, st, path.c_str());
      if (code == own_error::changed) code = own_error::busy;
    }
    if (code) {
      ::close(fd);
      return {nullptr, code};
    }
    return {new os_file{fd}, {}};
  }

  os_result<file_identity> identify(os_file* file) override {
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return {{}, errno_code()};
    return {identity_of(st), {}};
  }

  os_result<file_identity> identify(const std::string& path) override {
    struct stat st {};
    if (sys_.lstat(path.c_str(), &st) != 0) return {{}, errno_code()};
    return {identity_of(st), {}};
  }

  os_result<std::size_t> read(os_file* file, char* buf, std::size_t cap) override {
    for (;;) {
      const ssize_t n = ::read(file->fd, buf, cap);
      if (n >= 0) return {static_cast<std::size_t>(n), {}};
      if (errno != EINTR) return {0, errno_code()};
    }
  }

  os_result<std::size_t> read_at(os_file* file, std::uint64_t offset, char* buf,
                                 std::size_t cap) override {
    for (;;) {
      const ssize_t n = ::pread(file->fd, buf, cap, static_cast<off_t>(offset));
      if (n >= 0) return {static_cast<std::size_t>(n), {}};
      if (errno != EINTR) return {0, errno_code()};
    }
  }

  os_result<std::uint64_t> size(os_file* file) override {
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return {0, errno_code()};
    return {static_cast<std::uint64_t>(st.st_size), {}};
  }

  os_result<os_file*> create_new(const std::string& path) override {
#if defined(__linux__) && defined(O_TMPFILE)
    if (const os_result<os_file*> made = create_locked(sys_, path);
        made || made.error != os_error(ENOTSUP))
      return made;
#endif
    // O_EXCL: this run made the file, and a link at the name is never
    // followed (EEXIST, as for any name that exists).
    const int fd = open_retrying(
        sys_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return {nullptr, errno_code()};
    // Another run that finds the name may hold the lock for a moment, to see
    // whether the file is a stale one: that run then finds it locked or
    // gone, and this one tries again until it has the lock.
    std::error_code code = own_error::busy;
    for (int attempt = 0; attempt < 200 && code == own_error::busy; ++attempt) {
      code = lock_now(fd);
      if (code == own_error::busy) std::this_thread::yield();
    }
    // A run that took the file for a stale one may have removed it before
    // this run had the lock.
    if (!code) {
      code = still_named(sys_, fd, path.c_str());
      if (code == own_error::changed || code == os_error(ENOENT)) code = own_error::busy;
    }
    // Held and still named, the file is this run's alone: a failure from
    // here on removes it, so that no empty file is left. The mode is set
    // again, as the umask may have taken bits from it.
    if (!code && sys_.fchmod(fd, 0600) != 0) {
      code = errno_code();
      ::unlink(path.c_str());
    }
    if (code) {
      ::close(fd);
      return {nullptr, code};
    }
    return {new os_file{fd}, {}};
  }

  std::error_code remove_stale(const std::string& path) override {
    const os_result<os_file*> held = open_leftover(path);
    if (!held) return held.error;
    // Removed while it is held: a run that has just made a file of this name
    // takes its lock only after this, and then finds its name gone.
    std::error_code code;
    if (::unlink(path.c_str()) != 0) code = errno_code();
    close(held.value);
    return code;
  }

  os_result<os_file*> open_leftover(const std::string& path) override {
    struct stat named {};
    if (sys_.lstat(path.c_str(), &named) != 0) return {nullptr, errno_code()};
    if (!S_ISREG(named.st_mode)) return {nullptr, own_error::not_plain};
    if (named.st_uid != ::geteuid()) return {nullptr, own_error::foreign};
    // A live run holds its files locked. A file may have the permissions of
    // the input it was made for: opened for writing when it cannot be read.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open_retrying(sys_, path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) fd = open_retrying(sys_, path.c_str(), O_WRONLY | flags);
    if (fd < 0) return {nullptr, errno == ELOOP ? own_error::not_plain : errno_code()};
    struct stat held {};
    std::error_code code;
    if (::fstat(fd, &held) != 0) code = errno_code();
    if (!code && (held.st_dev != named.st_dev || held.st_ino != named.st_ino))
      code = own_error::busy;  // the name changed meanwhile: another run is at work
    if (!code && !S_ISREG(held.st_mode)) code = clear_nonblock(fd);
    if (!code) code = lock_now(fd);
    if (!code && still_named(sys_, held, path.c_str())) code = own_error::busy;
    if (code) {
      ::close(fd);
      return {nullptr, code};
    }
    return {new os_file{fd}, {}};
  }

  std::error_code write(os_file* file, const char* buf, std::size_t n) override {
    while (n > 0) {
      const ssize_t done = sys_.write(file->fd, buf, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        return errno_code();
      }
      if (done == 0) return os_error(EIO);
      buf += done;
      n -= static_cast<std::size_t>(done);
    }
    return {};
  }

  std::error_code sync(os_file* file) override {
    int rc = -1;
    do {
      rc = ::fsync(file->fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return errno_code();
    return {};
  }

  std::error_code copy_metadata(os_file* file, const std::string& path) override {
    struct stat st {};
    if (sys_.lstat(path.c_str(), &st) != 0) return errno_code();
    // Only the superuser may give a file away; the owner may still give it
    // a group of their own. Either way the file stays this user's to use.
    // A group that cannot be set either is no failure.
    if (::fchown(file->fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(file->fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
    // After the owner: a change of owner clears the set-user-ID bits.
    if (sys_.fchmod(file->fd, st.st_mode & 07777) != 0) return errno_code();
#ifdef __linux__
    // The access control list follows the mode, whose group bits it sets
    // as its mask.
    return copy_xattrs(sys_, file->fd, path.c_str());
#else
    return {};
#endif
  }

  std::error_code close(os_file* file) override {
    std::error_code code;
    if (::close(file->fd) != 0 && errno != EINTR)
      code = errno_code();  // after EINTR the fd is gone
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

  std::error_code remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return errno_code();
    return {};
  }

  std::error_code link(const std::string& from, const std::string& to) override {
    if (::link(from.c_str(), to.c_str()) != 0) return errno_code();
    return {};
  }

  bool link_unsupported(std::error_code code) override {
    // No hard links on this file system, or none that this user may make
    // (EPERM also stands for protected hard links), or no more of them.
    return is_os_error(code, {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS, EMLINK, EXDEV});
  }

  std::error_code rename_new(const std::string& from, const std::string& to) override {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned rename_noreplace = 1U << 0;  // RENAME_NOREPLACE of <linux/fs.h>
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), rename_noreplace) ==
        0)
      return {};
    if (!exchange_unsupported(errno_code())) return errno_code();
#endif
    // Another name, then the first one goes: the link fails on a name that
    // exists. Without links, a rename onto a name found free.
    if (::link(from.c_str(), to.c_str()) == 0) return remove(from);
    if (!link_unsupported(errno_code())) return errno_code();
    if (exists(to)) return os_error(EEXIST);
    return replace(from, to);
  }

  std::error_code replace(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_code();
    return {};
  }

  std::error_code exchange(const std::string& a, const std::string& b) override {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned rename_exchange = 1U << 1;  // RENAME_EXCHANGE of <linux/fs.h>
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), rename_exchange) != 0)
      return errno_code();
    return {};
#else
    static_cast<void>(a);
    static_cast<void>(b);
    return os_error(ENOSYS);
#endif
  }

  bool exchange_unsupported(std::error_code code) override {
    return is_os_error(code, {ENOSYS, EINVAL, ENOTSUP, EOPNOTSUPP});
  }

  std::error_code dir_sync(const std::string& dir) override {
    const int fd = open_retrying(sys_, dir_name(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
#ifdef __linux__
      if (errno == EACCES) return sync_fs_of(sys_, dir_name(dir));
#endif
      return errno_code();
    }
    const std::error_code code = sync_dir_fd(fd);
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
        dir.error = errno_code();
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
      result.error = errno_code();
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
    result.error = os_error(errno);
    ::closedir(dir);
    if (result.error) result.value.clear();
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
