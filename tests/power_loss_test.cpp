// Power cuts at every step of a replacement, on a file system that keeps
// what was synced and, of the changes of names since, any part in any order.
// After each, the next run's recovery must leave every input under its name
// with its old text or the whole new one, the old text under the input's
// name or its backup name (without a backup: gone only once the input holds
// the new text, and no backup made or changed), no name of the run's own,
// and nothing it could not place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_of.h"
#include "output/names.h"
#include "replace/leftover_names.h"
#include "replace/replace.h"
#include "support/post_texts.h"
#include "support/power_files.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// One input of a run: its name in the folder, its text and its conversion,
// and the text of its earlier backup ("" for none).
struct input_file {
  std::string name;
  std::string old_text;
  std::string new_text;
  std::string earlier;
};

// The small mill text and its conversion, told apart by the text of its
// second row ("Text1", "Text2"...), so that no input's text passes for
// another's.
input_file mill_input(const std::string& name, char which, bool earlier) {
  const auto variant = [which](std::string text) {
    text[text.find("Text1") + 4] = which;
    return text;
  };
  return {name, variant(old_mill_text), variant(new_mill_text),
          earlier ? "an earlier backup of " + name + "\r\n" : ""};
}

// Writes `bytes` to a new file `path` through `fs`, synced or not, and
// closes it.
void make_file(files& fs, const std::string& path, const std::string& bytes, bool synced) {
  const os_result<os_file*> made = fs.create_new(path);
  ASSERT_TRUE(made) << path;
  EXPECT_EQ(fs.write(made.value, bytes.data(), bytes.size()), std::error_code());
  if (synced) {
    EXPECT_EQ(fs.sync(made.value), std::error_code());
  }
  EXPECT_EQ(fs.close(made.value), std::error_code());
}

// The double keeps what was synced, files as they stood at the start
// included, and of the later changes those chosen, in the order chosen; a
// change whose file is no longer under its name is dropped; names of one
// file are one file on the disk.
TEST(PowerFiles, KeepsTheSyncedStateAndTheChangesChosenInTheirOrder) {
  const scratch_dir dir;
  write_file("a.txt", "old");
  power_files power(native_files());
  power.watch("");
  make_file(power, "t", "new", true);
  make_file(power, "u", "never synced", false);
  ASSERT_EQ(power.link("a.txt", "s"), std::error_code());
  ASSERT_EQ(power.dir_sync(""), std::error_code());
  make_file(power, "v", "made late", true);
  ASSERT_EQ(power.replace("t", "a.txt"), std::error_code());
  ASSERT_EQ(power.rename_new("v", "w"), std::error_code());
  ASSERT_EQ(power.remove("u"), std::error_code());
  std::vector<std::string> changes;
  for (const name_change& change : power.unsynced_changes("")) changes.push_back(change.describe());
  EXPECT_EQ(changes, (std::vector<std::string>{"create v", "replace t a.txt", "rename_new v w",
                                               "remove u"}));
  const struct {
    std::vector<std::size_t> chosen;
    std::map<std::string, std::string> files;  // name: bytes
  } cases[] = {
      {{}, {{"a.txt", "old"}, {"s", "old"}, {"t", "new"}, {"u", ""}}},
      {{3, 1}, {{"a.txt", "new"}, {"s", "old"}}},
      // The rename of a file whose creation was not kept.
      {{2}, {{"a.txt", "old"}, {"s", "old"}, {"t", "new"}, {"u", ""}}},
      {{0, 2}, {{"a.txt", "old"}, {"s", "old"}, {"t", "new"}, {"u", ""}, {"w", "made late"}}},
  };
  for (const auto& c : cases) {
    materialise("", power.after_crash("", c.chosen));
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
      files[entry.path().filename().string()] = read_file(entry.path());
    EXPECT_EQ(files, c.files) << testing::PrintToString(c.chosen);
    if (c.files.at("s") == c.files.at("a.txt")) {
      EXPECT_TRUE(fs::equivalent("a.txt", "s"));
    }
  }
  // A write the disk had begun: half of what came after the sync.
  const crash_state torn = power.after_crash("", std::vector<std::size_t>{}, true);
  EXPECT_EQ(torn.bytes.at(torn.names.at("u")), "never ");
  EXPECT_EQ(torn.bytes.at(torn.names.at("t")), "new");
}

