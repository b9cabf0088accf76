// The real executable on real files, raced by other processes and other
// users (the tests run as root and take on other users through setpriv):
// an editor saving during a run, another user's eyes on the temporary file
// and another user's file in a shared folder, a folder that cannot be read,
// attributes and access control lists, a file-size limit, and kills at
// random moments. Linux only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"
#include "support/xattr_util.h"

namespace fs = std::filesystem;

namespace {

// Users the tests take on: nobody, and another who owns files in shared
// folders.
constexpr unsigned nobody = 65534;
constexpr unsigned neighbour = 65533;

// The start of a script that runs the executable as `uid`.
std::string as_user(unsigned uid) {
  const std::string id = std::to_string(uid);
  return "exec setpriv --reuid " + id + " --regid " + id + " --clear-groups \"$0\" \"$@\"";
}

// Whether this process may take on other users (it runs as root).
bool can_change_user() {
  return geteuid() == 0 && run_through_shell(as_user(nobody), {"--version"}).status == 0;
}

// An old mill text of some 40 lines whose prompts carry `tag`.
std::string old_mill(const std::string& tag) {
  std::string text = "(general prompts)\r\n";
  for (int n = 1; n <= 30; ++n) text += std::to_string(n) + ". \"" + tag + "\"\r\n";
  text += "\r\n(cantext)\r\n";
  for (int n = 614; n <= 624; ++n) text += std::to_string(n) + ". \"Canned\"\r\n";
  return text;
}

// The conversion of `text`, as the program writes it.
std::string converted(const std::string& text) {
  scratch_dir dir;
  write_file("in.txt", text);
  return run_polderix({"--type=m", "--stdout", "in.txt"}).out;
}

// The names of the program's own files (temporary files and pending backups)
// in `dir`.
std::vector<std::string> own_files(const fs::path& dir = ".") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("__") && name.ends_with(".tmp")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The mode bits of `path`.
unsigned mode_of(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 ? st.st_mode & 07777 : 0U;
}

// The name of the i-th file of a batch.
std::string batch_name(int i) {
  std::string name = "p";
  name += std::to_string(100 + i);
  name += ".txt";
  return name;
}

// An editor saves each file of a batch once while the batch converts them,
// by writing a new file and renaming it onto the name, or by writing into
// the file in place (an editor that ignores locks). Whatever moment a save
// comes, either the save keeps the name or the run converted the saved text
// and backed it up: never is the text read before the save converted over
// it with the run telling it converted. The one exception is the window the
// README tells of: a write in place in the microseconds between the check
// and the backup's rename lands in the file that is then the backup, and the
// save is kept there.
TEST(Safety, EditorSavingDuringARunKeepsItsSave) {
  constexpr int files = 48;
  constexpr int rounds = 25;
  std::vector<std::string> old_texts;
  std::vector<std::string> saved;
  std::vector<std::string> saved_converted;
  for (int i = 0; i < files; ++i) {
    old_texts.push_back(old_mill("Before " + std::to_string(i)));
    saved.push_back(old_mill("Saved by the editor " + std::to_string(i)));
    saved_converted.push_back(converted(saved.back()));
  }
  std::vector<std::string> args = {"--type=m"};
  for (int i = 0; i < files; ++i) args.push_back(batch_name(i));

  // The run's own time, without an editor, sets the span of the saves.
  long long span = 0;
  {
    scratch_dir dir;
    for (int i = 0; i < files; ++i) write_file(batch_name(i), old_texts[i]);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run_polderix(args).status, 0);
    span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
  }
  std::mt19937 random(12345);
  for (const bool in_place : {false, true}) {
    const char* how = in_place ? "in place" : "by rename";
    int refused = 0;          // saves the run saw and left alone
    int before = 0;           // saves the run read and converted
    int after = 0;            // saves after the run had replaced the file
    int unexplained_all = 0;  // files left alone without a word
    int in_backup = 0;        // saves in place after the check, kept as the backup
    for (int round = 0; round < rounds; ++round) {
      scratch_dir dir;
      for (int i = 0; i < files; ++i) write_file(batch_name(i), old_texts[i]);
      std::vector<int> order(files);
      for (int i = 0; i < files; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      const long long start = std::uniform_int_distribution<long long>(0, span)(random);
      run_result r;
      std::thread runner([&] { r = run_polderix(args); });
      std::this_thread::sleep_for(std::chrono::microseconds(start));
      for (const int i : order) {
        const std::string name = batch_name(i);
        if (in_place) {
          const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(::write(fd, saved[i].data(), saved[i].size()),
                    static_cast<ssize_t>(saved[i].size()));
          ::close(fd);
        } else {
          write_file("editor.new", saved[i]);
          fs::rename("editor.new", name);
        }
      }
      runner.join();
      int unexplained = 0;
      for (int i = 0; i < files; ++i) {
        const std::string name = batch_name(i);
        const std::string backup = name.substr(0, 4) + ".v5";
        const std::string now = read_file(name);
        const bool told = r.out.find("converted: " + name + " (mill)\n") != std::string::npos;
        if (now == saved[i]) {
          ++(told ? after : refused);
        } else if (in_place && told && now == converted(old_texts[i]) &&
                   read_file(backup) == saved[i]) {
          ++in_backup;
        } else {
          EXPECT_EQ(now, saved_converted[i]) << how << ", round " << round << ", " << name;
          EXPECT_EQ(read_file(backup), saved[i]) << how << ", round " << round << ", " << name;
          EXPECT_TRUE(told) << how << ", round " << round << ", " << name;
          ++before;
        }
        // A file not converted says why, or was taken for another named
        // file (a save by rename can give its new file the number the
        // system has just freed of another's): its save is there all the
        // same.
        if (!told && r.err.find("polderix: " + name + ": ") == std::string::npos) {
          EXPECT_EQ(now, saved[i]) << how << ", round " << round << ", " << name;
          ++unexplained;
        }
      }
      unexplained_all += unexplained;
      EXPECT_EQ(own_files(), std::vector<std::string>{}) << how << ", round " << round;
    }
    std::cout << "[ saves " << how << ": " << before << " before the read, " << refused
              << " during the run (refused), " << after << " after the replacement, "
              << unexplained_all << " left alone without a word, " << in_backup
              << " written in place after the check and kept as the backup ]\n";
  }
}

// Another user watches the folder for the run's temporary files and tries
// to read each one: a text that only its owner may read is never readable
// on the way.
TEST(Safety, AnotherUserNeverReadsTheTemporaryFile) {
  if (!can_change_user()) GTEST_SKIP() << "not root: no other user to watch the run";
  scratch_dir dir;
  const std::string text = long_old_mill_text();
  const pid_t watcher = fork();
  if (watcher == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    // Exits 1 as soon as it opens a file of the run, 0 when told to stop
    // after it has seen one, 3 when it saw none.
    bool seen = false;
    for (;;) {
      const bool stop = access("stop", F_OK) == 0;
      try {
        for (const auto& entry : fs::directory_iterator(".")) {
          const std::string name = entry.path().filename().string();
          if (!name.starts_with("__")) continue;
          seen = true;
          if (::open(name.c_str(), O_RDONLY | O_NONBLOCK) >= 0) _exit(1);
        }
      } catch (const fs::filesystem_error&) {
        // The folder changed under the listing: list it again.
      }
      if (stop) _exit(seen ? 0 : 3);
    }
  }
  ASSERT_GT(watcher, 0);
  for (int run = 0; run < 10; ++run) {
    write_file("post.txt", text);
    ASSERT_EQ(::chmod("post.txt", 0600), 0);
    ASSERT_EQ(run_polderix({"--type=m", "--", "post.txt"}).status, 0);
    fs::remove("post.v5");
  }
  write_file("stop", "");
  int status = 0;
  waitpid(watcher, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "another user opened a temporary file";
  if (WEXITSTATUS(status) == 3) std::cout << "[ the watcher never saw a temporary file ]\n";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a shared sticky folder another user leaves a temporary file of the
// dialogue's name, open to all, and holds it open: the run fails without
// writing into it, and the input is left as it was.
TEST(Safety, AnotherUsersTemporaryFileIsNeverWritten) {
  if (!can_change_user()) GTEST_SKIP() << "not root: no other user to leave a file";
  scratch_dir dir;
  ASSERT_EQ(::chmod(".", 01777), 0);
  const std::string text = old_mill("Prompt");
  write_file("post.txt", text);
  ASSERT_EQ(::chown("post.txt", nobody, nobody), 0);
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  if (other == 0) {
    if (setgid(neighbour) != 0 || setuid(neighbour) != 0) _exit(2);
    umask(0);
    const int fd = ::open("__temp__.tmp", O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0 || ::write(fd, "mine", 4) != 4) _exit(3);
    char c = 0;
    if (::write(ready[1], "r", 1) != 1 || ::read(done[0], &c, 1) < 0) _exit(4);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  for (const unsigned user : {0U, nobody}) {
    const run_result r =
        user == 0 ? run_polderix({"m", "post"}) : run_through_shell(as_user(user), {"m", "post"});
    EXPECT_EQ(r.status, 1) << user;
    EXPECT_EQ(r.out, banner + "Cannot open temporary file.\n") << user;
    EXPECT_EQ(read_file("__temp__.tmp"), "mine") << user;
    EXPECT_EQ(read_file("post.txt"), text) << user;
    EXPECT_FALSE(exists_at("post.v5")) << user;
  }
  ASSERT_EQ(::write(done[1], "d", 1), 1);
  waitpid(other, nullptr, 0);
}

// Another user's file in a shared folder that this user may convert (read
// it, and rename in the folder) but not link (protected hard links): the
// backup is a copy of the text read, and the input's name, polled during
// the runs, is never missing.
TEST(Safety, LinkRefusedGivesACopyAsBackupAndTheNameNeverGoes) {
  if (!can_change_user()) GTEST_SKIP() << "not root: no other user";
  if (read_file("/proc/sys/fs/protected_hardlinks") != "1\n")
    GTEST_SKIP() << "protected hard links are off here";
  scratch_dir dir;
  ASSERT_EQ(::chmod(".", 0777), 0);
  const std::string text = long_old_mill_text();
  write_file("post.txt", text);  // there before the polls start
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0};
  std::atomic<long> polls{0};
  std::thread poll([&] {
    while (!stop) {
      struct stat st {};
      if (::lstat("post.txt", &st) != 0) ++missing;
      ++polls;
    }
  });
  for (int run = 0; run < 5; ++run) {
    write_file("post.txt", text);
    ASSERT_EQ(::chown("post.txt", neighbour, neighbour), 0);
    ASSERT_EQ(::chmod("post.txt", 0644), 0);
    const run_result r = run_through_shell(as_user(nobody), {"--type=m", "post.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "converted: post.txt (mill)\n1 converted, 0 already in the new numbering, 0 failed\n");
    EXPECT_EQ(read_file("post.v5"), text);
    EXPECT_NE(read_file("post.txt"), text);
    EXPECT_EQ(own_files(), std::vector<std::string>{});
    fs::remove("post.v5");
  }
  stop = true;
  poll.join();
  EXPECT_EQ(missing, 0) << "of " << polls << " polls";
}

// A failed run keeps the earlier backup: in a shared sticky folder another
// user's input cannot be renamed by this user, so the replacement fails;
// the earlier backup is this user's own, which the run could remove.
TEST(Safety, FailedReplacementKeepsTheEarlierBackup) {
  if (!can_change_user()) GTEST_SKIP() << "not root: no other user";
  scratch_dir dir;
  ASSERT_EQ(::chmod(".", 01777), 0);
  const std::string text = old_mill("Prompt");
  write_file("post.txt", text);
  write_file("post.v5", "earlier backup\r\n");
  ASSERT_EQ(::chown("post.txt", neighbour, neighbour), 0);
  ASSERT_EQ(::chmod("post.txt", 0644), 0);
  ASSERT_EQ(::chown("post.v5", nobody, nobody), 0);
  const run_result r = run_through_shell(as_user(nobody), {"m", "post"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Unsuccessful.\n");
  EXPECT_EQ(read_file("post.txt"), text);
  EXPECT_EQ(read_file("post.v5"), "earlier backup\r\n");
  EXPECT_EQ(own_files(), std::vector<std::string>{});
}

// A folder of mode 0300 for a user other than root: the names can be
// changed, the folder cannot be opened to sync it; the run converts, ends,
// and says so.
TEST(Safety, WriteOnlyFolderConvertsAndIsConfirmed) {
  if (!can_change_user()) GTEST_SKIP() << "not root: root reads any folder";
  scratch_dir dir;
  fs::create_directory("drop");
  const std::string text = old_mill("Prompt");
  write_file("drop/post.txt", text);
  ASSERT_EQ(::chown("drop/post.txt", nobody, nobody), 0);
  ASSERT_EQ(::chown("drop", nobody, nobody), 0);
  ASSERT_EQ(::chmod("drop", 0300), 0);
  const std::string timed =
      "exec timeout 20 setpriv --reuid 65534 --regid 65534 --clear-groups "
      "\"$0\" \"$@\"";
  const run_result dialogue = run_through_shell(timed, {"m", "drop/post"});
  EXPECT_EQ(dialogue.status, 0) << dialogue.out;
  EXPECT_EQ(dialogue.out.find("did not confirm"), std::string::npos) << dialogue.out;
  EXPECT_EQ(read_file("drop/post.v5"), text);
  write_file("drop/other.txt", text);
  ASSERT_EQ(::chown("drop/other.txt", nobody, nobody), 0);
  const run_result options = run_through_shell(timed, {"--type=m", "drop/other.txt"});
  EXPECT_EQ(options.status, 0) << options.err;
  EXPECT_EQ(options.err, "");
  EXPECT_EQ(read_file("drop/other.v5"), text);
  EXPECT_EQ(read_file("drop/other.txt"), read_file("drop/post.txt"));
}

// The converted file keeps the input's user attributes and access control
// list, in both modes, and its group gains no write through the list's
// mask.
TEST(Safety, AttributesAndAccessControlListAreKept) {
  scratch_dir dir;
  const std::string value = "machine: mill 3";
  const std::string acl = acl_blob(nobody);
  const std::string text = old_mill("Prompt");
  for (const bool dialogue : {true, false}) {
    write_file("post.txt", text);
    fs::remove("post.v5");
    if (::setxattr("post.txt", "user.polderix", value.data(), value.size(), 0) != 0)
      GTEST_SKIP() << "no user attributes here";
    if (::setxattr("post.txt", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      GTEST_SKIP() << "no access control lists here";
    const std::string acl_before = xattr_of("post.txt", "system.posix_acl_access");
    const run_result r =
        dialogue ? run_polderix({"m", "post"}) : run_polderix({"--type=m", "post.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(read_file("post.txt"), text);
    EXPECT_EQ(xattr_of("post.txt", "user.polderix"), value) << dialogue;
    EXPECT_EQ(xattr_of("post.txt", "system.posix_acl_access"), acl_before) << dialogue;
    EXPECT_EQ(mode_of("post.txt"), 0640U) << dialogue;
  }
}

// Under a file-size limit, with the signal it sends left as the caller set
// it (to end the process), a batch: the file too big for the limit fails
// with the temporary file's message and leaves no temporary file, the later
// files convert.
TEST(Safety, FileSizeLimitFailsOneFileOfABatch) {
  scratch_dir dir;
  const std::string small = old_mill("Prompt");
  const std::string big = long_old_mill_text();
  write_file("a.txt", small);
  write_file("b.txt", big);
  write_file("c.txt", small);
  const run_result r = run_through_shell("ulimit -f 64 && exec \"$0\" \"$@\"",
                                         {"--type=m", "a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "polderix: b.txt: cannot write the temporary file: File too large\n");
  EXPECT_EQ(r.out,
            "converted: a.txt (mill)\nconverted: c.txt (mill)\n"
            "2 converted, 0 already in the new numbering, 1 failed\n");
  EXPECT_EQ(read_file("b.txt"), big);
  EXPECT_FALSE(exists_at("b.v5"));
  EXPECT_EQ(read_file("c.v5"), small);
  EXPECT_EQ(own_files(), std::vector<std::string>{});
}

// A batch killed (SIGKILL: nothing of the run's own runs after it) at
// random moments: each file holds its old text, or its conversion with the
// old text as backup, or the old text is under a name of the run's own; a
// later run converts what is left and removes what the killed run left,
// except an old text that has no other name.
TEST(Safety, KilledAtRandomMomentsLosesNothingAndALaterRunTidiesUp) {
  constexpr int files = 20;
  std::vector<std::string> old_texts;
  std::vector<std::string> new_texts;
  for (int i = 0; i < files; ++i) {
    old_texts.push_back(old_mill("Text " + std::to_string(i)));
    new_texts.push_back(converted(old_texts.back()));
  }
  std::vector<std::string> args = {"--type=m"};
  for (int i = 0; i < files; ++i) args.push_back(batch_name(i));
  std::vector<std::string> store = polderix_argv(args);
  const std::vector<char*> argv = exec_argv(store);
  // The kills fall anywhere in the time a whole run takes.
  int span = 0;
  {
    scratch_dir dir;
    for (int i = 0; i < files; ++i) write_file(batch_name(i), old_texts[i]);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run_polderix(args).status, 0);
    span = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  std::mt19937 random(4242);
  int killed = 0;
  int done_before = 0;  // files converted before their run was killed
  int kept_pairs = 0;
  for (int round = 0; round < 150; ++round) {
    scratch_dir dir;
    for (int i = 0; i < files; ++i) write_file(batch_name(i), old_texts[i]);
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(null, 1);
      dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(null);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, span)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++killed;
    // Every text the folder holds, by name.
    std::vector<std::string> own = own_files();
    std::vector<std::string> held;
    held.reserve(own.size());
    for (const std::string& name : own) held.push_back(read_file(name));
    for (int i = 0; i < files; ++i) {
      const std::string name = batch_name(i);
      const std::string now = read_file(name);
      const std::string backup = read_file(name.substr(0, 4) + ".v5");
      const std::string at = "round " + std::to_string(round) + ", " + name;
      if (now == old_texts[i]) continue;
      ++done_before;
      EXPECT_EQ(now, new_texts[i]) << at;
      EXPECT_TRUE(backup == old_texts[i] ||
                  std::find(held.begin(), held.end(), old_texts[i]) != held.end())
          << at << ": its old text is lost";
    }
    // A later run: all converted, and of the killed run's files only the
    // two names of an old text that took no backup name stay.
    const run_result later = run_polderix(args);
    EXPECT_EQ(later.status, 0) << later.err;
    for (int i = 0; i < files; ++i) EXPECT_EQ(read_file(batch_name(i)), new_texts[i]);
    own = own_files();
    for (const std::string& name : own) {
      struct stat st {};
      ASSERT_EQ(::lstat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 2U) << "round " << round << ": " << name << " left";
    }
    kept_pairs += static_cast<int>(own.size()) / 2;
  }
  std::cout << "[ " << killed << " runs killed, " << done_before << " files converted before; "
            << kept_pairs << " old texts kept under two names of the run's own ]\n";
}

}  // namespace
