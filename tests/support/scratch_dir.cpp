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

namespace {

// Removes the tree `path`, whatever a test left in it. On Windows a
// read-only file cannot be removed, and a directory left behind by a run of
// the same process id (Wine gives them out again soon) would be a test's
// fresh one: the attribute is cleared first.
void remove_tree(const fs::path& path) {
  std::error_code ec;
#ifdef _WIN32
  for (const auto& entry : fs::recursive_directory_iterator(path, ec))
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
#endif
  fs::remove_all(path, ec);
}

}  // namespace

scratch_dir::scratch_dir() {
  static std::atomic<int> serial{0};
  previous_ = fs::current_path();
  fs::path base = fs::temp_directory_path() / "polderix-tests";
  fs::create_directories(base);
  std::string name = std::to_string(polderix_getpid());
  name += '-';
  name += std::to_string(serial++);
  path_ = base / name;
  remove_tree(path_);
  fs::create_directories(path_);
  fs::current_path(path_);
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  remove_tree(path_);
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
