#include "driver/plan.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "driver/front.h"
#include "driver/git_ignore.h"
#include "driver/settings_finder.h"
#include "output/names.h"
#include "platform/ascii_case.h"
#include "replace/replace.h"

namespace {

// The file a FILE operand names, the name kept exactly as given: itself when
// it ends in .txt or .TXT; otherwise the name with .txt in place of its
// extension, or with .TXT where only that exists (on a file system that tells
// the cases apart).
std::string operand_file(files& fs, const std::string& name) {
  if (has_txt_extension(name)) return name;
  const std::string dir = dir_of(name);
  std::string base = name.substr(dir.size());
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  if (base.empty()) return name;
  bool exists = false;
  return existing_txt_name(fs, dir + base + ".txt", &exists);
}

// The walk of a call's operands.
class planner {
 public:
  planner(files& fs, const option_args& args) : fs_(fs), args_(args), finder_(fs) {}

  // The files the operand stands for, appended to the plan; false once a
  // settings file has failed the call.
  bool take_operand(const std::string& operand);

  // The plan, each file once.
  option_plan finish();

 private:
  // A file of the call, as often as it is named.
  struct taken {
    std::string name;
    bool listed = false;  // found in a folder, not named
  };

  // The files of the folder `dir` the call takes, appended to `found`, and
  // with -r those of its subfolders (not those whose names begin with a
  // point, nor links to folders, nor those the settings exclude). False,
  // with the failure noted, when `dir` cannot be read; a subfolder that
  // cannot be read is noted the same way.
  bool list_folder(const std::string& dir, folder_operand* folder, std::vector<std::string>& found);

  void fail(const std::string& name, std::string message) {
    plan_.notes.push_back({name, std::move(message), note_kind::failed});
    ++plan_.failed;
  }

  // Recovers the folder `dir` once in the call, before any file of it is
  // looked at, and notes what recovery left.
  void recover(const std::string& dir) {
    if (!recovered_.insert(dir).second) return;
    for (recovery_note& note : recover_folder(fs_, dir))
      plan_.notes.push_back({std::move(note.path), std::move(note.why), note_kind::left});
  }

  // Notes the type that the settings of `context` give the file `name`.
  void note_type(const std::string& name, const folder_context& context) {
    if (context.values != nullptr && context.values->type)
      plan_.types.emplace(name, *context.values->type);
  }

  // Leaves out the files found in folders that git ignores.
  void drop_ignored();

