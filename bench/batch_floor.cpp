// The I/O floor of a durable batch, for the benchmark: what any program that
// replaces every file of a set of folders safely, keeping a backup of each,
// must do, and no conversion. For each folder: every NAME.txt read, written
// to NAME.floor-tmp and synced, from two threads per core; every input given
// its backup name NAME.v5 as another name (a hard link); the folder synced,
// so that the backups are on the disk before any input's name moves; every
// temporary file renamed onto its input; the folder synced again.
//
//     polderix_batch_floor [--window N] [--threads N] DIR...
//
// With --window, the files of a folder are taken N at a time, each window
// with its two folder syncs, as a batch with bounded memory might take them;
// --threads sets the count of threads.
// No NAME.v5 may exist beforehand. On Windows, where a folder's names have
// no sync of their own, each rename is written through instead.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifdef _WIN32
// Windows: the same steps through its own calls. A folder's names are not
// synced on their own there: each rename is written through instead.

// Reads the file `in` whole and writes it to the new file `out`, flushed.
bool copy_synced(const std::string& in, const std::string& out) {
  const HANDLE from = CreateFileA(in.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (from == INVALID_HANDLE_VALUE) return false;
  const HANDLE to = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    CloseHandle(from);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, buf, sizeof buf, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    DWORD wrote = 0;
    if (!WriteFile(to, buf, got, &wrote, nullptr) || wrote != got) ok = false;
    if (!ok) break;
  }
  ok = ok && FlushFileBuffers(to) != 0;
  CloseHandle(from);
  return CloseHandle(to) != 0 && ok;
}

// Nothing to sync of a folder's own.
bool sync_dir(const std::string&) {
  return true;
}

// Gives the file `from` the other name `to`.
bool link_file(const std::string& from, const std::string& to) {
  return CreateHardLinkA(to.c_str(), from.c_str(), nullptr) != 0;
}

// Renames `from` onto `to`, written through.
bool rename_onto(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The bases (paths without .txt) of the .txt files of `dir`, in name order.
std::vector<std::string> inputs_of(const std::string& dir) {
  std::vector<std::string> bases;
  WIN32_FIND_DATAA found{};
  const HANDLE listed = FindFirstFileA((dir + "\\*.txt").c_str(), &found);
  if (listed == INVALID_HANDLE_VALUE) return bases;
  do {
    const std::string name = found.cFileName;
    if (name.size() > 4 && name.ends_with(".txt"))
      bases.push_back(dir + "\\" + name.substr(0, name.size() - 4));
  } while (FindNextFileA(listed, &found));
  FindClose(listed);
  std::sort(bases.begin(), bases.end());
  return bases;
}
#else
// Reads the file `in` whole and writes it to the new file `out`, synced.
bool copy_synced(const std::string& in, const std::string& out) {
  const int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) {
    ::close(from);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(from, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = ::write(to, buf + done, static_cast<std::size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        ok = false;
        break;
      }
      done += wrote;
    }
    if (!ok) break;
  }
  ok = ok && ::fsync(to) == 0;
  ::close(from);
  return ::close(to) == 0 && ok;
}

// Syncs the folder `dir`.
bool sync_dir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Gives the file `from` the other name `to`.
bool link_file(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

// Renames `from` onto `to`.
bool rename_onto(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The bases (paths without .txt) of the .txt files of `dir`, in name order.
std::vector<std::string> inputs_of(const std::string& dir) {
  std::vector<std::string> bases;
  DIR* listed = ::opendir(dir.c_str());
  if (listed == nullptr) return bases;
  while (const dirent* entry = ::readdir(listed)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.ends_with(".txt"))
      bases.push_back(dir + "/" + name.substr(0, name.size() - 4));
  }
  ::closedir(listed);
  std::sort(bases.begin(), bases.end());
  return bases;
}
#endif

// Replaces the files `bases` of the folder `dir`, as the header says.
bool replace_window(const std::string& dir, const std::vector<std::string>& bases,
                    unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  const auto work = [&] {
    for (std::size_t k = next++; k < bases.size(); k = next++)
      if (!copy_synced(bases[k] + ".txt", bases[k] + ".floor-tmp")) ok = false;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  if (!ok) return false;
  for (const std::string& base : bases)
    if (!link_file(base + ".txt", base + ".v5")) return false;
  if (!sync_dir(dir)) return false;
  for (const std::string& base : bases)
    if (!rename_onto(base + ".floor-tmp", base + ".txt")) return false;
  return sync_dir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t window = 0;
  // Twice as many threads as cores: each waits mostly for its sync, and the
  // disk takes more of them together.
  unsigned threads = std::max(1U, 2 * std::thread::hardware_concurrency());
  int first = 1;
  while (first + 1 < argc && argv[first][0] == '-') {
    const auto value = static_cast<std::size_t>(std::strtoul(argv[first + 1], nullptr, 10));
    if (std::strcmp(argv[first], "--window") == 0) {
      window = value;
    } else if (std::strcmp(argv[first], "--threads") == 0) {
      threads = std::max<unsigned>(1, static_cast<unsigned>(value));
    } else {
      break;
    }
    first += 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: polderix_batch_floor [--window N] [--threads N] DIR...\n");
    return 2;
  }
  for (int i = first; i < argc; ++i) {
    const std::string dir = argv[i];
    const std::vector<std::string> bases = inputs_of(dir);
    const std::size_t step = window == 0 ? bases.size() : window;
    for (std::size_t at = 0; at < bases.size(); at += step) {
      const std::vector<std::string> part(
          bases.begin() + static_cast<std::ptrdiff_t>(at),
          bases.begin() + static_cast<std::ptrdiff_t>(std::min(bases.size(), at + step)));
      if (!replace_window(dir, part, threads)) {
        std::perror(dir.c_str());
        return 1;
      }
    }
  }
  return 0;
}