// From the operation the power is cut at, nothing reaches the disk and
// every call fails.
TEST(PowerFiles, NothingReachesTheDiskFromTheCutOn) {
  const scratch_dir dir;
  power_files power(native_files());
  power.watch("");
  power.cut_at(4);
  const os_result<os_file*> made = power.create_new("x");
  ASSERT_TRUE(made);
  ASSERT_EQ(power.write(made.value, "text", 4), std::error_code());
  ASSERT_EQ(power.sync(made.value), std::error_code());
  EXPECT_NE(power.close(made.value), std::error_code());  // operation 4: it fails, and still closes
  EXPECT_NE(power.link("x", "y"), std::error_code());
  EXPECT_NE(power.remove("x"), std::error_code());
  EXPECT_NE(power.dir_sync(""), std::error_code());
  EXPECT_FALSE(exists_at("y"));
  EXPECT_EQ(read_file("x"), "text");
  EXPECT_EQ(power.unsynced_changes("").size(), 1U);
  EXPECT_EQ(power.after_crash("", std::vector<std::size_t>{0}).bytes.at(0), "text");
  EXPECT_EQ(power.open_files(), 0U);
}

// A run to sweep, and how the system it runs on differs.
struct scenario {
  const char* name;
  int inputs;          // 1: post.txt in the current folder; 3: a.txt, b.txt, c.txt in cam/
  bool dialogue_temp;  // the dialogue's temporary name
  bool keep_backup;
  bool links;               // the file system makes hard links
  bool exchange;            // the system swaps two names
  bool earlier;             // each input has an earlier backup
  int forget_dir_sync = 0;  // a broken order: the run without its k-th folder sync
  int forget_sync = 0;      // ... or without its k-th file sync
};

// A scenario in test messages: its name.
void PrintTo(const scenario& s, std::ostream* out) {
  *out << s.name;
}

std::string folder_of(const scenario& s) {
  return s.inputs == 1 ? "" : "cam/";
}

std::vector<input_file> inputs_of(const scenario& s) {
  if (s.inputs == 1) return {mill_input("post.txt", '1', s.earlier)};
  return {mill_input("a.txt", '1', s.earlier), mill_input("b.txt", '2', s.earlier),
          mill_input("c.txt", '3', s.earlier)};
}

// The folder as the run finds it: the inputs and their earlier backups,
// each file synced.
crash_state starting_state(const std::vector<input_file>& inputs) {
  crash_state state;
  int number = 0;
  for (const input_file& input : inputs) {
    state.names[input.name] = number;
    state.bytes[number++] = input.old_text;
    if (input.earlier.empty()) continue;
    state.names[make_backup_name(input.name)] = number;
    state.bytes[number++] = input.earlier;
  }
  return state;
}

// The run itself, on `power`: read each input, write its converted text
// and replace it, as the dialogue does (one input) or option mode does (a
// folder's batch). What fails after the cut simply fails.
void run(const scenario& s, power_files& power, const std::vector<input_file>& inputs,
         const std::vector<post_text>& converted) {
  const std::string folder = folder_of(s);
  const replace_env env{power, native_interrupts()};
  replace_options options;
  options.keep_backup = s.keep_backup;
  options.dialogue_temp = s.dialogue_temp;
  std::vector<loaded_text> loaded(inputs.size());
  std::vector<replacement> jobs(inputs.size());
  if (inputs.size() == 1) {
    const std::string path = folder + inputs[0].name;
    if (!read_text(power, path, loaded.data()))
      replace_input(env, options, path, loaded.data(), converted[0]);
    return;
  }
  std::vector<replacement*> written;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const std::string path = folder + inputs[k].name;
    if (read_text(power, path, &loaded[k])) continue;
    jobs[k].fullname = path;
    jobs[k].input = &loaded[k];
    if (!write_temp_file(env, options, &jobs[k], converted[k])) written.push_back(&jobs[k]);
  }
  std::vector<failure> results(written.size());
  rename_files(env, options, folder, written, results);
}

// Every order of every subset of `count` changes, each as the indices of
// the changes kept, in the order the disk applies them.
void every_order(std::size_t count, std::vector<std::size_t>& chosen, std::vector<bool>& used,
                 std::vector<std::vector<std::size_t>>& out) {
  out.push_back(chosen);
  for (std::size_t k = 0; k < count; ++k) {
    if (used[k]) continue;
    used[k] = true;
    chosen.push_back(k);
    every_order(count, chosen, used, out);
    chosen.pop_back();
    used[k] = false;
  }
}

// Up to this many changes, every subset in every order is tried.
constexpr std::size_t exhaustive_changes = 5;
// Beyond it, this many random subsets in random orders.
constexpr int random_draws = 300;

