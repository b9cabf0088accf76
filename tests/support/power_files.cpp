#include "support/power_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The model's name of a folder: "." for the current one, no separator at
// the end ("cam/" and "./cam" are "cam").
std::string folder_key(const std::string& dir) {
  std::string key = fs::path(dir).lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key.empty() ? "." : key;
}

const char* kind_name(name_change::kind what) {
  switch (what) {
    case name_change::kind::create:
      return "create";
    case name_change::kind::link:
      return "link";
    case name_change::kind::replace:
      return "replace";
    case name_change::kind::rename_new:
      return "rename_new";
    case name_change::kind::exchange:
      return "exchange";
    case name_change::kind::remove:
      return "remove";
  }
  return "?";
}

// Whether `name` names `file` among `names`.
bool names_file(const std::map<std::string, int>& names, const std::string& name, int file) {
  const auto found = names.find(name);
  return found != names.end() && found->second == file;
}

}  // namespace

std::string name_change::describe() const {
  std::string out = kind_name(what);
  if (what != kind::create) out += " " + from;
  if (what != kind::remove) out += " " + to;
  return out;
}

std::string crash_state::describe() const {
  std::string out;
  for (const auto& [name, file] : names) {
    if (!out.empty()) out += ' ';
    out += name;
    out += '=';
    out += std::to_string(file);
    const auto found = bytes.find(file);
    out += '(';
    out += std::to_string(found == bytes.end() ? 0 : found->second.size());
    out += " bytes)";
  }
  return out.empty() ? "(empty)" : out;
}

bool apply_change(std::map<std::string, int>& names, const name_change& change) {
  using kind = name_change::kind;
  switch (change.what) {
    case kind::create:
      if (names.contains(change.to)) return false;
      names[change.to] = change.to_file;
      return true;
    case kind::link:
      if (!names_file(names, change.from, change.from_file) || names.contains(change.to))
        return false;
      names[change.to] = change.from_file;
      return true;
    case kind::rename_new:
      if (names.contains(change.to)) return false;
      [[fallthrough]];
    case kind::replace:
      if (!names_file(names, change.from, change.from_file)) return false;
      names.erase(change.from);
      names[change.to] = change.from_file;
      return true;
    case kind::exchange:
      if (!names_file(names, change.from, change.from_file) ||
          !names_file(names, change.to, change.to_file))
        return false;
      names[change.from] = change.to_file;
      names[change.to] = change.from_file;
      return true;
    case kind::remove:
      if (!names_file(names, change.from, change.from_file)) return false;
      names.erase(change.from);
      return true;
  }
  return false;
}

void materialise(const std::string& dir, const crash_state& state) {
  const fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
  std::vector<fs::path> old;
  for (const fs::directory_entry& entry : fs::directory_iterator(base))
    if (!entry.is_directory()) old.push_back(entry.path());
  for (const fs::path& path : old) fs::remove(path);
  std::map<int, fs::path> first;
  for (const auto& [name, file] : state.names) {
    const fs::path path = base / name;
    if (const auto found = first.find(file); found != first.end()) {
      fs::create_hard_link(found->second, path);
      continue;
    }
    first[file] = path;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto bytes = state.bytes.find(file);
    if (bytes != state.bytes.end())
      out.write(bytes->second.data(), static_cast<std::streamsize>(bytes->second.size()));
  }
}

void power_files::watch(const std::string& dir) {
  const std::string key = folder_key(dir);
  const os_result<std::vector<dir_entry>> listed = real_.dir_list(key);
  const std::lock_guard<std::mutex> lock(mutex_);
  model_folder& folder = folders_[key];
  // Names of one file share its model file.
  std::vector<std::pair<file_identity, int>> seen;
  for (const dir_entry& entry : listed.value) {
    if (entry.kind != dir_entry::type::file) continue;
    const std::string path = (fs::path(key) / entry.name).string();
    const os_result<file_identity> id = real_.identify(path);
    if (!id) continue;
    int number = -1;
    for (const auto& [identity, known] : seen)
      if (identity.same_file(id.value)) number = known;
    if (number < 0) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      number = static_cast<int>(model_files_.size());
      model_files_.push_back({bytes, bytes});
      seen.emplace_back(id.value, number);
    }
    folder.names[entry.name] = number;
  }
  folder.synced_names = folder.names;
  folder.changes.clear();
}

std::vector<name_change> power_files::unsynced_changes(const std::string& dir) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = folders_.find(folder_key(dir));
  return found == folders_.end() ? std::vector<name_change>{} : found->second.changes;
}

crash_state power_files::after_crash(const std::string& dir, std::span<const std::size_t> chosen,
                                     bool torn) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  crash_state state;
  const auto found = folders_.find(folder_key(dir));
  if (found == folders_.end()) return state;
  const model_folder& folder = found->second;
  state.names = folder.synced_names;
  for (const std::size_t k : chosen) apply_change(state.names, folder.changes.at(k));
  for (const auto& [name, file] : state.names) {
    const model_file& model = model_files_.at(static_cast<std::size_t>(file));
    std::string bytes = model.synced;
    if (torn && model.written.starts_with(model.synced))
      bytes.append(model.written, bytes.size(), (model.written.size() - bytes.size()) / 2);
    state.bytes[file] = bytes;
  }
  return state;
}

std::string power_files::lost_track() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

power_files::model_folder* power_files::folder_of(const std::string& path, std::string* name) {
  const fs::path full(path);
  const auto found = folders_.find(folder_key(full.parent_path().string()));
  if (found == folders_.end()) return nullptr;
  *name = full.filename().string();
  return &found->second;
}

