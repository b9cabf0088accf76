#include "textstore/read_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "textstore/dos_text.h"

namespace {

// Bytes read into one buffer.
struct read_bytes {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

// Reads `read` to its end into `*out`: into a buffer of `first` bytes,
// grown whenever it is full, to one byte more than the `expected` size when
// that is less than twice its size, otherwise to twice its size. Before
// each growth, `stop` is handed the bytes read since its last call, and ends
// the read by returning true. The system's code when a read fails.
template <class Stop>
std::error_code read_growing(const byte_source& read, std::size_t first, std::uint64_t expected,
                             Stop stop, read_bytes* out) {
  std::size_t cap = std::max<std::size_t>(first, 1);
  auto buf = std::make_unique_for_overwrite<char[]>(cap);
  std::size_t got = 0;
  std::size_t looked = 0;
  for (;;) {
    if (got == cap) {
      if (stop(buf.get() + looked, got - looked)) break;
      looked = got;
      if (cap >= std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
      const std::size_t bigger =
          expected >= cap && expected < 2 * cap ? static_cast<std::size_t>(expected) + 1 : 2 * cap;
      auto grown = std::make_unique_for_overwrite<char[]>(bigger);
      std::memcpy(grown.get(), buf.get(), got);
      buf = std::move(grown);
      cap = bigger;
    }
    const os_result<std::size_t> part = read(buf.get() + got, cap - got);
    if (!part) return part.error;
    if (part.value == 0) break;
    got += part.value;
  }
  out->bytes = std::move(buf);
  out->size = got;
  return {};
}

// The open file as a byte_source.
byte_source file_source(files& fs, os_file* file) {
  return [&fs, file](char* buf, std::size_t cap) { return fs.read(file, buf, cap); };
}

// Reads the open file of `size` bytes to its end as read_growing does, the
// first buffer one byte more than its size (so that the end is seen in the
// first pass unless the file grew), and at most `most`.
template <class Stop>
std::error_code read_sized_growing(files& fs, os_file* file, std::uint64_t size, std::size_t most,
                                   Stop stop, read_bytes* out) {
  const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(size, most - 1) + 1);
  return read_growing(file_source(fs, file), first, size, stop, out);
}

// As read_sized_growing, for a file whose size is asked first.
template <class Stop>
std::error_code read_file_growing(files& fs, os_file* file, std::size_t most, Stop stop,
                                  read_bytes* out) {
  const os_result<std::uint64_t> size = fs.size(file);
  if (!size) return size.error;
  return read_sized_growing(fs, file, size.value, most, stop, out);
}

// The first line that no text may hold, looked for in the bytes as they
// come: `stop` for read_growing, with the failure it found in `bad`.
struct stop_at_bad_line {
  dos_line_check* check;
  failure* bad;
  bool operator()(const char* from, std::size_t n) const {
    *bad = check->look(from, n);
    return static_cast<bool>(*bad);
  }
};

// Takes what was read as DOS text into `*text`: a read stopped by `bad` keeps
// its bytes without rows.
failure take_text(read_bytes got, const failure& bad, post_text* text) {
  if (bad) {
    *text = post_text(std::move(got.bytes), got.size, {}, {}, {});
    return bad;
  }
  return parse_dos_text(std::move(got.bytes), got.size, text);
}

}  // namespace

failure read_dos_text(const byte_source& read, std::size_t first, post_text* text) {
  dos_line_check check;
  failure bad;
  read_bytes got;
  if (const std::error_code code =
          read_growing(read, first, 0, stop_at_bad_line{&check, &bad}, &got))
    return {failure_kind::read_input, "", code};
  return take_text(std::move(got), bad, text);
}

failure read_text(files& fs, const std::string& fullname, loaded_text* loaded) {
  try {
    const os_result<os_file*> opened = fs.open_read(fullname);
    if (!opened) {
      // Held by another program: the one the system names, where it does.
      const std::string holder = opened.error == own_error::busy ? fs.holder_of(fullname) : "";
      return {failure_kind::open_input, fullname, opened.error, 0, holder};
    }
    scoped_file input(fs, opened.value);
    const os_result<file_identity> id = fs.identify(input.get());
    if (!id) return {failure_kind::open_input, fullname, id.error};
    dos_line_check check;
    failure bad;
    read_bytes got;
    // Its size is the identity's, just taken.
    if (const std::error_code code = read_sized_growing(
            fs, input.get(), id.value.size, read_piece_max, stop_at_bad_line{&check, &bad}, &got))
      return {failure_kind::read_input, fullname, code};
    failure read = take_text(std::move(got), bad, &loaded->text);
    if (read) {
      read.path = fullname;
      return read;
    }
    loaded->input = std::move(input);
    loaded->identity = id.value;
    return {};
  } catch (const std::bad_alloc&) {
    return {failure_kind::memory, fullname};
  }
}

std::error_code read_whole(files& fs, os_file* file, std::string* bytes) {
  read_bytes got;
  const auto never = [](const char*, std::size_t) { return false; };
  if (const std::error_code code =
          read_file_growing(fs, file, std::numeric_limits<std::size_t>::max() / 4, never, &got))
    return code;
  bytes->assign(got.bytes.get(), got.size);
  return {};
}