// The selections of `count` unsynced changes to try: all of them when few;
// otherwise every prefix of the order made, every order made with one
// change left out, and random draws from `random`.
std::vector<std::vector<std::size_t>> selections(std::size_t count, std::mt19937& random) {
  std::vector<std::vector<std::size_t>> out;
  if (count <= exhaustive_changes) {
    std::vector<std::size_t> chosen;
    std::vector<bool> used(count, false);
    every_order(count, chosen, used, out);
    return out;
  }
  std::vector<std::size_t> all(count);
  std::iota(all.begin(), all.end(), 0);
  for (std::size_t k = 0; k <= count; ++k)
    out.emplace_back(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k));
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<std::size_t> without = all;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
    out.push_back(without);
  }
  std::bernoulli_distribution keep(0.5);
  for (int draw = 0; draw < random_draws; ++draw) {
    std::vector<std::size_t> chosen;
    for (const std::size_t k : all)
      if (keep(random)) chosen.push_back(k);
    std::shuffle(chosen.begin(), chosen.end(), random);
    out.push_back(chosen);
  }
  return out;
}

// A state as recovery sees it: the letters of the run's fresh names left
// out (they differ from run to run and do not change what recovery does),
// the names of one file marked as one.
std::string state_key(const crash_state& state) {
  std::vector<std::pair<std::string, int>> names;
  for (const auto& [name, file] : state.names) {
    std::string shown = name;
    if (classify_entry(name).kind != leftover_kind::none && name != dialogue_temp_name)
      shown.replace(shown.size() - 4 - fresh_letters, fresh_letters, fresh_letters, 'X');
    names.emplace_back(shown, file);
  }
  std::sort(names.begin(), names.end());
  std::map<int, std::size_t> first;
  std::string key;
  for (const auto& [name, file] : names) {
    const auto [at, fresh] = first.emplace(file, first.size());
    key += name + '\n' + std::to_string(at->second) + '\n';
    if (fresh) key += state.bytes.at(file) + '\n';
  }
  return key;
}

// What the folder breaks of the rules after recovery gave `notes`; "" when
// nothing.
std::string broken_rules(const scenario& s, const std::vector<input_file>& inputs,
                         const std::vector<recovery_note>& notes) {
  const std::string folder = folder_of(s);
  std::string why;
  for (const recovery_note& note : notes) why += "note on " + note.path + ": " + note.why + "; ";
  std::set<std::string> expected;
  for (const input_file& input : inputs) {
    expected.insert(input.name);
    expected.insert(make_backup_name(input.name));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder)) {
    const std::string name = entry.path().filename().string();
    if (classify_entry(name).kind != leftover_kind::none) {
      why += "a name of the run's own is left: " + name + "; ";
    } else if (!expected.contains(name)) {
      why += "a name no input had: " + name + "; ";
    }
  }
  for (const input_file& input : inputs) {
    const std::string text = read_file(folder + input.name);
    const std::string backup = read_file(folder + make_backup_name(input.name));
    if (text != input.old_text && text != input.new_text)
      why += input.name + " holds neither its old text nor its new one; ";
    if (s.keep_backup) {
      if (text != input.old_text && backup != input.old_text)
        why += "the old text of " + input.name + " is lost; ";
    } else if (backup != (input.earlier.empty() ? "<missing>" : input.earlier)) {
      why += "a backup of " + input.name + " made or changed without a backup; ";
    }
  }
  return why;
}

// What a sweep saw.
struct sweep_result {
  int cuts = 0;          // operations the power was cut at
  int most_changes = 0;  // the most changes not synced at one cut
  int states = 0;        // distinct states recovered and checked
  std::vector<std::string> violations;
};

// Cuts the power at every operation of the run of `s` in turn; for each, puts
// every selection of the changes not synced into the folder, its files with
// their synced bytes or with half of the later ones too, recovers it and
// checks the rules.
sweep_result sweep(const scenario& s) {
  sweep_result result;
  const scratch_dir dir;
  const std::string folder = folder_of(s);
  if (!folder.empty()) fs::create_directory(folder);
  const std::vector<input_file> inputs = inputs_of(s);
  std::vector<post_text> converted;
  converted.reserve(inputs.size());
  for (const input_file& input : inputs) converted.push_back(text_of(input.new_text));
  std::mt19937 random(20240607);
  std::set<std::string> checked;
  for (int n = 1;; ++n) {
    materialise(folder, starting_state(inputs));
    power_files power(native_files());
    if (!s.links) power.no_hard_links();
    if (!s.exchange) power.no_exchange();
    power.forget_dir_sync(s.forget_dir_sync);
    power.forget_sync(s.forget_sync);
    power.watch(folder);
    power.cut_at(n);
    run(s, power, inputs, converted);
    const bool cut = power.injected();
    const std::string at = "cut at operation " + std::to_string(n) +
                           (cut ? std::string(" (") + file_op_name(power.first_fault_kind()) + " " +
                                      power.first_fault_path() + ")"
                                : std::string(" (after the run)"));
    if (const std::string lost = power.lost_track(); !lost.empty())
      result.violations.push_back(at + ": the model lost track: " += lost);
    const std::vector<name_change> changes = power.unsynced_changes(folder);
    result.cuts += 1;
    result.most_changes = std::max(result.most_changes, static_cast<int>(changes.size()));
    for (const std::vector<std::size_t>& chosen : selections(changes.size(), random)) {
      // Each file with the bytes synced, or some of the later ones too.
      for (const bool torn : {false, true}) {
        const crash_state state = power.after_crash(folder, chosen, torn);
        if (!checked.insert(state_key(state)).second) continue;
        result.states += 1;
        materialise(folder, state);
        const std::vector<recovery_note> notes = recover_folder(native_files(), folder);
        const std::string why = broken_rules(s, inputs, notes);
        if (why.empty()) continue;
        std::string kept;
        for (const std::size_t k : chosen) kept += " [" + changes[k].describe() + "]";
        std::string violation = at + ", changes kept:";
        violation += kept.empty() ? " none" : kept;
        violation += torn ? "; writes torn" : "";
        violation += "; on disk: ";
        violation += state.describe();
        violation += "; ";
        violation += why;
        result.violations.push_back(violation);
      }
    }
    if (!cut) break;
  }
  return result;
}

