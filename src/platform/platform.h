// The thin layer between the program and the operating system: console,
// standard streams, memory and files. Every call the program makes to the
// system goes through the one `platform` object, so tests can put a fake or a
// fault-injecting wrapper in its place. Each operating system has one
// implementation of it (src/platform/posix, src/platform/windows).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// Result of reading raw bytes from a file.
enum class read_status {
  data,  // at least one byte was read
  end,   // end of the file, nothing read
  error  // the system reported a read error
};

// Result of taking a file's lock.
enum class lock_status {
  held,   // this run holds it until the file is closed
  busy,   // another run holds it
  failed  // the system could not lock the file
};

// What a temporary file opened by temp_open turns out to be.
enum class temp_state {
  ours,    // a plain file that only its name refers to, and the name still does
  linked,  // the name still refers to it, but the file has other names too
  foreign  // the name no longer refers to it, or it is no plain file
};

// Result of giving a file a second name.
enum class link_status {
  done,         // both names now refer to the file
  unsupported,  // the file system has no hard links (or refuses them here)
  failed        // the system refused for another reason
};

class platform {
 public:
  virtual ~platform() = default;

  // Console: the screen the user sees, apart from standard output.
  // Clears the screen (nothing happens without a console).
  virtual void console_clear() = 0;
  // Sets the colour of the console text that follows (12 is light red).
  virtual void console_set_color(int color) = 0;
  // Restores the console's own colour.
  virtual void console_reset_color() = 0;
  // Writes text straight to the console; without one, to standard output.
  virtual void console_write(const char* text) = 0;

  // Standard streams.
  // Reads one line of standard input whole, its line end consumed, and keeps
  // its first `keep` characters in `line` (an endless line costs no memory).
  // Returns false at the end of the input (nothing read).
  virtual bool stdin_read_line(std::string& line, std::size_t keep) = 0;
  // Writes `n` bytes to standard output, as they stand.
  virtual void stdout_write(const char* text, std::size_t n) = 0;
  // Writes `n` bytes to standard error, as they stand.
  virtual void stderr_write(const char* text, std::size_t n) = 0;
  // Standard output as an open file of the layer, for writing bytes that
  // no stream buffers (flush_all first); the layer keeps it, never closed.
  virtual os_file* stdout_file() = 0;
  // Writes out everything pending on the open streams. Returns false once a
  // write to standard output has failed (a closed pipe, a full disk). Both
  // systems do it through the C library.
  virtual bool flush_all();

  // Memory: on both systems the heap blocks with room to grow of reserve.h.
  // A zero-filled block of `bytes`, or null.
  virtual void* mem_alloc_zeroed(std::size_t bytes);
  // The block resized to `bytes`, contents kept, possibly moved; null on
  // failure, and then `block` is still valid and unchanged. The layer may
  // reserve more behind the bytes asked for, so that growth in small steps
  // does not copy the block every time.
  virtual void* mem_resize(void* block, std::size_t bytes);
  // Releases a block from the two calls above (null is ignored).
  virtual void mem_release(void* block);

  // Files.
  // Opens an existing plain file for reading raw bytes, held locked against
  // other runs until closed. Returns null, without waiting, when `path` is
  // no plain file (a symbolic link or other reparse point, a FIFO, a device,
  // a directory), cannot be opened, or is held by another run.
  virtual os_file* file_open_read(const char* path) = 0;
  // Whether the file opened by file_open_read is still the plain file that
  // `path` refers to.
  virtual bool file_is_named(os_file* file, const char* path) = 0;
  // Reads up to `cap` bytes into `buf`; `*got` receives the count.
  virtual read_status file_read(os_file* file, char* buf, std::size_t cap, std::size_t* got) = 0;
  // Opens the temporary file `name` for writing without blocking: created
  // when missing, never through a symbolic link; `*created` tells whether
  // this call created it. Returns null when it cannot be opened.
  virtual os_file* temp_open(const char* name, bool* created) = 0;
  // Takes the lock that keeps other runs from the file until it is closed.
  virtual lock_status file_lock(os_file* file) = 0;
  // Whether the open temporary file is still the one plain file, with no
  // other name, that `name` refers to.
  virtual temp_state temp_check(os_file* file, const char* name) = 0;
  // Empties the file.
  virtual bool file_truncate(os_file* file) = 0;
  // Writes all `n` bytes of `buf`, or returns false.
  virtual bool file_write(os_file* file, const char* buf, std::size_t n) = 0;
  // Forces the written bytes to the disk.
  virtual bool file_sync(os_file* file) = 0;
  // Gives `file` the permission bits (or attributes) of the file at `path`.
  virtual bool file_copy_mode(os_file* file, const char* path) = 0;
  // Gives `file` the owner and group of the file at `path`, or as much of
  // them as the system permits; false when it kept neither.
  virtual bool file_copy_owner(os_file* file, const char* path) = 0;
  // True when `file` and the file at `path` lie on one file system (volume),
  // so that a rename can move a name from one to the other.
  virtual bool file_same_volume(os_file* file, const char* path) = 0;
  // Closes the file, releasing its lock; false when the system reports an
  // error. The handle is gone either way.
  virtual bool file_close(os_file* file) = 0;
  // Whether the system's names are the same whatever their case (Windows):
  // then NAME.TXT is never a file apart from NAME.txt.
  virtual bool names_fold_case() = 0;
  // True when something exists at `path` (tested without opening it).
  virtual bool file_exists(const char* path) = 0;
  // Removes the file at `path`.
  virtual bool file_remove(const char* path) = 0;
  // Renames `from` to `to`; false when the system refuses. Whether an
  // existing `to` is replaced depends on the system (POSIX: yes, Windows: no).
  virtual bool file_rename(const char* from, const char* to) = 0;
  // Gives the file `from` the second name `to`, which must be free.
  virtual link_status file_link(const char* from, const char* to) = 0;
  // Renames `from` onto `to`, replacing the file of that name in one step:
  // `to` refers to the old file or to the new one at every moment.
  virtual bool file_replace(const char* from, const char* to) = 0;
  // Forces the names in the directory that holds the file `path` to the
  // disk (the current directory for a name without one).
  virtual bool dir_sync(const char* path) = 0;

  // Interruptions (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break
  // and closing the console): the run resets the console colour, removes
  // the file named by interrupt_removes, and then ends as the interruption
  // would have ended it.
  // Installs the handlers; once is enough, more calls change nothing.
  virtual void interrupts_install() = 0;
  // The file an interruption removes from now on; null for none. The name
  // is copied.
  virtual void interrupt_removes(const char* path) = 0;
  // While held (true), an interruption waits until it is released (false):
  // names that change together are not left half changed.
  virtual void interrupts_hold(bool hold) = 0;

  // Directories.
  // True when `path` is a directory (a link to one counts).
  virtual bool dir_exists(const char* path) = 0;
  // The names of the entries directly in the directory `path` that are no
  // directories, in no particular order; false when it cannot be read.
  virtual bool dir_list(const char* path, std::vector<std::string>& names) = 0;
  // The files that a name with the wildcards "*" and "?" in its last part
  // matches, each with the name's directory in front, in no particular
  // order. Only where programs expand wildcards themselves (Windows); false
  // elsewhere, and when the name has no wildcard.
  virtual bool expand_wildcards(const char* name, std::vector<std::string>& names) = 0;
};

// The layer in force: the operating system's own unless a test has set
// another.
platform& plat();

// Puts `replacement` in force (null restores the operating system's own) and
// returns the one that was in force.
platform* set_platform(platform* replacement);

// The operating system's own implementation.
platform& native_platform();
