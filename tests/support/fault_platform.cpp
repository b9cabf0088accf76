/*
 * Stands in for the platform layer in a test. Operations that can fail ask should_fail() first,
 * and an injected failure returns without the inner call, except in file_close(). Open handles and
 * live blocks are recorded on success and dropped on release, which lets a test look for leaks.
 * Console and standard output text is gathered in strings, and input is served from one. Nothing
 * here locks, so calls must not overlap between threads.
 */
#include "support/fault_platform.h"

const char* op_kind_name(op_kind kind) {
  static const char* const names[op_kind_count] = {
      "alloc",    "resize", "open",   "read",   "write",   "sync", "mode",
      "close",    "exists", "remove", "rename", "dirsync", "lock", "check",
      "truncate", "owner",  "volume", "link",   "replace"};
  return names[static_cast<int>(kind)];
}

// Counts first and compares afterwards, so n is 1-based and failed operations count too. With
// fail_nth_of(op_kind::write, 2), the run open, write, write fails at the third call, where total_
// is 3 and the count for writes is 2.
bool fault_platform::should_fail(op_kind kind, const std::string& path) {
  const int k = static_cast<int>(kind);
  ++total_;
  ++per_kind_[k];
  const bool fail = total_ == fail_any_ || (kind == fail_kind_ && per_kind_[k] == fail_kind_n_) ||
                    (kind == fail_from_kind_ && fail_from_n_ > 0 && per_kind_[k] >= fail_from_n_) ||
                    (fail_all_from_ > 0 && total_ >= fail_all_from_);
  if (fail && !injected_) {
    injected_ = true;
    first_kind_ = kind;
    first_path_ = path;
  }
  return fail;
}

std::string fault_platform::path_of(os_file* file) const {
  const auto found = paths_.find(file);
  return found != paths_.end() ? found->second : "";
}

void fault_platform::console_clear() {
  console_log_ += "clear\n";
}

void fault_platform::console_set_color(int color) {
  console_log_ += "color " + std::to_string(color) + "\n";
}

void fault_platform::console_reset_color() {
  console_log_ += "reset\n";
}

// The log puts a line end after each call's text, while output_ gets the text unchanged.
void fault_platform::console_write(const char* text) {
  console_log_ += std::string("write ") + text + "\n";
  output_ += text;
}

// Input "ab\r\ncd" gives "ab", then "cd", then false. An empty line returns true with `line`
// empty, so the result alone tells the end of input.
bool fault_platform::stdin_read_line(std::string& line, std::size_t keep) {
  line.clear();
  if (input_pos_ >= input_.size()) return false;
  const std::size_t eol = input_.find('\n', input_pos_);
  if (eol == std::string::npos) {
    line = input_.substr(input_pos_);
    input_pos_ = input_.size();
  } else {
    line = input_.substr(input_pos_, eol - input_pos_);
    input_pos_ = eol + 1;
  }
  // The '\r' goes before the cut, so it does not use up a place in `keep`.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The rest of a long line is lost, not left for the next call, as input_pos_ is already past it:
  // with keep 3, "abcdef" gives "abc".
  if (line.size() > keep) line.resize(keep);
  return true;
}

// Text is dropped without a sign here; the caller learns of the failure from flush_all().
void fault_platform::stdout_write(const char* text, std::size_t n) {
  if (!stdout_fails_) output_.append(text, n);
}

void* fault_platform::mem_alloc_zeroed(std::size_t bytes) {
  void* block = should_fail(op_kind::alloc) ? nullptr : inner_.mem_alloc_zeroed(bytes);
  if (block != nullptr) blocks_.insert(block);
  return block;
}

void* fault_platform::mem_resize(void* block, std::size_t bytes) {
  void* grown = should_fail(op_kind::resize) ? nullptr : inner_.mem_resize(block, bytes);
  if (grown != nullptr) {
    // Erase before insert: a block resized in place keeps its address, and the other order would
    // drop it from the set. On failure the old block stays recorded, still the caller's to
    // release.
    blocks_.erase(block);
    blocks_.insert(grown);
  }
  return grown;
}

void fault_platform::mem_release(void* block) {
  blocks_.erase(block);
  inner_.mem_release(block);
}

