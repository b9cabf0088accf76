/*
 * Serves one caller-owned byte buffer as the content of each file opened for reading and collects
 * writes in a string. set_file comes first, then file_open_read, which rewinds pos_ for the
 * file_read calls; temp_open empties the string that file_write appends to.
 */
#include "memory_platform.h"

#include <cstdlib>
#include <cstring>

void memory_platform::set_file(const std::uint8_t* data, std::size_t size, std::size_t chunk) {
  // Only the pointer is kept, so the bytes must outlive the reads.
  data_ = data;
  size_ = size;
  // A chunk of 0 would make file_read report the end before handing out a byte.
  chunk_ = chunk > 0 ? chunk : 1;
}

void memory_platform::console_write(const char* text) {
  output_ += text;
}

bool memory_platform::stdin_read_line(std::string& line, std::size_t) {
  line.clear();
  return false;
}

void* memory_platform::mem_alloc_zeroed(std::size_t bytes) {
  return std::calloc(1, bytes);
}
void* memory_platform::mem_resize(void* block, std::size_t bytes) {
  return std::realloc(block, bytes);
}
void memory_platform::mem_release(void* block) {
  std::free(block);
}

os_file* memory_platform::file_open_read(const char*) {
  pos_ = 0;
  return reinterpret_cast<os_file*>(&input_);
}

read_status memory_platform::file_read(os_file*, char* buf, std::size_t cap, std::size_t* got) {
  std::size_t n = size_ - pos_;
  if (n > cap) n = cap;
  if (n > chunk_) n = chunk_;
  *got = n;
  if (n == 0) return read_status::end;
  std::memcpy(buf, data_ + pos_, n);
  pos_ += n;
  return read_status::data;
}

os_file* memory_platform::temp_open(const char*, bool* created) {
  *created = true;
  written_.clear();
  return reinterpret_cast<os_file*>(&temp_);
}

bool memory_platform::file_write(os_file*, const char* buf, std::size_t n) {
  written_.append(buf, n);
  return true;
}
