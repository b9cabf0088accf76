#include "driver/settings_finder.h"

#include "output/names.h"

namespace {

// The most bytes a settings file may hold: a few lines are all it needs.
constexpr std::size_t settings_bytes_max = std::size_t{64} * 1024;

}  // namespace

settings_finder::settings_finder(files& fs) : fs_(fs) {
  const os_result<std::string> cwd = fs_.current_dir();
  if (!cwd) return;
  cwd_text_ = cwd.value;
  cwd_ = make_full(cwd_text_, "");
  known_ = true;
}

const folder_context& settings_finder::of(std::string_view dir) {
  if (!known_) return none_;
  return of_full(full(dir));
}

const folder_context& settings_finder::of_full(const full_name& dir) {
  const std::string key = full_text(dir);
  if (const auto it = contexts_.find(key); it != contexts_.end()) return it->second;
  folder_context context;
  const bool has_own = fs_.exists(join_dir(key, settings_file_name));
  if (has_own) {
    context.values = read_settings(dir);
    context.settings_folder = dir;
  }
  if (fs_.exists(join_dir(key, ".git"))) {
    // The root of a work tree: the search ends here.
    context.work_tree = dir;
  } else if (!dir.parts.empty()) {
    const folder_context& above = of_full(parent_of(dir));
    if (!has_own) {
      context.values = above.values;
      context.settings_folder = above.settings_folder;
    }
    context.work_tree = above.work_tree;
  }
  return contexts_.emplace(key, std::move(context)).first->second;
}

const settings* settings_finder::read_settings(const full_name& dir) {
  const std::string path = join_dir(full_text(dir), settings_file_name);
  full_name file = dir;
  file.parts.emplace_back(settings_file_name);
  const std::string shown = shown_from(cwd_, file);
  const auto fail = [&](const std::string& where_what) -> const settings* {
    if (error_.empty()) error_ = shown + where_what;
    return nullptr;
  };
  const os_result<os_file*> opened = fs_.open_read(path);
  if (!opened) return fail(std::string(": cannot open: ") + opened.error.message());
  const scoped_file held(fs_, opened.value);
  std::string text;
  char buf[4096];
  for (;;) {
    const os_result<std::size_t> got = fs_.read(held.get(), buf, sizeof buf);
    if (!got) return fail(std::string(": cannot read: ") + got.error.message());
    if (got.value == 0) break;
    text.append(buf, got.value);
    if (text.size() > settings_bytes_max) return fail(": too long for a settings file");
  }
  parsed_settings parsed = parse_settings(text);
  if (parsed.error_line > 0)
    return fail(std::string(1, ':').append(std::to_string(parsed.error_line)) + ": " +
                parsed.error);
  read_.push_back(std::move(parsed.values));
  return &read_.back();
}
