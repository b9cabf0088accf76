#include "platform/dos_text.h"

#include <cstring>

namespace {
constexpr char ctrl_z = 26;
}

bool dos_text_reader::next_byte(char* c) {
  while (!ended_) {
    if (pos_ < len_) {
      const char b = chunk_[pos_++];
      if (b == '\r') continue;
      if (b == ctrl_z) {
        ended_ = true;
        break;
      }
      *c = b;
      return true;
    }
    std::size_t got = 0;
    const read_status status = plat().file_read(file_, chunk_, sizeof chunk_, &got);
    if (status == read_status::data) {
      pos_ = 0;
      len_ = got;
    } else {
      error_ = status == read_status::error;
      ended_ = true;
    }
  }
  return false;
}

dos_text_reader::line_status dos_text_reader::read_line(char* buf, std::size_t cap, int* number) {
  std::size_t n = 0;
  bool nul = false;
  bool any = false;
  char c = 0;
  while (next_byte(&c)) {
    any = true;
    if (c == '\n') break;
    if (c == '\0') nul = true;
    // Room must stay for this character, the line feed and the terminator.
    if (n + 3 > cap) {
      *number = ++lines_;
      return line_status::too_long;
    }
    buf[n++] = c;
  }
  if (error_) return line_status::error;
  if (!any) return line_status::end;
  *number = ++lines_;
  if (nul) return line_status::nul;
  buf[n++] = '\n';
  buf[n] = '\0';
  return line_status::line;
}

bool dos_text_writer::write(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (len_ + 2 > sizeof buf_ && !flush()) return false;
    if (*p == '\n') buf_[len_++] = '\r';
    buf_[len_++] = *p;
  }
  return !failed_;
}

bool dos_text_writer::flush() {
  if (!failed_ && len_ > 0 && !plat().file_write(file_, buf_, len_)) failed_ = true;
  len_ = 0;
  return !failed_;
}
