#include "driver/plan.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "driver/front.h"
#include "output/names.h"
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
  planner(files& fs, const option_args& args) : fs_(fs), args_(args) {}

  // The files the operand stands for, appended to the plan.
  void take_operand(const std::string& operand);

  // The plan, each file once.
  option_plan finish();

 private:
  // The files of the folder `dir` the call takes, appended to `found`, and
  // with -r those of its subfolders (not those whose names begin with a
  // point, nor links to folders). False, with the failure noted, when `dir`
  // cannot be read; a subfolder that cannot be read is noted the same way.
  bool list_folder(const std::string& dir, folder_operand* folder, std::vector<std::string>& found);

  void fail(const std::string& name, std::string message) {
    plan_.notes.push_back({name, std::move(message), true});
    ++plan_.failed;
  }

  // Recovers the folder `dir` once in the call, before any file of it is
  // looked at, and notes what recovery left.
  void recover(const std::string& dir) {
    if (!recovered_.insert(dir).second) return;
    for (recovery_note& note : recover_folder(fs_, dir))
      plan_.notes.push_back({std::move(note.path), std::move(note.why), false});
  }

  files& fs_;
  const option_args& args_;
  std::vector<std::string> named_;   // every file, as often as it is named
  std::set<std::string> recovered_;  // folders recovered in the call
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
  for (const dir_entry& entry : listed.value) {
    const std::string path = join_dir(dir, entry.name);
    if (entry.kind == dir_entry::type::directory) {
      // A folder whose name begins with a point is passed over.
      if (entry.name.starts_with('.')) continue;
      if (!args_.recursive) {
        folder->subfolders = true;
      } else {
        list_folder(path, folder, found);
      }
      continue;
    }
    if (!has_txt_extension(entry.name)) continue;
    // Restoring, the files that have a backup.
    if (args_.act == action::restore && !fs_.exists(make_backup_name(path))) continue;
    found.push_back(path);
  }
  return true;
}

void planner::take_operand(const std::string& operand) {
  std::vector<std::string> found;
  if (operand != stdin_name && fs_.dir_exists(operand)) {
    folder_operand folder{operand};
    if (!list_folder(operand, &folder, found)) return;
    plan_.folders.push_back(folder);
  } else {
    if (operand.size() > static_cast<std::size_t>(name_max)) {
      fail(operand, "name too long");
      return;
    }
    // Where the program expands wildcards itself (Windows), the pattern is
    // named as a file is, so "post?" and "post?.pst" mean "post?.txt"; what
    // it matches is taken as a folder's files are.
    if (operand != stdin_name) recover(dir_of(operand));
    const std::string name = operand == stdin_name ? operand : operand_file(fs_, operand);
    if (operand != stdin_name && name.size() > dir_of(name).size() + 4)
      found = fs_.expand_wildcards(name);
    if (found.empty()) {
      named_.push_back(name);
      return;
    }
  }
  plan_.found.insert(found.begin(), found.end());
  std::sort(found.begin(), found.end());
  named_.insert(named_.end(), found.begin(), found.end());
}

option_plan planner::finish() {
  // A file named twice, by any name (a hard link among them), is done once.
  std::set<std::string> seen_names;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_files;
  for (std::string& name : named_) {
    if (!seen_names.insert(name).second) continue;
    if (name != stdin_name) {
      const os_result<file_identity> id = fs_.identify(name);
      if (id && !seen_files.insert({id.value.device, id.value.inode}).second) continue;
    }
    plan_.files.push_back(std::move(name));
  }
  named_.clear();
  return std::move(plan_);
}

}  // namespace

option_plan make_plan(files& fs, const option_args& args) {
  planner walk(fs, args);
  for (const std::string& operand : args.operands) walk.take_operand(operand);
  return walk.finish();
}
