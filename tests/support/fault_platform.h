// A platform layer for tests: it passes every call to the real one, counts
// the operations that can fail, and fails the one it is told to. Standard
// input comes from a string and everything written to standard output or the
// console is kept for the test to compare.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/platform.h"

// The kinds of operation that can be made to fail.
enum class op_kind {
  alloc,
  resize,
  open,
  read,
  write,
  sync,
  mode,
  close,
  exists,
  remove,
  rename,
  dirsync,
  lock,
  check,
  truncate,
  owner,
  volume,
  link,
  replace
};
inline constexpr int op_kind_count = 19;

// Name of a kind, for test messages.
const char* op_kind_name(op_kind kind);

class fault_platform : public platform {
 public:
  explicit fault_platform(platform& inner) : inner_(inner) {}

  // Fails the n-th operation of any kind (1-based); 0 fails none.
  void fail_nth(int n) { fail_any_ = n; }
  // Fails the n-th operation of one kind (1-based).
  void fail_nth_of(op_kind kind, int n) {
    fail_kind_ = kind;
    fail_kind_n_ = n;
  }
  // Fails every operation of one kind from the n-th on.
  void fail_from(op_kind kind, int n) {
    fail_from_kind_ = kind;
    fail_from_n_ = n;
  }
  // Fails every operation of any kind from the n-th on, as a disk or a
  // system that stops working would.
  void fail_all_from(int n) { fail_all_from_ = n; }
  // Operations seen so far, in all and of one kind.
  int count() const { return total_; }
  int count_of(op_kind kind) const { return per_kind_[static_cast<int>(kind)]; }
  // Makes every hard link fail as on a file system without them.
  void no_hard_links() { no_hard_links_ = true; }
  // Whether a fault has been injected.
  bool injected() const { return injected_; }
  // The kind of the first injected fault, and the path it concerned: the
  // path given to the call, or for a call on an open file the path it was
  // opened with.
  op_kind first_fault_kind() const { return first_kind_; }
  const std::string& first_fault_path() const { return first_path_; }

  // Files opened and not closed, and blocks allocated and not released.
  std::size_t open_files() const { return paths_.size(); }
  std::size_t live_blocks() const { return blocks_.size(); }

  // Standard input for the run, line ends included.
  void set_input(std::string text) {
    input_ = std::move(text);
    input_pos_ = 0;
  }
  // Standard output as written (console text included, without colours).
  const std::string& output() const { return output_; }
  // Standard error as written.
  const std::string& errors() const { return errors_; }
  // Console operations in order: "clear", "color 12", "reset", "write ...".
  const std::string& console_log() const { return console_log_; }
  // Makes standard output fail as a closed pipe does: nothing written
  // reaches it, and the flush reports the failure.
  void fail_stdout() { stdout_fails_ = true; }

  void console_clear() override;
  void console_set_color(int color) override;
  void console_reset_color() override;
  void console_write(const char* text) override;
  bool stdin_read_line(std::string& line, std::size_t keep) override;
  void stdout_write(const char* text, std::size_t n) override;
  void stderr_write(const char* text, std::size_t n) override { errors_.append(text, n); }
  os_file* stdout_file() override { return inner_.stdout_file(); }
  bool flush_all() override { return !stdout_fails_; }
  void* mem_alloc_zeroed(std::size_t bytes) override;
  void* mem_resize(void* block, std::size_t bytes) override;
  void mem_release(void* block) override;
  os_file* file_open_read(const char* path) override;
  read_status file_read(os_file* file, char* buf, std::size_t cap, std::size_t* got) override;
  os_file* temp_open(const char* name, bool* created) override;
  lock_status file_lock(os_file* file) override;
  temp_state temp_check(os_file* file, const char* name) override;
  bool names_fold_case() override { return inner_.names_fold_case(); }
  bool file_is_named(os_file* file, const char* path) override {
    return inner_.file_is_named(file, path);
  }
  bool file_truncate(os_file* file) override;
  bool file_write(os_file* file, const char* buf, std::size_t n) override;
  bool file_sync(os_file* file) override;
  bool file_copy_mode(os_file* file, const char* path) override;
  bool file_copy_owner(os_file* file, const char* path) override;
  bool file_same_volume(os_file* file, const char* path) override;
  bool file_close(os_file* file) override;
  bool file_exists(const char* path) override;
  bool file_remove(const char* path) override;
  bool file_rename(const char* from, const char* to) override;
  link_status file_link(const char* from, const char* to) override;
  bool file_replace(const char* from, const char* to) override;
  bool dir_exists(const char* path) override { return inner_.dir_exists(path); }
  bool dir_list(const char* path, std::vector<std::string>& names) override;
  bool expand_wildcards(const char* name, std::vector<std::string>& names) override {
    return inner_.expand_wildcards(name, names);
  }
  bool dir_sync(const char* path) override;
  // Interruptions are the real ones: a test that raises a signal sees the
  // system's handling of it.
  void interrupts_install() override { inner_.interrupts_install(); }
  void interrupt_removes(const char* path) override { inner_.interrupt_removes(path); }
  void interrupts_hold(bool hold) override { inner_.interrupts_hold(hold); }

 private:
  // Counts one operation of `kind` on `path`; true when it is to fail.
  bool should_fail(op_kind kind, const std::string& path = "");
  // The path an open file was opened with.
  std::string path_of(os_file* file) const;

  platform& inner_;
  int fail_any_ = 0;
  op_kind fail_kind_ = op_kind::alloc;
  int fail_kind_n_ = 0;
  op_kind fail_from_kind_ = op_kind::alloc;
  int fail_from_n_ = 0;
  int fail_all_from_ = 0;
  int total_ = 0;
  int per_kind_[op_kind_count] = {};
  bool injected_ = false;
  bool no_hard_links_ = false;
  op_kind first_kind_ = op_kind::alloc;
  std::string first_path_;
  std::map<const os_file*, std::string> paths_;
  std::set<const void*> blocks_;
  std::string input_;
  std::size_t input_pos_ = 0;
  std::string output_;
  std::string errors_;
  std::string console_log_;
  bool stdout_fails_ = false;
};

// Puts a platform in force for the lifetime of the object.
class scoped_platform {
 public:
  explicit scoped_platform(platform* replacement) : previous_(set_platform(replacement)) {}
  ~scoped_platform() { set_platform(previous_); }
  scoped_platform(const scoped_platform&) = delete;
  scoped_platform& operator=(const scoped_platform&) = delete;

 private:
  platform* previous_;
};
