// The I/O floor of a durable replacement of a file, for the benchmark: what
// any program that replaces a file safely must do, and nothing else. Reads
// the input whole, writes it to a temporary file beside it, syncs that,
// renames it onto the input and syncs the directory.
//
//     polderix_io_floor INPUT TEMPORARY
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes all of `n` bytes, retrying after interruptions.
bool write_all(int fd, const char* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, buf, n);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    buf += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Reads the whole file into `text`.
bool read_all(const char* path, std::vector<char>& text) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[16384];
  ssize_t got = 0;
  while ((got = ::read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.insert(text.end(), chunk, chunk + got);
  }
  ::close(fd);
  return got == 0;
}

// The directory that holds `path`.
std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: polderix_io_floor INPUT TEMPORARY\n");
    return 2;
  }
  std::vector<char> text;
  if (!read_all(argv[1], text)) return 1;
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  const bool written = write_all(out, text.data(), text.size()) && ::fsync(out) == 0;
  if (::close(out) != 0 || !written || ::rename(argv[2], argv[1]) != 0) return 1;
  const int dir = ::open(dir_of(argv[1]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced ? 0 : 1;
}