// The first few violations, for a test message.
std::string first_violations(const sweep_result& result) {
  std::string out = std::to_string(result.violations.size()) + " violations";
  for (std::size_t k = 0; k < result.violations.size() && k < 5; ++k)
    out += "\n  " + result.violations[k];
  return out;
}

const scenario scenarios[] = {
    {"Dialogue", 1, true, true, true, true, false},
    {"DialogueWithAnEarlierBackup", 1, true, true, true, true, true},
    {"DialogueWithoutHardLinks", 1, true, true, false, true, true},
    {"DialogueWithoutSwap", 1, true, true, true, false, true},
    {"DialogueWithoutHardLinksOrSwap", 1, true, true, false, false, true},
    {"BatchOfThree", 3, false, true, true, true, false},
    {"BatchOfThreeWithEarlierBackups", 3, false, true, true, true, true},
    {"BatchOfThreeWithoutHardLinksOrSwap", 3, false, true, false, false, true},
    {"NoBackup", 1, false, false, true, true, false},
    {"NoBackupWithAnEarlierBackup", 1, false, false, true, true, true},
    {"NoBackupWithoutSwap", 1, false, false, true, false, true},
    {"NoBackupBatchOfThree", 3, false, false, true, true, true},
};

class PowerLoss : public ::testing::TestWithParam<scenario> {};

TEST_P(PowerLoss, EveryCutLeavesWhatRecoveryPutsRight) {
  const sweep_result result = sweep(GetParam());
  EXPECT_TRUE(result.violations.empty()) << first_violations(result);
  // The sweep saw the run: it has steps, and changes to reorder.
  EXPECT_GT(result.cuts, 10);
  EXPECT_GE(result.most_changes, 2);
  RecordProperty("cuts", result.cuts);
  RecordProperty("states", result.states);
  RecordProperty("most_changes", result.most_changes);
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerLoss, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<scenario>& param) {
                           return std::string(param.param.name);
                         });

// The inputs' texts are what recovery takes them for: each new text the
// conversion of its old one, and of no other input's.
TEST(PowerLossInputs, EachNewTextIsTheConversionOfItsOldTextAlone) {
  const std::vector<input_file> inputs = inputs_of(scenarios[5]);
  for (const input_file& input : inputs)
    for (const input_file& other : inputs)
      EXPECT_EQ(is_conversion_of(other.old_text, input.new_text), &input == &other)
          << other.name << " " << input.name;
}

// The sweep finds what a broken order loses: without the folder sync that
// puts the old text's pending backup on the disk before the swap, a cut can
// keep the swap and lose the pending backup; without the converted text's sync,
// the input's name can come to hold nothing.
TEST(PowerLossSelfCheck, SweepFindsTheLossesOfABrokenOrder) {
  const struct {
    scenario broken;
    const char* finding;
  } cases[] = {
      {{"without the sync before the swap", 1, true, true, true, true, true, 1, 0},
       "the old text of post.txt is lost"},
      {{"without it, no hard links, no swap", 1, true, true, false, false, true, 1, 0},
       "the old text of post.txt is lost"},
      {{"batch without the sync before the swaps", 3, false, true, true, true, false, 1, 0},
       "is lost"},
      {{"without the converted text's sync", 1, true, true, true, true, false, 0, 1},
       "post.txt holds neither its old text nor its new one"},
  };
  for (const auto& c : cases) {
    const sweep_result result = sweep(c.broken);
    const bool found =
        std::any_of(result.violations.begin(), result.violations.end(),
                    [&c](const std::string& v) { return v.find(c.finding) != std::string::npos; });
    EXPECT_TRUE(found) << c.broken.name << ": " << first_violations(result);
  }
}

}  // namespace
