// A fresh empty directory for one test, made the current directory while the
// object lives, and helpers to put files there and read them back.
#pragma once

#include <filesystem>
#include <string>

class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Writes `bytes` to `path` exactly (binary).
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The bytes of `path`, or "<missing>" when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Whether something exists at `path` (a dangling link counts).
bool exists_at(const std::filesystem::path& path);