int power_files::file_named(const model_folder& folder, const std::string& name,
                            const std::string& path) {
  const auto found = folder.names.find(name);
  if (found != folder.names.end()) return found->second;
  if (lost_.empty()) lost_ = "no file known under " + path;
  return -1;
}

void power_files::record(model_folder& folder, const name_change& change) {
  if (!apply_change(folder.names, change)) {
    if (lost_.empty()) lost_ = "the model refused " + change.describe();
    return;
  }
  folder.changes.push_back(change);
}

void power_files::opened_as(os_file* file, const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string name;
  model_folder* folder = folder_of(path, &name);
  if (folder == nullptr) return;
  const int number = file_named(*folder, name, path);
  if (number >= 0) open_model_[file] = number;
}

os_result<os_file*> power_files::open_read(const std::string& path) {
  const os_result<os_file*> opened = fault_files::open_read(path);
  if (opened) opened_as(opened.value, path);
  return opened;
}

os_result<os_file*> power_files::open_leftover(const std::string& path) {
  const os_result<os_file*> opened = fault_files::open_leftover(path);
  if (opened) opened_as(opened.value, path);
  return opened;
}

os_result<os_file*> power_files::create_new(const std::string& path) {
  const os_result<os_file*> made = fault_files::create_new(path);
  if (!made) return made;
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string name;
  model_folder* folder = folder_of(path, &name);
  if (folder == nullptr) return made;
  const int number = static_cast<int>(model_files_.size());
  model_files_.emplace_back();
  open_model_[made.value] = number;
  record(*folder, {name_change::kind::create, "", name, -1, number});
  return made;
}

std::error_code power_files::write(os_file* file, const char* buf, std::size_t n) {
  const std::error_code code = fault_files::write(file, buf, n);
  if (code) return code;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (const auto found = open_model_.find(file); found != open_model_.end())
    model_files_.at(static_cast<std::size_t>(found->second)).written.append(buf, n);
  return code;
}

std::error_code power_files::sync(os_file* file) {
  const std::error_code code = fault_files::sync(file);
  if (code) return code;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (++syncs_ == forget_sync_) return code;
  if (const auto found = open_model_.find(file); found != open_model_.end()) {
    model_file& model = model_files_.at(static_cast<std::size_t>(found->second));
    model.synced = model.written;
  }
  return code;
}

std::error_code power_files::close(os_file* file) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_model_.erase(file);
  }
  return fault_files::close(file);
}

std::error_code power_files::remove(const std::string& path) {
  const std::error_code code = fault_files::remove(path);
  if (code) return code;
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string name;
  if (model_folder* folder = folder_of(path, &name); folder != nullptr) {
    const int number = file_named(*folder, name, path);
    if (number >= 0) record(*folder, {name_change::kind::remove, name, "", number, -1});
  }
  return code;
}

std::error_code power_files::remove_stale(const std::string& path) {
  // Known before the call: the file is gone after it.
  int number = -1;
  std::string name;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const model_folder* folder = folder_of(path, &name); folder != nullptr) {
      const auto found = folder->names.find(name);
      if (found != folder->names.end()) number = found->second;
    }
  }
  const std::error_code code = fault_files::remove_stale(path);
  if (code) return code;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (model_folder* folder = folder_of(path, &name); folder != nullptr && number >= 0)
    record(*folder, {name_change::kind::remove, name, "", number, -1});
  return code;
}

std::error_code power_files::link(const std::string& from, const std::string& to) {
  return renamed(name_change::kind::link, from, to,
                 [this, &from, &to] { return fault_files::link(from, to); });
}

std::error_code power_files::rename_new(const std::string& from, const std::string& to) {
  return renamed(name_change::kind::rename_new, from, to,
                 [this, &from, &to] { return fault_files::rename_new(from, to); });
}

std::error_code power_files::replace(const std::string& from, const std::string& to) {
  return renamed(name_change::kind::replace, from, to,
                 [this, &from, &to] { return fault_files::replace(from, to); });
}

std::error_code power_files::exchange(const std::string& a, const std::string& b) {
  return renamed(name_change::kind::exchange, a, b,
                 [this, &a, &b] { return fault_files::exchange(a, b); });
}

template <class Call>
std::error_code power_files::renamed(name_change::kind what, const std::string& from,
                                     const std::string& to, Call call) {
  const std::error_code code = call();
  if (code) return code;
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string from_name;
  std::string to_name;
  model_folder* from_folder = folder_of(from, &from_name);
  model_folder* to_folder = folder_of(to, &to_name);
  if (from_folder == nullptr && to_folder == nullptr) return code;
  if (from_folder != to_folder) {
    if (lost_.empty()) lost_ = "a rename between folders: " + from + " " + to;
    return code;
  }
  name_change change{what, from_name, to_name, file_named(*from_folder, from_name, from), -1};
  if (what == name_change::kind::exchange) change.to_file = file_named(*to_folder, to_name, to);
  if (change.from_file >= 0 && (what != name_change::kind::exchange || change.to_file >= 0))
    record(*from_folder, change);
  return code;
}

std::error_code power_files::dir_sync(const std::string& dir) {
  const std::error_code code = fault_files::dir_sync(dir);
  if (code) return code;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (++dir_syncs_ == forget_dir_sync_) return code;
  const auto found = folders_.find(folder_key(dir));
  if (found != folders_.end()) {
    found->second.synced_names = found->second.names;
    found->second.changes.clear();
  }
  return code;
}
