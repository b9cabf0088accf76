#include "platform/dos_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char ctrl_z = 26;

}  // namespace

bool dos_text_reader::fill() {
  std::size_t got = 0;
  const read_status status = plat().file_read(file_, chunk_, sizeof chunk_, &got);
  if (status == read_status::data) {
    pos_ = 0;
    len_ = got;
    plain_ =
        std::memchr(chunk_, '\0', len_) == nullptr && std::memchr(chunk_, ctrl_z, len_) == nullptr;
    return true;
  }
  error_ = status == read_status::error;
  ended_ = true;
  return false;
}

dos_text_reader::line_status dos_text_reader::read_line(char* buf, std::size_t cap, int* number) {
  std::size_t n = 0;
  bool nul = false;
  bool any = false;
  // Room must stay for each character, the line feed and the terminator.
  const std::size_t text_max = cap - 2;
  while (!ended_ && (pos_ < len_ || fill())) {
    // The bytes up to the next line feed in this chunk, or all that is left of it.
    const char* from = chunk_ + pos_;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', len_ - pos_));
    const std::size_t span = lf != nullptr ? static_cast<std::size_t>(lf - from) : len_ - pos_;
    // The common case in one copy: a plain chunk, no carriage return but the
    // one of the line end, and room for it all.
    std::size_t body = span;
    if (body > 0 && from[body - 1] == '\r') --body;
    if (plain_ && n + body <= text_max && std::memchr(from, '\r', body) == nullptr) {
      std::memcpy(buf + n, from, body);
      n += body;
      any = any || body > 0;
      pos_ += span;
    } else {
      // Byte by byte: carriage returns go, a Ctrl-Z ends the text.
      std::size_t i = 0;
      for (; i < span; ++i) {
        const char b = from[i];
        if (b == '\r') continue;
        if (b == ctrl_z) {
          ended_ = true;
          break;
        }
        any = true;
        if (b == '\0') nul = true;
        if (n + 1 > text_max) {
          pos_ += i + 1;
          *number = ++lines_;
          return line_status::too_long;
        }
        buf[n++] = b;
      }
      pos_ += i;
      if (ended_) break;
    }
    if (lf != nullptr) {
      ++pos_;
      any = true;
      break;
    }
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
  const char* p = text;
  std::size_t left = std::strlen(text);
  for (;;) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', left));
    const std::size_t run = lf != nullptr ? static_cast<std::size_t>(lf - p) : left;
    if (lf != nullptr && len_ + run + 2 <= sizeof buf_) {
      // The usual case, a line and its line end with room for both.
      std::memcpy(buf_ + len_, p, run);
      len_ += run;
      buf_[len_++] = '\r';
      buf_[len_++] = '\n';
    } else {
      if (!put(p, run)) return false;
      if (lf == nullptr) break;
      if (!put("\r\n", 2)) return false;
    }
    p += run + 1;
    left -= run + 1;
  }
  return !failed_;
}

bool dos_text_writer::put(const char* bytes, std::size_t n) {
  while (n > 0) {
    if (len_ == sizeof buf_ && !flush()) return false;
    const std::size_t take = std::min(n, sizeof buf_ - len_);
    std::memcpy(buf_ + len_, bytes, take);
    len_ += take;
    bytes += take;
    n -= take;
  }
  return true;
}

bool dos_text_writer::flush() {
  if (!failed_ && len_ > 0 && !plat().file_write(file_, buf_, len_)) failed_ = true;
  len_ = 0;
  return !failed_;
}
