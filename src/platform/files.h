// The file operations of the platform layer: the one seam between the
// program's files and the operating system. Every call returns the system's
// own error code (errno on POSIX, GetLastError on Windows) or one of the
// program's (error_codes.h), a std::error_code that is false on success, so
// that the caller can say what failed, on which path, and why. Each system
// has one implementation (src/platform/posix, src/platform/windows); tests
// wrap it in a fault-injecting one (tests/support/fault_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error_codes.h"

// How the system names files: whether names are compared without regard to
// case, and the separator put between a directory and a name.
#ifdef _WIN32
inline constexpr bool names_ignore_case = true;
inline constexpr char dir_separator = '\\';
#else
inline constexpr bool names_ignore_case = false;
inline constexpr char dir_separator = '/';
#endif

// An open file of the layer; each implementation defines it.
struct os_file;

// A value, or the error code that kept the call from giving one.
template <class T>
struct os_result {
  T value{};
  std::error_code error;
  explicit operator bool() const { return !error; }
};

// What identifies a file, whatever its name: two names with the same
// identity are one file.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;    // names of the file (hard links)
  std::uint32_t owner = 0;    // POSIX: the owner's user id; Windows: 0
  std::uint64_t size = 0;     // bytes
  std::int64_t modified = 0;  // the time of the last change of the bytes, in nanoseconds
  bool plain = false;         // a plain file: no link, directory, FIFO or device
  bool directory = false;     // a directory (not a link to one)
  bool same_file(const file_identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// One entry of a directory, as listed.
struct dir_entry {
  std::string name;
  enum class type : std::uint8_t { file, directory, other } kind = type::other;
  // `directory` only for a directory itself; a link to one is `other`.
};

class files {
 public:
  virtual ~files() = default;

  // Opens an existing plain file for reading, held locked against other runs
  // until closed, without waiting: own_error::not_plain when `path` is a
  // symbolic link (or other reparse point), a FIFO, a device or a directory,
  // own_error::busy when another run holds it.
  virtual os_result<os_file*> open_read(const std::string& path) = 0;
  // The identity of an open file.
  virtual os_result<file_identity> identify(os_file* file) = 0;
  // The identity of what `path` names (a link itself, not its target).
  virtual os_result<file_identity> identify(const std::string& path) = 0;
  // Reads up to `cap` bytes into `buf`; the count read, 0 at the end.
  virtual os_result<std::size_t> read(os_file* file, char* buf, std::size_t cap) = 0;
  // Reads up to `cap` bytes from `offset` on into `buf`, wherever the
  // position of `read` stands (which it leaves alone on POSIX): the count
  // read, 0 at the end. A held input's bytes are read again this way.
  virtual os_result<std::size_t> read_at(os_file* file, std::uint64_t offset, char* buf,
                                         std::size_t cap) = 0;
  // The file's size in bytes, for sizing a buffer.
  virtual os_result<std::uint64_t> size(os_file* file) = 0;

  // Creates the file `path`, which must not exist (EEXIST otherwise), for
  // writing: never through a link, readable and writable by its owner alone
  // (mode 0600), and locked against other runs until closed.
  virtual os_result<os_file*> create_new(const std::string& path) = 0;
  // Removes the file at `path` when it is a stale temporary file of this
  // user that no live run holds: a plain file of this user, not locked (its
  // count of names is the caller's to judge). It is removed while this call
  // holds its lock, so a run that has just made it, and takes the lock
  // after, finds its name gone. No error when removed; otherwise the code
  // says why not (own_error::foreign, busy or not_plain, or the system's).
  virtual std::error_code remove_stale(const std::string& path) = 0;
  // Opens the file at `path` when it is a leftover that a later run may
  // take: a plain file of this user that no live run holds. It is held
  // (locked) until closed, so that no run takes it meanwhile, and may be
  // renamed or removed by its name while it is held. Readable where this
  // user may read it; otherwise held for the lock alone (reads fail). Fails
  // with own_error::not_plain, foreign or busy, or the system's code.
  virtual os_result<os_file*> open_leftover(const std::string& path) = 0;
  // Writes all `n` bytes of `buf`.
  virtual std::error_code write(os_file* file, const char* buf, std::size_t n) = 0;
  // Forces the written bytes to the disk.
  virtual std::error_code sync(os_file* file) = 0;
  // Gives `file` what the file at `path` has besides its bytes: the owner and
  // group where the system permits (the group alone when the owner cannot be
  // set; a failure here is no error), then the permission bits, the access
  // control list and the extended attributes (POSIX), or the security
  // descriptor and the attributes (Windows).
  virtual std::error_code copy_metadata(os_file* file, const std::string& path) = 0;
  // Closes the file, releasing its lock; the handle is gone either way.
  virtual std::error_code close(os_file* file) = 0;

  // The program that holds the file at `path` open, as the system names it
  // ("scanner.exe"; several joined by ", "), for a failure that waiting did
  // not end; "" where the system cannot tell (POSIX) or names none.
  virtual std::string holder_of(const std::string& path) = 0;

  // Whether the system's names are the same whatever their case (Windows):
  // then NAME.TXT is never a file apart from NAME.txt.
  virtual bool names_fold_case() = 0;
  // Whether something exists at `path` (tested without opening it).
  virtual bool exists(const std::string& path) = 0;
  // Removes the file at `path`.
  virtual std::error_code remove(const std::string& path) = 0;
  // Gives the file `from` another name, `to`, which must be free. A file
  // system without hard links (or one that refuses this user one: protected
  // hard links) gives its code: EPERM, EOPNOTSUPP, EXDEV, ERROR_INVALID_FUNCTION...
  virtual std::error_code link(const std::string& from, const std::string& to) = 0;
  // Whether `code`, from link, means that the file system will not link
  // the file at all, as opposed to a failure of this one call.
  virtual bool link_unsupported(std::error_code code) = 0;
  // Renames `from` to the free name `to`: EEXIST (or the Windows code) when
  // `to` exists, which stays as it is.
  virtual std::error_code rename_new(const std::string& from, const std::string& to) = 0;
  // Renames `from` onto `to`, replacing a file of that name in one step: `to`
  // refers to the old file or to the new one at every moment.
  virtual std::error_code replace(const std::string& from, const std::string& to) = 0;
  // Swaps the files of the two names in one step. ENOSYS (or the Windows
  // code for an unsupported call) where the system or file system cannot.
  virtual std::error_code exchange(const std::string& a, const std::string& b) = 0;
  // Whether `code`, from exchange, means that the swap is not supported here.
  virtual bool exchange_unsupported(std::error_code code) = 0;
  // Forces the names in the directory `dir` to the disk ("" is the current
  // directory). Where the directory cannot be opened (mode 0300), the file
  // system it lies on is synced instead; a file system that has nothing of a
  // directory's own to sync (EINVAL) is no failure.
  virtual std::error_code dir_sync(const std::string& dir) = 0;

  // How many files the process may hold open at once (its descriptor
  // limit), so that a call keeps no more in flight than it can open.
  virtual std::size_t open_files_max() = 0;

  // The current directory, as an absolute name (with its drive, or as a
  // network name, on Windows).
  virtual os_result<std::string> current_dir() = 0;
  // Whether `path` is a directory (a link to one counts).
  virtual bool dir_exists(const std::string& path) = 0;
  // The entries directly in the directory `path`, "." and ".." left out, in
  // no particular order.
  virtual os_result<std::vector<dir_entry>> dir_list(const std::string& path) = 0;
  // The files that a name with the wildcards "*" and "?" in its last part
  // matches, each with the name's directory in front, in no particular
  // order. Only where programs expand wildcards themselves (Windows); an
  // empty list elsewhere, and when the name has no wildcard.
  virtual std::vector<std::string> expand_wildcards(const std::string& pattern) = 0;
};

// The operating system's own implementation.
files& native_files();

// An open file of a `files`, closed when it goes; move-only. (Not
// `file_handle`: glibc's <fcntl.h> has a struct of that name.)
class scoped_file {
 public:
  scoped_file() = default;
  scoped_file(files& fs, os_file* file) : fs_(&fs), file_(file) {}
  scoped_file(scoped_file&& other) noexcept : fs_(other.fs_), file_(other.file_) {
    other.file_ = nullptr;
  }
  scoped_file& operator=(scoped_file&& other) noexcept {
    if (this != &other) {
      reset();
      fs_ = other.fs_;
      file_ = other.file_;
      other.file_ = nullptr;
    }
    return *this;
  }
  scoped_file(const scoped_file&) = delete;
  scoped_file& operator=(const scoped_file&) = delete;
  ~scoped_file() { reset(); }

  os_file* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Closes the file now; the code of the close (none when there was no file).
  std::error_code reset() {
    std::error_code code;
    if (file_ != nullptr) code = fs_->close(file_);
    file_ = nullptr;
    return code;
  }

 private:
  files* fs_ = nullptr;
  os_file* file_ = nullptr;
};
