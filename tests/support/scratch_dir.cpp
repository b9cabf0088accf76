/*
 * Gives a test its own current directory and puts the former one back afterwards, with small
 * helpers for the files in it.
 */
#include "support/scratch_dir.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define polderix_getpid _getpid
#else
#include <unistd.h>
#define polderix_getpid getpid
#endif

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
  static std::atomic<int> serial{0};
  previous_ = fs::current_path();
  fs::path base = fs::temp_directory_path() / "polderix-tests";
  fs::create_directories(base);
  // Process id and serial, such as 4711-0 and then 4711-1, keep parallel test processes and
  // several objects in one process apart.
  std::string name = std::to_string(polderix_getpid());
  name += '-';
  name += std::to_string(serial++);
  path_ = base / name;
  std::error_code ec;
  // Process ids recur, so a run that was cut short may have left files under this name.
  fs::remove_all(path_, ec);
  fs::create_directories(path_);
  fs::current_path(path_);
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  // Leave before removing: Windows does not delete a current directory. The error codes keep the
  // destructor from throwing.
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists_at(const fs::path& path) {
  std::error_code ec;
  // Looks at the link itself; following it would miss a dangling one.
  return fs::exists(fs::symlink_status(path, ec));
}