os_file* fault_platform::file_open_read(const char* path) {
  if (should_fail(op_kind::open, path)) return nullptr;
  os_file* file = inner_.file_open_read(path);
  if (file != nullptr) paths_[file] = path;
  return file;
}

read_status fault_platform::file_read(os_file* file, char* buf, std::size_t cap, std::size_t* got) {
  if (should_fail(op_kind::read, path_of(file))) {
    *got = 0;
    return read_status::error;
  }
  return inner_.file_read(file, buf, cap, got);
}

// Shares op_kind::open with file_open_read(), so both advance the same count. `created` is set
// before the fault test, so it has a value on failure too.
os_file* fault_platform::temp_open(const char* name, bool* created) {
  *created = false;
  if (should_fail(op_kind::open, name)) return nullptr;
  os_file* file = inner_.temp_open(name, created);
  if (file != nullptr) paths_[file] = name;
  return file;
}

lock_status fault_platform::file_lock(os_file* file) {
  return should_fail(op_kind::lock, path_of(file)) ? lock_status::failed : inner_.file_lock(file);
}

temp_state fault_platform::temp_check(os_file* file, const char* name) {
  // A failed check: the file has another name.
  return should_fail(op_kind::check, name) ? temp_state::linked : inner_.temp_check(file, name);
}

bool fault_platform::file_truncate(os_file* file) {
  return !should_fail(op_kind::truncate, path_of(file)) && inner_.file_truncate(file);
}

bool fault_platform::file_copy_owner(os_file* file, const char* path) {
  return !should_fail(op_kind::owner, path_of(file)) && inner_.file_copy_owner(file, path);
}

// A fault is recorded under `path` here, not under the open file's own path as in
// file_copy_owner().
bool fault_platform::file_same_volume(os_file* file, const char* path) {
  return !should_fail(op_kind::volume, path) && inner_.file_same_volume(file, path);
}

link_status fault_platform::file_link(const char* from, const char* to) {
  // Returns before should_fail(), so with hard links off the call is not counted and later
  // operations get lower numbers.
  if (no_hard_links_) return link_status::unsupported;
  return should_fail(op_kind::link, from) ? link_status::failed : inner_.file_link(from, to);
}

bool fault_platform::file_replace(const char* from, const char* to) {
  return !should_fail(op_kind::replace, from) && inner_.file_replace(from, to);
}

bool fault_platform::file_write(os_file* file, const char* buf, std::size_t n) {
  return !should_fail(op_kind::write, path_of(file)) && inner_.file_write(file, buf, n);
}

bool fault_platform::file_sync(os_file* file) {
  return !should_fail(op_kind::sync, path_of(file)) && inner_.file_sync(file);
}

bool fault_platform::file_copy_mode(os_file* file, const char* path) {
  return !should_fail(op_kind::mode, path_of(file)) && inner_.file_copy_mode(file, path);
}

bool fault_platform::file_close(os_file* file) {
  // The handle is released either way, as the real close does.
  const bool fail = should_fail(op_kind::close, path_of(file));
  // The path had to be looked up before this erase. The inner close then runs even for an injected
  // failure, as skipping it would leak the real handle.
  paths_.erase(file);
  const bool closed = inner_.file_close(file);
  return !fail && closed;
}

bool fault_platform::file_exists(const char* path) {
  // A failed test for existence reads as "not there".
  return !should_fail(op_kind::exists, path) && inner_.file_exists(path);
}

bool fault_platform::file_remove(const char* path) {
  return !should_fail(op_kind::remove, path) && inner_.file_remove(path);
}

bool fault_platform::file_rename(const char* from, const char* to) {
  return !should_fail(op_kind::rename, from) && inner_.file_rename(from, to);
}

bool fault_platform::dir_sync(const char* path) {
  return !should_fail(op_kind::dirsync, path) && inner_.dir_sync(path);
}

// Counted as op_kind::read together with file_read(), so a directory listing moves the number of
// the next file read. An injected failure leaves `names` as it was.
bool fault_platform::dir_list(const char* path, std::vector<std::string>& names) {
  return !should_fail(op_kind::read, path) && inner_.dir_list(path, names);
}
