// A platform layer that keeps files in memory, for checking the whole path
// from loading to writing on arbitrary bytes without touching the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

class memory_platform final : public platform {
 public:
  // The bytes every file opened for reading holds, handed out in reads of at
  // most `chunk` bytes.
  void set_file(const std::uint8_t* data, std::size_t size, std::size_t chunk);
  // Everything written to the temporary file since it was last opened.
  const std::string& written() const { return written_; }
  // Standard output as written.
  const std::string& output() const { return output_; }
  // Forgets the output so far.
  void clear_output() { output_.clear(); }

  void console_clear() override {}
  void console_set_color(int) override {}
  void console_reset_color() override {}
  void console_write(const char* text) override;
  bool stdin_read_line(std::string& line, std::size_t keep) override;
  void stdout_write(const char* text, std::size_t n) override { output_.append(text, n); }
  void stderr_write(const char* text, std::size_t n) override { output_.append(text, n); }
  os_file* stdout_file() override { return reinterpret_cast<os_file*>(&temp_); }
  bool flush_all() override { return true; }
  void* mem_alloc_zeroed(std::size_t bytes) override;
  void* mem_resize(void* block, std::size_t bytes) override;
  void mem_release(void* block) override;
  os_file* file_open_read(const char* path) override;
  read_status file_read(os_file* file, char* buf, std::size_t cap, std::size_t* got) override;
  os_file* temp_open(const char* name, bool* created) override;
  lock_status file_lock(os_file*) override { return lock_status::held; }
  temp_state temp_check(os_file*, const char*) override { return temp_state::ours; }
  bool file_is_named(os_file*, const char*) override { return true; }
  bool names_fold_case() override { return false; }
  bool file_truncate(os_file*) override {
    written_.clear();
    return true;
  }
  bool file_write(os_file* file, const char* buf, std::size_t n) override;
  bool file_sync(os_file*) override { return true; }
  bool file_copy_mode(os_file*, const char*) override { return true; }
  bool file_copy_owner(os_file*, const char*) override { return true; }
  bool file_same_volume(os_file*, const char*) override { return true; }
  bool file_close(os_file*) override { return true; }
  bool file_exists(const char*) override { return false; }
  bool file_remove(const char*) override { return true; }
  bool file_rename(const char*, const char*) override { return true; }
  link_status file_link(const char*, const char*) override { return link_status::done; }
  bool file_replace(const char*, const char*) override { return true; }
  bool dir_exists(const char*) override { return false; }
  bool dir_list(const char*, std::vector<std::string>&) override { return false; }
  bool expand_wildcards(const char*, std::vector<std::string>&) override { return false; }
  bool dir_sync(const char*) override { return true; }
  void interrupts_install() override {}
  void interrupt_removes(const char*) override {}
  void interrupts_hold(bool) override {}

 private:
  // Handles of the two files; only their addresses are used.
  struct handle {
    int which;
  };
  handle input_{0};
  handle temp_{1};

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t chunk_ = 1;
  std::size_t pos_ = 0;
  std::string written_;
  std::string output_;
};
