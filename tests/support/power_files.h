// A file layer for tests that models what a power cut keeps. Every call goes
// through to the real files (by way of fault_files, so that hard links and
// the swap can be refused as there), and each one that succeeds is mirrored
// in a model: per folder, the names and the file each names, as the disk has
// them since the folder's last sync and as they stand now, with the changes
// made in between; per file, the bytes written and the bytes synced.
//
// At a chosen operation the power goes: that operation and every later one
// fail and do nothing, as in a process that no longer runs. What the disk
// then holds is the folder's synced names, plus any part of the changes made
// since, applied in any order (a file system that reorders them), each file
// with the bytes synced of it (or some of the later ones too). The layer puts such a state into the
// real folder, so that a later run can be tried on it.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "support/fault_files.h"

// A change of one folder's names, as a power cut may keep it or not. Each
// names the files that it found under its names (their number in the
// model): after a power cut it applies only where they are still there.
struct name_change {
  enum class kind { create, link, replace, rename_new, exchange, remove };
  kind what = kind::create;
  std::string from;    // the name renamed, linked, removed or swapped (not for create)
  std::string to;      // the name made, taken or swapped (not for remove)
  int from_file = -1;  // the file `from` named
  int to_file = -1;    // create: the file made; exchange: the file `to` named
  // "link post.txt post.v5.k3x0q7.tmp", for test messages.
  std::string describe() const;
};

// What a folder holds after a power cut: its names, the file each names,
// and the bytes of each of those files.
struct crash_state {
  std::map<std::string, int> names;
  std::map<int, std::string> bytes;
  // "post.txt=0(97 bytes) post.v5=0", for test messages: names of one file
  // share its number.
  std::string describe() const;
};

class power_files : public fault_files {
 public:
  explicit power_files(files& inner) : fault_files(inner), real_(inner) {}

  // Models the folder `dir` ("" or "." for the current one, "cam/"): its
  // plain files as they stand, as on the disk (names and bytes synced). Only
  // the folders watched are modelled.
  void watch(const std::string& dir);
  // Cuts the power at the n-th operation, as fault_files counts them
  // (1-based): it and every later one fail with EIO and change nothing.
  void cut_at(int n) { fail_all_from(n); }

  // Seams for showing that a sweep finds a broken order: the k-th folder
  // sync, or the k-th file sync, goes through but the model takes it as not
  // made (a run without that step).
  void forget_dir_sync(int k) { forget_dir_sync_ = k; }
  void forget_sync(int k) { forget_sync_ = k; }

  // The changes of the folder `dir` since its last sync, in the order made.
  std::vector<name_change> unsynced_changes(const std::string& dir) const;
  // What a power cut now leaves of `dir`: its synced names with the changes
  // `chosen` (indices into unsynced_changes) applied in that order, a change
  // whose files are no longer under its names dropped. Each file holds its
  // synced bytes, and when `torn`, the first half of what was written to it
  // after them as well (a write the disk had begun).
  crash_state after_crash(const std::string& dir, std::span<const std::size_t> chosen,
                          bool torn = false) const;
  // What the model could not follow ("" when nothing): an operation on a
  // name of a watched folder it does not know, or a rename between folders.
  std::string lost_track() const;

  os_result<os_file*> open_read(const std::string& path) override;
  os_result<os_file*> create_new(const std::string& path) override;
  std::error_code remove_stale(const std::string& path) override;
  os_result<os_file*> open_leftover(const std::string& path) override;
  std::error_code write(os_file* file, const char* buf, std::size_t n) override;
  std::error_code sync(os_file* file) override;
  std::error_code close(os_file* file) override;
  std::error_code remove(const std::string& path) override;
  std::error_code link(const std::string& from, const std::string& to) override;
  std::error_code rename_new(const std::string& from, const std::string& to) override;
  std::error_code replace(const std::string& from, const std::string& to) override;
  std::error_code exchange(const std::string& a, const std::string& b) override;
  std::error_code dir_sync(const std::string& dir) override;

 private:
  // One modelled file: its bytes as written, and as the disk has them.
  struct model_file {
    std::string written;
    std::string synced;
  };
  // One modelled folder.
  struct model_folder {
    std::map<std::string, int> synced_names;
    std::map<std::string, int> names;
    std::vector<name_change> changes;  // since the last sync
  };

  // The folder of `path` when it is watched, and the name in it.
  model_folder* folder_of(const std::string& path, std::string* name);
  // The file `name` names in `folder`, or -1 (noting that the model lost track).
  int file_named(const model_folder& folder, const std::string& name, const std::string& path);
  // Records a change made in `folder`.
  void record(model_folder& folder, const name_change& change);
  // Maps an open file to the file that `path` names.
  void opened_as(os_file* file, const std::string& path);
  // A rename of one kind, made by `call` on the real files.
  template <class Call>
  std::error_code renamed(name_change::kind what, const std::string& from, const std::string& to,
                          Call call);

  files& real_;
  mutable std::mutex mutex_;  // the core may call from several threads
  std::vector<model_file> model_files_;
  std::map<std::string, model_folder> folders_;
  std::map<const os_file*, int> open_model_;
  int dir_syncs_ = 0;
  int syncs_ = 0;
  int forget_dir_sync_ = 0;
  int forget_sync_ = 0;
  std::string lost_;
};

// Applies `change` to the names of a folder: false (nothing changed) when
// the files it names are not under its names, or the name it makes is taken.
bool apply_change(std::map<std::string, int>& names, const name_change& change);

// Puts `state` into the real folder `dir`: every file (not folder) there
// removed, then each name made, names of one file as hard links.
void materialise(const std::string& dir, const crash_state& state);