  files& fs_;
  const option_args& args_;
  settings_finder finder_;
  std::vector<taken> named_;         // every file, as often as it is named
  std::set<std::string> recovered_;  // folders recovered in the call
  // The files found in folders inside git work trees, by the work tree's
  // root: each one's path from that root.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> in_work_trees_;
  option_plan plan_;
};

bool planner::list_folder(const std::string& dir, folder_operand* folder,
                          std::vector<std::string>& found) {
  recover(dir);
  const os_result<std::vector<dir_entry>> listed = fs_.dir_list(dir);
  if (!listed) {
    fail(dir, "cannot read the folder: " + listed.error.message());
    return false;
  }
  const folder_context& context = finder_.of(dir);
  if (!finder_.error().empty()) return false;
  // The folder's path from its settings file's folder, and from the root of
  // its work tree.
  const full_name whole = finder_.full(dir);
  const bool excludes = context.values != nullptr && !context.values->exclude.empty();
  const std::string from_settings =
      excludes ? path_below(whole, context.settings_folder) : std::string();
  const bool asks_git = args_.use_ignore && context.work_tree;
  const std::string from_work_tree = asks_git ? path_below(whole, *context.work_tree) : "";
  const auto below = [](const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "/" + name;
  };
  for (const dir_entry& entry : listed.value) {
    const std::string path = join_dir(dir, entry.name);
    const bool is_folder = entry.kind == dir_entry::type::directory;
    if (is_folder && entry.name.starts_with('.')) continue;  // passed over
    if (!is_folder && !has_txt_extension(entry.name)) continue;
    if (excludes &&
        excluded(*context.values, below(from_settings, entry.name), is_folder, names_ignore_case))
      continue;
    if (is_folder) {
      if (!args_.recursive) {
        folder->subfolders = true;
      } else {
        list_folder(path, folder, found);
        if (!finder_.error().empty()) return false;
      }
      continue;
    }
    // Restoring, the files that have a backup.
    if (args_.act == action::restore && !fs_.exists(make_backup_name(path))) continue;
    found.push_back(path);
    note_type(path, context);
    if (asks_git)
      in_work_trees_[full_text(*context.work_tree)].emplace_back(below(from_work_tree, entry.name),
                                                                 path);
  }
  return true;
}

bool planner::take_operand(const std::string& operand) {
  std::vector<std::string> found;
  if (operand != stdin_name && fs_.dir_exists(operand)) {
    folder_operand folder{operand};
    const bool listed = list_folder(operand, &folder, found);
    if (!finder_.error().empty()) return false;
    if (!listed) return true;
    plan_.folders.push_back(folder);
  } else {
    if (operand.size() > static_cast<std::size_t>(name_max)) {
      fail(operand, "name too long");
      return true;
    }
    // Where the program expands wildcards itself (Windows), the pattern is
    // named as a file is, so "post?" and "post?.pst" mean "post?.txt"; what
    // it matches is taken as a folder's files are.
    if (operand != stdin_name) recover(dir_of(operand));
    const std::string name = operand == stdin_name ? operand : operand_file(fs_, operand);
    if (operand != stdin_name && name.size() > dir_of(name).size() + 4)
      found = fs_.expand_wildcards(name);
    if (found.empty()) {
      // Standard input takes the settings of the name it is given.
      const std::string& named_as =
          name == stdin_name && args_.stdin_filename ? *args_.stdin_filename : name;
      note_type(name, finder_.of(dir_of(named_as)));
      if (!finder_.error().empty()) return false;
      named_.push_back({name, false});
      return true;
    }
    for (const std::string& file : found) note_type(file, finder_.of(dir_of(file)));
    if (!finder_.error().empty()) return false;
    std::sort(found.begin(), found.end());
    plan_.found.insert(found.begin(), found.end());
    for (std::string& file : found) named_.push_back({std::move(file), false});
    return true;
  }
  plan_.found.insert(found.begin(), found.end());
  std::sort(found.begin(), found.end());
  for (std::string& file : found) named_.push_back({std::move(file), true});
  return true;
}

void planner::drop_ignored() {
  std::set<std::string> ignored;
  for (const auto& [work_tree, files] : in_work_trees_) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files) paths.push_back(file.first);
    const std::set<std::string> by_git = git_ignored(work_tree, paths);
    for (const auto& file : files)
      if (by_git.contains(file.first)) ignored.insert(file.second);
  }
  if (ignored.empty()) return;
  std::erase_if(named_,
                [&](const taken& file) { return file.listed && ignored.contains(file.name); });
}

option_plan planner::finish() {
  plan_.error = finder_.error();
  if (!plan_.error.empty()) return std::move(plan_);
  drop_ignored();
  // A file named twice by one name is done once; another name of a file
  // already taken (a hard link, or a path through a link to a folder) is
  // skipped, and told.
  std::set<std::string> seen_names;
  std::set<std::string> seen_full;  // full names, folded where names ignore case
  // Each file's identity, to the first name it was taken by.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> seen_files;
  for (taken& file : named_) {
    std::string& name = file.name;
    if (!seen_names.insert(name).second) continue;
    if (name != stdin_name) {
      std::string whole = full_text(finder_.full(name));
      if (names_ignore_case) std::transform(whole.begin(), whole.end(), whole.begin(), ascii_lower);
      if (seen_full.contains(whole)) continue;
      const os_result<file_identity> id = fs_.identify(name);
      if (id) {
        const auto [first, fresh] =
            seen_files.emplace(std::pair(id.value.device, id.value.inode), plan_.files.size());
        if (!fresh) {
          plan_.notes.push_back(
              {name, "the same file as " + plan_.files[first->second], note_kind::skipped});
          continue;
        }
      }
      seen_full.insert(std::move(whole));
    }
    plan_.files.push_back(std::move(name));
  }
  named_.clear();
  return std::move(plan_);
}

}  // namespace

option_plan make_plan(files& fs, const option_args& args) {
  planner walk(fs, args);
  for (const std::string& operand : args.operands) {
    if (!walk.take_operand(operand)) break;
  }
  return walk.finish();
}
