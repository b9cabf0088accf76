#include "replace/leftover_names.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

#include "output/names.h"

namespace {

constexpr std::string_view temp_prefix = "__temp__";
constexpr std::string_view untold_prefix = "__back__";
constexpr std::string_view tmp_suffix = ".tmp";

// The longest name of a folder entry most file systems take.
constexpr std::size_t entry_max = 255;

// Whether `letters` are of the form random_letters gives them: a letter a to
// z, a digit, a letter, a digit... fresh_letters in all. No word of the
// user's (a name such as plan.v5.backup.tmp) has that form.
bool fresh(std::string_view letters) {
  if (letters.size() != fresh_letters) return false;
  for (std::size_t k = 0; k < letters.size(); ++k) {
    const char c = letters[k];
    if (k % 2 == 0 ? !(c >= 'a' && c <= 'z') : !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace

std::string random_letters() {
  // Seeded afresh by each call from the clock, the thread and the stack's
  // place, which differ from run to run and from thread to thread.
  const char here = 0;
  const auto seed = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      static_cast<long long>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
      static_cast<long long>(reinterpret_cast<std::uintptr_t>(&here)));
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(seed ^ (seed >> 32)));
  std::uniform_int_distribution<int> letter(0, 25);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string out;
  for (std::size_t k = 0; k < fresh_letters; ++k)
    out += static_cast<char>(k % 2 == 0 ? 'a' + letter(random) : '0' + digit(random));
  return out;
}

std::string temp_name_in(const std::string& dir, std::string_view letters) {
  std::string name = dir;
  name += temp_prefix;
  name += letters;
  name += tmp_suffix;
  return name;
}

std::string pending_backup_name(const std::string& fullname, std::string_view letters) {
  const std::string backup = make_backup_name(fullname);
  const std::string dir = dir_of(fullname);
  std::string name;
  if (backup.size() - dir.size() + 1 + letters.size() + tmp_suffix.size() <= entry_max) {
    name = backup + ".";
  } else {
    name = dir + std::string(untold_prefix);
  }
  name += letters;
  name += tmp_suffix;
  return name;
}

leftover classify_entry(std::string_view name) {
  leftover found;
  if (!name.ends_with(tmp_suffix)) return found;
  const std::string_view stem = name.substr(0, name.size() - tmp_suffix.size());
  if (name == dialogue_temp_name ||
      (stem.starts_with(temp_prefix) && fresh(stem.substr(temp_prefix.size())))) {
    found.kind = leftover_kind::temp;
    return found;
  }
  if (stem.starts_with(untold_prefix) && fresh(stem.substr(untold_prefix.size()))) {
    found.kind = leftover_kind::untold_pending_backup;
    return found;
  }
  // NAME.v5.XXXXXX: the backup's name, a point and the letters.
  if (stem.size() < fresh_letters + 1 || stem[stem.size() - fresh_letters - 1] != '.' ||
      !fresh(stem.substr(stem.size() - fresh_letters)))
    return found;
  const std::string_view backup = stem.substr(0, stem.size() - fresh_letters - 1);
  const bool upper = backup.ends_with(".V5");
  if (!upper && !backup.ends_with(".v5")) return found;
  const std::string_view base = backup.substr(0, backup.size() - 3);
  if (base.empty()) return found;
  found.kind = leftover_kind::pending_backup;
  found.input = std::string(base) + (upper ? ".TXT" : ".txt");
  found.backup = std::string(backup);
  return found;
}
