// A file layer for tests: it passes every call to a real one, counts the
// operations by kind, and fails the ones it is told to with a chosen error
// code, as a disk, a file system or another run would.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"

// The kinds of operation that can be made to fail.
enum class file_op {
  open,
  identify,
  read,
  size,
  create,
  stale,
  write,
  sync,
  metadata,
  close,
  remove,
  link,
  replace,
  exchange,
  dirsync,
  dirlist,
  reread  // a read from an offset (read_at): a held input read again
};
inline constexpr int file_op_count = 17;

// Name of a kind, for test messages.
const char* file_op_name(file_op op);

// The code an injected fault gives unless told otherwise: EIO, or its
// Windows counterpart.
std::error_code default_fault_code();

// Whether the system's files swap two names in one step on the current
// directory's file system (never on Windows): where they cannot, a
// replacement goes without the swap, as under no_exchange().
bool system_swaps_names();

class fault_files : public files {
 public:
  explicit fault_files(files& inner) : inner_(inner) {}

  // Fails the n-th operation of any kind (1-based); 0 fails none.
  void fail_nth(int n, std::error_code code = default_fault_code());
  // Fails the n-th operation of one kind (1-based).
  void fail_nth_of(file_op op, int n, std::error_code code = default_fault_code());
  // Fails every operation of one kind from the n-th on.
  void fail_from(file_op op, int n, std::error_code code = default_fault_code());
  // Fails every operation of any kind from the n-th on, as a disk or a
  // system that stops working would.
  void fail_all_from(int n, std::error_code code = default_fault_code());
  // Makes every hard link fail as on a file system without them (EPERM on
  // POSIX), and every exchange as where the system has none.
  void no_hard_links() { no_hard_links_ = true; }
  void no_exchange() { no_exchange_ = true; }
  // Names `name` as the program that holds every file, as the system would
  // where it tells.
  void held_by(std::string name) { holder_ = std::move(name); }

  // Operations seen so far, in all and of one kind.
  int count() const;
  int count_of(file_op op) const;
  // Whether a fault has been injected; the kind of the first one, and the
  // path it concerned: the (first) path given to the call, or for a call on
  // an open file the path it was opened with.
  bool injected() const;
  file_op first_fault_kind() const;
  std::string first_fault_path() const;
  // Files opened or created and not closed yet.
  std::size_t open_files() const;

  os_result<os_file*> open_read(const std::string& path) override;
  os_result<file_identity> identify(os_file* file) override;
  os_result<file_identity> identify(const std::string& path) override;
  os_result<std::size_t> read(os_file* file, char* buf, std::size_t cap) override;
  os_result<std::size_t> read_at(os_file* file, std::uint64_t offset, char* buf,
                                 std::size_t cap) override;
  os_result<std::uint64_t> size(os_file* file) override;
  os_result<os_file*> create_new(const std::string& path) override;
  std::error_code remove_stale(const std::string& path) override;
  os_result<os_file*> open_leftover(const std::string& path) override;
  std::error_code write(os_file* file, const char* buf, std::size_t n) override;
  std::error_code sync(os_file* file) override;
  std::error_code copy_metadata(os_file* file, const std::string& path) override;
  std::error_code close(os_file* file) override;
  std::string holder_of(const std::string& path) override {
    return holder_.empty() ? inner_.holder_of(path) : holder_;
  }
  bool names_fold_case() override { return inner_.names_fold_case(); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  std::error_code remove(const std::string& path) override;
  std::error_code link(const std::string& from, const std::string& to) override;
  bool link_unsupported(std::error_code code) override { return inner_.link_unsupported(code); }
  std::error_code rename_new(const std::string& from, const std::string& to) override;
  std::error_code replace(const std::string& from, const std::string& to) override;
  std::error_code exchange(const std::string& a, const std::string& b) override;
  bool exchange_unsupported(std::error_code code) override {
    return inner_.exchange_unsupported(code);
  }
  std::error_code dir_sync(const std::string& dir) override;
  std::size_t open_files_max() override { return inner_.open_files_max(); }
  os_result<std::string> current_dir() override { return inner_.current_dir(); }
  bool dir_exists(const std::string& path) override { return inner_.dir_exists(path); }
  os_result<std::vector<dir_entry>> dir_list(const std::string& path) override;
  std::vector<std::string> expand_wildcards(const std::string& pattern) override {
    return inner_.expand_wildcards(pattern);
  }

 private:
  // Counts one operation of `op` on `path`: the code it is to fail with, or
  // none.
  std::error_code fault(file_op op, const std::string& path);
  // The same for an operation on an open file.
  std::error_code fault(file_op op, os_file* file);
  // Notes a file opened under `path`, or one closed.
  void opened(os_file* file, const std::string& path);
  void closed(os_file* file);

  files& inner_;
  mutable std::mutex mutex_;  // the core may call from several threads
  int fail_any_ = 0;
  std::error_code fail_any_code_;
  file_op fail_op_ = file_op::open;
  int fail_op_n_ = 0;
  std::error_code fail_op_code_;
  file_op fail_from_op_ = file_op::open;
  int fail_from_n_ = 0;
  std::error_code fail_from_code_;
  int fail_all_from_ = 0;
  std::error_code fail_all_code_;
  int total_ = 0;
  int per_op_[file_op_count] = {};
  bool injected_ = false;
  file_op first_op_ = file_op::open;
  std::string first_path_;
  bool no_hard_links_ = false;
  bool no_exchange_ = false;
  std::string holder_;
  std::map<const os_file*, std::string> open_;
};
