#include "textstore/read_text.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "textstore/dos_text.h"

namespace {

// Reads the whole open file into `*bytes` (`*n` of them); the system's code
// on failure.
int read_all(files& fs, os_file* file, std::unique_ptr<char[]>* bytes, std::size_t* n) {
  const os_result<std::uint64_t> size = fs.size(file);
  if (!size) return size.error;
  if (size.value >= std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
  // One byte more than the size, so that the end is seen in the first pass
  // unless the file grew.
  std::size_t cap = static_cast<std::size_t>(size.value) + 1;
  auto buf = std::make_unique_for_overwrite<char[]>(cap);
  std::size_t got = 0;
  for (;;) {
    if (got == cap) {
      const std::size_t bigger = cap * 2;
      auto grown = std::make_unique_for_overwrite<char[]>(bigger);
      std::memcpy(grown.get(), buf.get(), got);
      buf = std::move(grown);
      cap = bigger;
    }
    const os_result<std::size_t> read = fs.read(file, buf.get() + got, cap - got);
    if (!read) return read.error;
    if (read.value == 0) break;
    got += read.value;
  }
  *bytes = std::move(buf);
  *n = got;
  return 0;
}

}  // namespace

failure read_text(files& fs, const std::string& fullname, loaded_text* loaded) {
  try {
    const os_result<os_file*> opened = fs.open_read(fullname);
    if (!opened) {
      // Held by another program: the one the system names, where it does.
      const std::string holder = opened.error == err_busy ? fs.holder_of(fullname) : "";
      return {failure_kind::open_input, fullname, opened.error, 0, holder};
    }
    scoped_file input(fs, opened.value);
    const os_result<file_identity> id = fs.identify(input.get());
    if (!id) return {failure_kind::open_input, fullname, id.error};
    std::unique_ptr<char[]> bytes;
    std::size_t n = 0;
    if (const int code = read_all(fs, input.get(), &bytes, &n); code != 0)
      return {failure_kind::read_input, fullname, code};
    failure parsed = parse_dos_text(std::move(bytes), n, &loaded->text);
    if (parsed) {
      parsed.path = fullname;
      return parsed;
    }
    loaded->input = std::move(input);
    loaded->identity = id.value;
    return {};
  } catch (const std::bad_alloc&) {
    return {failure_kind::memory, fullname};
  }
}

int read_whole(files& fs, os_file* file, std::string* bytes) {
  std::unique_ptr<char[]> buf;
  std::size_t n = 0;
  if (const int code = read_all(fs, file, &buf, &n); code != 0) return code;
  bytes->assign(buf.get(), n);
  return 0;
}
