#include "support/fault_files.h"

#include <cerrno>

#ifdef _WIN32
// ERROR_IO_DEVICE, ERROR_NOT_SUPPORTED: without windows.h, as the other
// tests include this header too.
constexpr int io_fault_code = 1117;
constexpr int unsupported_code = 50;
#else
constexpr int io_fault_code = EIO;
// POSIX link() gives EPERM where the file system has no hard links, while a missing system call
// gives ENOSYS, hence two codes.
constexpr int unsupported_link_code = EPERM;
constexpr int unsupported_code = ENOSYS;
#endif

const char* file_op_name(file_op op) {
  static const char* const names[file_op_count] = {
      "open",  "identify", "read", "size",    "create",   "stale",   "write",   "sync",  "metadata",
      "close", "remove",   "link", "replace", "exchange", "dirsync", "dirlist", "reread"};
  return names[static_cast<int>(op)];
}

std::error_code default_fault_code() {
  return os_error(io_fault_code);
}

bool system_swaps_names() {
  files& fs = native_files();
  const std::string names[] = {"__swap_probe_a", "__swap_probe_b"};
  for (const std::string& name : names) {
    const os_result<os_file*> made = fs.create_new(name);
    if (made) fs.close(made.value);
  }
  const std::error_code code = fs.exchange(names[0], names[1]);
  for (const std::string& name : names) fs.remove(name);
  return !code;
}

void fault_files::fail_nth(int n, std::error_code code) {
  const std::lock_guard<std::mutex> lock(mutex_);
  fail_any_ = n;
  fail_any_code_ = code;
}

void fault_files::fail_nth_of(file_op op, int n, std::error_code code) {
  const std::lock_guard<std::mutex> lock(mutex_);
  fail_op_ = op;
  fail_op_n_ = n;
  fail_op_code_ = code;
}

void fault_files::fail_from(file_op op, int n, std::error_code code) {
  const std::lock_guard<std::mutex> lock(mutex_);
  fail_from_op_ = op;
  fail_from_n_ = n;
  fail_from_code_ = code;
}

void fault_files::fail_all_from(int n, std::error_code code) {
  const std::lock_guard<std::mutex> lock(mutex_);
  fail_all_from_ = n;
  fail_all_code_ = code;
}

int fault_files::count() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

int fault_files::count_of(file_op op) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return per_op_[static_cast<int>(op)];
}

bool fault_files::injected() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return injected_;
}

// Reads file_op::open until a fault has been injected, so ask injected() first.
file_op fault_files::first_fault_kind() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return first_op_;
}

std::string fault_files::first_fault_path() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return first_path_;
}

std::size_t fault_files::open_files() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return open_.size();
}

std::error_code fault_files::fault(file_op op, const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const int k = static_cast<int>(op);
  ++total_;
  ++per_op_[k];
  std::error_code code;
  if (total_ == fail_any_) {
    code = fail_any_code_;
  } else if (op == fail_op_ && per_op_[k] == fail_op_n_) {
    code = fail_op_code_;
  } else if (op == fail_from_op_ && fail_from_n_ > 0 && per_op_[k] >= fail_from_n_) {
    code = fail_from_code_;
  } else if (fail_all_from_ > 0 && total_ >= fail_all_from_) {
    code = fail_all_code_;
  }
  if (code && !injected_) {
    injected_ = true;
    first_op_ = op;
    first_path_ = path;
  }
  return code;
}

std::error_code fault_files::fault(file_op op, os_file* file) {
  std::string path;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = open_.find(file);
    if (found != open_.end()) path = found->second;
  }
  return fault(op, path);
}

void fault_files::opened(os_file* file, const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  open_[file] = path;
}

void fault_files::closed(os_file* file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(file);
}

os_result<os_file*> fault_files::open_read(const std::string& path) {
  if (const std::error_code code = fault(file_op::open, path)) return {nullptr, code};
  const os_result<os_file*> file = inner_.open_read(path);
  if (file) opened(file.value, path);
  return file;
}

