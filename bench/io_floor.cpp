// The I/O floor of a durable replacement of a file, for the benchmark: what
// any program that replaces a file safely and keeps a backup must do, and
// nothing else. Reads the input whole, writes it to a temporary file and
// syncs that, links the input to the backup name and syncs the directory,
// renames the temporary file onto the input and syncs the directory again.
//
//     polderix_io_floor INPUT TEMPORARY BACKUP
//
// TEMPORARY and BACKUP lie in INPUT's directory, and BACKUP does not exist.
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

// Writes `text` to a new file at `path` and syncs it to the disk.
bool write_synced(const char* path, const std::vector<char>& text) {
  const int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return false;
  const bool written = write_all(out, text.data(), text.size()) && ::fsync(out) == 0;
  return ::close(out) == 0 && written;
}

// The directory that holds `path`.
std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Links the input to the backup name and renames the temporary file onto the
// input, syncing the directory after each, so that the backup is on the disk
// before the input's name moves to the new text.
bool replace_keeping_backup(const char* input, const char* temporary, const char* backup) {
  const int dir = ::open(dir_of(input).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool done = ::link(input, backup) == 0 && ::fsync(dir) == 0 &&
                    ::rename(temporary, input) == 0 && ::fsync(dir) == 0;
  ::close(dir);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: polderix_io_floor INPUT TEMPORARY BACKUP\n");
    return 2;
  }
  std::vector<char> text;
  if (!read_all(argv[1], text) || !write_synced(argv[2], text)) return 1;
  return replace_keeping_backup(argv[1], argv[2], argv[3]) ? 0 : 1;
}