os_result<file_identity> fault_files::identify(os_file* file) {
  if (const std::error_code code = fault(file_op::identify, file)) return {{}, code};
  return inner_.identify(file);
}

os_result<file_identity> fault_files::identify(const std::string& path) {
  if (const std::error_code code = fault(file_op::identify, path)) return {{}, code};
  return inner_.identify(path);
}

os_result<std::size_t> fault_files::read(os_file* file, char* buf, std::size_t cap) {
  if (const std::error_code code = fault(file_op::read, file)) return {0, code};
  return inner_.read(file, buf, cap);
}

os_result<std::size_t> fault_files::read_at(os_file* file, std::uint64_t offset, char* buf,
                                            std::size_t cap) {
  if (const std::error_code code = fault(file_op::reread, file)) return {0, code};
  return inner_.read_at(file, offset, buf, cap);
}

os_result<std::uint64_t> fault_files::size(os_file* file) {
  if (const std::error_code code = fault(file_op::size, file)) return {0, code};
  return inner_.size(file);
}

os_result<os_file*> fault_files::create_new(const std::string& path) {
  if (const std::error_code code = fault(file_op::create, path)) return {nullptr, code};
  const os_result<os_file*> file = inner_.create_new(path);
  if (file) opened(file.value, path);
  return file;
}

std::error_code fault_files::remove_stale(const std::string& path) {
  if (const std::error_code code = fault(file_op::stale, path)) return code;
  return inner_.remove_stale(path);
}

os_result<os_file*> fault_files::open_leftover(const std::string& path) {
  if (const std::error_code code = fault(file_op::stale, path)) return {nullptr, code};
  const os_result<os_file*> file = inner_.open_leftover(path);
  if (file) opened(file.value, path);
  return file;
}

std::error_code fault_files::write(os_file* file, const char* buf, std::size_t n) {
  if (const std::error_code code = fault(file_op::write, file)) return code;
  return inner_.write(file, buf, n);
}

std::error_code fault_files::sync(os_file* file) {
  if (const std::error_code code = fault(file_op::sync, file)) return code;
  return inner_.sync(file);
}

std::error_code fault_files::copy_metadata(os_file* file, const std::string& path) {
  if (const std::error_code code = fault(file_op::metadata, file)) return code;
  return inner_.copy_metadata(file, path);
}

std::error_code fault_files::close(os_file* file) {
  // A failed close still closes: the handle is gone either way.
  const std::error_code code = fault(file_op::close, file);
  closed(file);
  const std::error_code inner_code = inner_.close(file);
  return code ? code : inner_code;
}

std::error_code fault_files::remove(const std::string& path) {
  if (const std::error_code code = fault(file_op::remove, path)) return code;
  return inner_.remove(path);
}

std::error_code fault_files::link(const std::string& from, const std::string& to) {
  if (const std::error_code code = fault(file_op::link, from)) return code;
#ifdef _WIN32
  if (no_hard_links_) return os_error(unsupported_code);
#else
  if (no_hard_links_) return os_error(unsupported_link_code);
#endif
  return inner_.link(from, to);
}

std::error_code fault_files::replace(const std::string& from, const std::string& to) {
  if (const std::error_code code = fault(file_op::replace, from)) return code;
  return inner_.replace(from, to);
}

std::error_code fault_files::rename_new(const std::string& from, const std::string& to) {
  if (const std::error_code code = fault(file_op::replace, from)) return code;
  return inner_.rename_new(from, to);
}

std::error_code fault_files::exchange(const std::string& a, const std::string& b) {
  if (const std::error_code code = fault(file_op::exchange, a)) return code;
  if (no_exchange_) return os_error(unsupported_code);
  return inner_.exchange(a, b);
}

std::error_code fault_files::dir_sync(const std::string& dir) {
  if (const std::error_code code = fault(file_op::dirsync, dir)) return code;
  return inner_.dir_sync(dir);
}

os_result<std::vector<dir_entry>> fault_files::dir_list(const std::string& path) {
  if (const std::error_code code = fault(file_op::dirlist, path)) return {{}, code};
  return inner_.dir_list(path);
}
