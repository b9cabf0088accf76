// The file layer of the system, on real files in a scratch directory: what
// it refuses, what it holds against other runs, and what it keeps of a file
// besides its bytes; on POSIX also over system calls changed to fail as
// real ones rarely do (posix_files.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scratch_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>

#include "platform/posix/posix_files.h"
#include "support/child_process.h"
#include "support/xattr_util.h"
#endif

namespace fs = std::filesystem;

namespace {

// The codes of a missing file and of a name in use.
#ifdef _WIN32
constexpr int code_missing = 2;  // ERROR_FILE_NOT_FOUND
constexpr int code_exists = 80;  // ERROR_FILE_EXISTS
#else
// On POSIX the layer hands out errno values unchanged, so these two can be compared with its
// results directly; its own refusals are the err_ codes instead.
constexpr int code_missing = ENOENT;
constexpr int code_exists = EEXIST;
#endif

// The whole text of an open file, read in small pieces.
std::string read_all(files& os, os_file* file) {
  std::string text;
  char buf[7];
  for (;;) {
    const os_result<std::size_t> got = os.read(file, buf, sizeof buf);
    EXPECT_TRUE(got) << got.error.message();
    if (!got || got.value == 0) return text;
    text.append(buf, got.value);
  }
}

TEST(Files, InputIsReadWholeAndHeldAgainstOtherRunsUntilClosed) {
  scratch_dir dir;
  files& os = native_files();
  const std::string text = "1. \"a\"\r\n2. \"b\"\r\n\x1a";
  write_file("post.txt", text);
  os_result<os_file*> held = os.open_read("post.txt");
  ASSERT_TRUE(held) << held.error.message();
  scoped_file closer(os, held.value);
  const os_result<std::uint64_t> size = os.size(held.value);
  ASSERT_TRUE(size);
  EXPECT_EQ(size.value, text.size());
  EXPECT_EQ(read_all(os, held.value), text);

  const os_result<file_identity> by_file = os.identify(held.value);
  const os_result<file_identity> by_name = os.identify("post.txt");
  ASSERT_TRUE(by_file && by_name);
  EXPECT_TRUE(by_file.value.same_file(by_name.value));
  EXPECT_TRUE(by_file.value.plain);
  EXPECT_FALSE(by_file.value.directory);
  EXPECT_EQ(by_file.value.links, 1U);

  EXPECT_EQ(os.open_read("post.txt").error, own_error::busy);
  // The replacement gives the held input its backup name: the lock goes
  // with the file.
  ASSERT_EQ(os.replace("post.txt", "post.v5"), std::error_code());
  EXPECT_EQ(os.open_read("post.v5").error, own_error::busy);
  EXPECT_EQ(closer.reset(), std::error_code());
  os_result<os_file*> again = os.open_read("post.v5");
  ASSERT_TRUE(again) << "closing releases the lock: " << again.error.message();
  EXPECT_EQ(os.close(again.value), std::error_code());
  EXPECT_EQ(os.open_read("post.txt").error, os_error(code_missing));
}

TEST(Files, CreateNewRefusesAnExistingName) {
  scratch_dir dir;
  files& os = native_files();
  write_file("taken", "kept");
  const os_result<os_file*> refused = os.create_new("taken");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, os_error(code_exists));
  EXPECT_EQ(read_file("taken"), "kept");

  os_result<os_file*> made = os.create_new("new.tmp");
  ASSERT_TRUE(made) << made.error.message();
  EXPECT_EQ(os.write(made.value, "text\r\n", 6), std::error_code());
  EXPECT_EQ(os.sync(made.value), std::error_code());
  EXPECT_EQ(os.open_read("new.tmp").error, own_error::busy) << "a new file is locked until closed";
  EXPECT_EQ(os.remove_stale("new.tmp"), own_error::busy);
  EXPECT_EQ(os.close(made.value), std::error_code());
  EXPECT_EQ(read_file("new.tmp"), "text\r\n");
  EXPECT_EQ(os.remove_stale("new.tmp"), std::error_code());
  EXPECT_FALSE(exists_at("new.tmp"));
}

TEST(Files, NamesAreLinkedReplacedAndRemoved) {
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "old");
  write_file("post.tmp", "new");
  ASSERT_EQ(os.link("post.txt", "post.v5"), std::error_code());
  const os_result<file_identity> input = os.identify("post.txt");
  const os_result<file_identity> backup = os.identify("post.v5");
  ASSERT_TRUE(input && backup);
  EXPECT_TRUE(input.value.same_file(backup.value));
  EXPECT_EQ(input.value.links, 2U);
  const std::error_code taken = os.link("post.tmp", "post.v5");
  EXPECT_NE(taken, std::error_code());
  EXPECT_FALSE(os.link_unsupported(taken)) << "a name in use is no missing feature";

  ASSERT_EQ(os.replace("post.tmp", "post.txt"), std::error_code());
  EXPECT_EQ(read_file("post.txt"), "new");
  EXPECT_EQ(read_file("post.v5"), "old");
  EXPECT_FALSE(os.exists("post.tmp"));
  EXPECT_TRUE(os.exists("post.txt"));

  EXPECT_EQ(os.remove("post.v5"), std::error_code());
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_NE(os.remove("post.v5"), std::error_code());
  EXPECT_NE(os.replace("missing", "post.txt"), std::error_code());
  EXPECT_EQ(read_file("post.txt"), "new");
}

TEST(Files, DirectoryListsEveryEntryWithItsKind) {
  scratch_dir dir;
  files& os = native_files();
  fs::create_directory("cam");
  write_file("cam/post.txt", "");
  write_file("cam/ mixed Case.PST", "");
  fs::create_directory("cam/sub");
  std::vector<std::pair<std::string, dir_entry::type>> want = {
      {" mixed Case.PST", dir_entry::type::file},
      {"post.txt", dir_entry::type::file},
      {"sub", dir_entry::type::directory}};
#ifndef _WIN32
  fs::create_directory_symlink("sub", "cam/to_sub");
  fs::create_symlink("post.txt", "cam/to_post");
  ASSERT_EQ(mkfifo("cam/fifo", 0600), 0);
  write_file("cam/odd\x01\xff", "");
  want.emplace_back("to_sub", dir_entry::type::other);
  want.emplace_back("to_post", dir_entry::type::other);
  want.emplace_back("fifo", dir_entry::type::other);
  want.emplace_back("odd\x01\xff", dir_entry::type::file);
#endif
  const os_result<std::vector<dir_entry>> listed = os.dir_list("cam");
  ASSERT_TRUE(listed) << listed.error.message();
  std::vector<std::pair<std::string, dir_entry::type>> got;
  for (const dir_entry& entry : listed.value) got.emplace_back(entry.name, entry.kind);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);

  EXPECT_NE(os.dir_list("missing").error, std::error_code());
  EXPECT_TRUE(os.dir_exists("cam"));
  EXPECT_FALSE(os.dir_exists("cam/post.txt"));
  EXPECT_TRUE(os.dir_list("cam/sub").value.empty());
}

}  // namespace

#ifndef _WIN32

namespace {

TEST(Files, OpenReadRefusesWhatIsNoPlainFile) {
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "1. \"a\"\n");
  fs::create_symlink("post.txt", "link.txt");
  fs::create_symlink("missing.txt", "dangling.txt");
  ASSERT_EQ(mkfifo("fifo.txt", 0600), 0);  // no writer: an open for reading would wait
  fs::create_directory("dir.txt");
  const struct {
    const char* path;
    std::error_code code;
  } cases[] = {{"link.txt", own_error::not_plain},  {"dangling.txt", own_error::not_plain},
               {"fifo.txt", own_error::not_plain},  {"dir.txt", own_error::not_plain},
               {"/dev/null", own_error::not_plain}, {"missing.txt", os_error(ENOENT)},
               {"post.txt/x", os_error(ENOTDIR)}};
  for (const auto& c : cases) {
    const os_result<os_file*> got = os.open_read(c.path);
    EXPECT_EQ(got.error, c.code) << c.path << ": " << got.error.message();
    if (got) os.close(got.value);
  }
  // The link's target is untouched and free.
  os_result<os_file*> target = os.open_read("post.txt");
  ASSERT_TRUE(target) << target.error.message();
  EXPECT_EQ(os.close(target.value), std::error_code());
}

TEST(Files, InputHeldByAnotherProcessIsBusy) {
  scratch_dir dir;
  write_file("post.txt", "1. \"a\"\n");
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const os_result<os_file*> held = native_files().open_read("post.txt");
    const char ok = held ? 'y' : 'n';
    static_cast<void>(::write(ready[1], &ok, 1));
    char wait_for = 0;
    static_cast<void>(::read(done[0], &wait_for, 1));
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(native_files().open_read("post.txt").error, own_error::busy);
  EXPECT_EQ(native_files().remove_stale("post.txt"), own_error::busy);
  EXPECT_TRUE(exists_at("post.txt"));
  static_cast<void>(::write(done[1], "x", 1));
  int status = 0;
  waitpid(pid, &status, 0);
  for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  const os_result<os_file*> free = native_files().open_read("post.txt");
  ASSERT_TRUE(free) << "the other process has ended: " << free.error.message();
  native_files().close(free.value);
}

// The permission bits of `path`.
unsigned mode_of(const char* path) {
  struct stat st {};
  // lstat looks at a link itself and not at its target. The failure value 0xFFFF has bits outside
  // 07777, so it cannot equal a real mode in a comparison.
  return ::lstat(path, &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// What the changed system calls of a test's own file layer do and saw: the
// changed call fails with `code` on the path or attribute name `target`
// (on any when it is empty); each test starts it afresh.
struct changed_calls {
  std::string target;
  int code = 0;
  int writes = 0;               // calls of write
  unsigned mode_at_fchmod = 0;  // the mode of the file fchmod was given, before it
  ino_t synced = 0;             // the directory syncfs was given
  int all_synced = 0;           // calls of sync
};
changed_calls seen;

// Whether the changed call on `what` is to fail; then errno is set.
bool failing(const char* what) {
  if (seen.code == 0 || (!seen.target.empty() && seen.target != what)) return false;
  errno = seen.code;
  return true;
}

int failing_open(const char* path, int flags, mode_t mode) {
  return failing(path) ? -1 : ::open(path, flags, mode);
}
#ifdef __linux__
int failing_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  return failing(to) ? -1 : ::linkat(from_dir, from, to_dir, to, flags);
}
#endif
int failing_openat(int dir, const char* path, int flags) {
  return failing(path) ? -1 : ::openat(dir, path, flags);
}
int failing_lstat(const char* path, struct stat* st) {
  return failing(path) ? -1 : ::lstat(path, st);
}
int failing_fchmod(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) seen.mode_at_fchmod = st.st_mode & 07777;
  return failing("") ? -1 : ::fchmod(fd, mode);
}
ssize_t failing_llistxattr(const char* path, char* list, std::size_t size) {
  return failing(path) ? -1 : ::llistxattr(path, list, size);
}
int failing_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  return failing(name) ? -1 : ::fsetxattr(fd, name, value, size, flags);
}
int failing_fremovexattr(int fd, const char* name) {
  return failing(name) ? -1 : ::fremovexattr(fd, name);
}
// syncfs noting the directory it was given, and one that fails after that;
// sync only counted.
void note_synced(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) seen.synced = st.st_ino;
}
int noted_syncfs(int fd) {
  note_synced(fd);
  return ::syncfs(fd);
}
int failing_syncfs(int fd) {
  note_synced(fd);
  return failing("") ? -1 : ::syncfs(fd);
}
void counted_sync() {
  ++seen.all_synced;
}

// A file layer of its own over the system's calls, with `change` made to
// them, and `seen` started afresh with the fault `code` on `target`.
std::unique_ptr<files> changed_layer(void (*change)(posix_calls&), const std::string& target = "",
                                     int code = 0) {
  seen = changed_calls{target, code};
  posix_calls calls = system_calls();
  change(calls);
  return make_posix_files(calls);
}

// An input whose name another file takes between its open and its lock (a
// run that has just replaced it, and let it go) is busy, and not held.
TEST(Files, AnInputRenamedOverBetweenItsOpenAndItsLockIsBusy) {
  scratch_dir dir;
  write_file("post.txt", "1. \"a\"\r\n");
  const std::unique_ptr<files> os = changed_layer([](posix_calls& calls) {
    calls.open = [](const char* path, int flags, mode_t mode) {
      const int fd = ::open(path, flags, mode);
      if (fd >= 0 && std::string_view(path) == "post.txt") {
        write_file("post.new", "1. \"b\"\r\n");
        ::rename("post.new", "post.txt");
      }
      return fd;
    };
  });
  const os_result<os_file*> opened = os->open_read("post.txt");
  EXPECT_EQ(opened.error, own_error::busy) << opened.error.message();
  if (opened) os->close(opened.value);
  // The file that now has the name is free to be read.
  const os_result<os_file*> again = native_files().open_read("post.txt");
  ASSERT_TRUE(again) << again.error.message();
  EXPECT_EQ(read_all(native_files(), again.value), "1. \"b\"\r\n");
  EXPECT_EQ(native_files().close(again.value), std::error_code());
}

TEST(Files, WriteGoesOnAfterAShortOrAnInterruptedWrite) {
  scratch_dir dir;
  // Every other call is interrupted before it has written anything; the
  // others write 64 KiB at most, as a pipe or a signal may leave a write.
  const std::unique_ptr<files> os = changed_layer([](posix_calls& calls) {
    calls.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
      if (seen.writes++ % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      return ::write(fd, buf, std::min<std::size_t>(n, 65536));
    };
  });
  // A converted text of 65,537 bytes: its last LF is left to a write of
  // its own.
  const std::string text = std::string(65535, 'x') + "\r\n";
  const os_result<os_file*> made = os->create_new("post.tmp");
  ASSERT_TRUE(made) << made.error.message();
  EXPECT_EQ(os->write(made.value, text.data(), text.size()), std::error_code());
  EXPECT_EQ(os->close(made.value), std::error_code());
  EXPECT_EQ(read_file("post.tmp"), text);
  EXPECT_EQ(seen.writes, 4) << "interrupted, 65,536 bytes, interrupted, the last byte";

  // A write that writes nothing and says no more is a failure, not one to
  // repeat for ever.
  const std::unique_ptr<files> stuck = changed_layer([](posix_calls& calls) {
    calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  });
  const os_result<os_file*> other = stuck->create_new("stuck.tmp");
  ASSERT_TRUE(other) << other.error.message();
  EXPECT_EQ(stuck->write(other.value, "x", 1), os_error(EIO));
  EXPECT_EQ(stuck->close(other.value), std::error_code());
}

TEST(Files, CreateNewIsNeverMoreOpenThanItsOwnerAndLeavesNothingWhenAStepFails) {
  scratch_dir dir;
  const std::unique_ptr<files> os =
      changed_layer([](posix_calls& calls) { calls.fchmod = failing_fchmod; });
  // Made with the mode it is to have, which no umask widens: not another
  // mode that the next call narrows.
  const mode_t before = ::umask(0);
  const os_result<os_file*> made = os->create_new("post.tmp");
  ::umask(before);
  ASSERT_TRUE(made) << made.error.message();
  EXPECT_EQ(seen.mode_at_fchmod, 0600U);
  EXPECT_EQ(os->close(made.value), std::error_code());
  // A step after the file was made fails: the file goes again.
  seen.code = EPERM;
  const os_result<os_file*> failed = os->create_new("failed.tmp");
  EXPECT_EQ(failed.error, os_error(EPERM)) << failed.error.message();
  EXPECT_FALSE(exists_at("failed.tmp"));
}

TEST(Files, AFailedOpenKeepsItsOwnReason) {
  scratch_dir dir;
  write_file("post.txt", "1. \"a\"\n");
  fs::create_symlink("loop", "loop");  // every path through it loops
  using call = std::error_code (*)(files&, const std::string&);
  const call open_read = [](files& os, const std::string& path) {
    const os_result<os_file*> got = os.open_read(path);
    if (got) os.close(got.value);
    return got.error;
  };
  const call create_new = [](files& os, const std::string& path) {
    const os_result<os_file*> got = os.create_new(path);
    if (got) os.close(got.value);
    return got.error;
  };
  const call remove_stale = [](files& os, const std::string& path) {
    return os.remove_stale(path);
  };
  const struct {
    const char* what;
    call op;
    const char* path;
    int injected;  // the open's errno; 0: the system's own open
    std::error_code want;
  } cases[] = {
      {"open_read, a folder that loops", open_read, "loop/post.txt", 0, os_error(ELOOP)},
      {"create_new, a folder that loops", create_new, "loop/new.tmp", 0, os_error(ELOOP)},
      {"remove_stale, a folder that loops", remove_stale, "loop/post.txt", 0, os_error(ELOOP)},
      {"open_read, a stale handle", open_read, "post.txt", ESTALE, os_error(ESTALE)},
      {"create_new, a stale handle", create_new, "new.tmp", ESTALE, os_error(ESTALE)},
      {"remove_stale, a stale handle", remove_stale, "post.txt", ESTALE, os_error(ESTALE)},
      // O_NOFOLLOW's ELOOP: a link has taken the name since it was looked at.
      {"open_read, a link put at the name", open_read, "post.txt", ELOOP, own_error::not_plain},
      {"remove_stale, a link put at the name", remove_stale, "post.txt", ELOOP,
       own_error::not_plain},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<files> os = changed_layer(
        [](posix_calls& calls) {
          // A file made without a name gets its name by a link.
          calls.open = failing_open;
#ifdef __linux__
          calls.linkat = failing_linkat;
#endif
        },
        c.path, c.injected);
    const std::error_code code = c.op(*os, c.path);
    EXPECT_EQ(code, c.want) << c.what << ": " << code.message();
  }
  EXPECT_EQ(read_file("post.txt"), "1. \"a\"\n");
  EXPECT_FALSE(exists_at("new.tmp"));
}

TEST(Files, CreateNewIsPrivateWhateverTheUmaskAndNeverFollowsALink) {
  scratch_dir dir;
  files& os = native_files();
  for (const mode_t mask : {0000, 0022, 0277}) {
    const mode_t before = ::umask(mask);
    const std::string name = "made" + std::to_string(mask);
    const os_result<os_file*> made = os.create_new(name);
    ::umask(before);
    ASSERT_TRUE(made) << made.error.message();
    EXPECT_EQ(os.close(made.value), std::error_code());
    EXPECT_EQ(mode_of(name.c_str()), 0600U) << "umask " << mask;
  }
  // A link planted at the name is refused, whether its target exists or not,
  // and neither it nor its target is written.
  write_file("target", "kept");
  fs::create_symlink("target", "link");
  fs::create_symlink("nowhere", "dangling");
  EXPECT_EQ(os.create_new("link").error, os_error(EEXIST));
  EXPECT_EQ(os.create_new("dangling").error, os_error(EEXIST));
  EXPECT_EQ(read_file("target"), "kept");
  EXPECT_FALSE(exists_at("nowhere"));
}

TEST(Files, RemoveStaleTellsWhyAFileIsNoStaleOneOfThisUser) {
  scratch_dir dir;
  files& os = native_files();
  write_file("stale", "");
  write_file("linked", "");
  ASSERT_EQ(::link("linked", "other name"), 0);
  fs::create_symlink("stale", "link");
  fs::create_directory("dir");
  write_file("foreign", "");
  ASSERT_EQ(::chown("foreign", other_uid, other_uid), 0) << "the tests run as root";
  const struct {
    const char* path;
    std::error_code code;
  } cases[] = {{"stale", {}},
               {"linked", {}},
               {"link", own_error::not_plain},
               {"dir", own_error::not_plain},
               {"missing", os_error(ENOENT)},
               {"foreign", own_error::foreign}};
  for (const auto& c : cases) {
    const std::error_code code = os.remove_stale(c.path);
    EXPECT_EQ(code, c.code) << c.path << ": " << code.message();
    // Only a stale file goes.
    EXPECT_EQ(exists_at(c.path), c.code && c.code != os_error(ENOENT)) << c.path;
  }
  // Its own file of mode 0200 (the mode of a write-only input) is looked at
  // by a user that cannot read it.
  write_file("write_only", "");
  ASSERT_EQ(::chown("write_only", other_uid, other_uid), 0);
  ASSERT_EQ(::chmod("write_only", 0200), 0);
  fs::permissions(".", fs::perms::all);  // that user may remove names here
  const int status = run_in_child([] {
    if (!become_other_user()) return 2;
    return native_files().remove_stale("write_only") ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
}

TEST(Files, CopyMetadataKeepsModeGroupAttributesAndTheAccessControlList) {
  scratch_dir dir;
  files& os = native_files();
  write_file("post.txt", "1. \"a\"\n");
  ASSERT_EQ(::chown("post.txt", 0, other_uid), 0);
  const std::string value = "machine: mill 3";
  if (::setxattr("post.txt", "user.polderix", value.data(), value.size(), 0) != 0)
    GTEST_SKIP() << "the scratch directory's file system keeps no user attributes: "
                 << os_error(errno).message();
  const std::string acl = acl_blob(other_uid);
  if (::setxattr("post.txt", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the scratch directory's file system keeps no access control lists: "
                 << os_error(errno).message();
  ASSERT_EQ(mode_of("post.txt"), 0640U) << "the list sets the group bits to its mask";

  const os_result<os_file*> made = os.create_new("post.tmp");
  ASSERT_TRUE(made) << made.error.message();
  EXPECT_EQ(os.copy_metadata(made.value, "post.txt"), std::error_code());
  EXPECT_EQ(os.close(made.value), std::error_code());
  struct stat st {};
  ASSERT_EQ(::lstat("post.tmp", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(st.st_gid, other_uid);
  EXPECT_EQ(xattr_of("post.tmp", "user.polderix"), value);
  EXPECT_EQ(xattr_of("post.tmp", "system.posix_acl_access"),
            xattr_of("post.txt", "system.posix_acl_access"));

  // A list the new file takes from its directory's default list, which the
  // input does not have, is not kept: the file gets the input's mode and no
  // more.
  fs::create_directory("shared");
  ASSERT_EQ(::setxattr("shared", "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  write_file("shared/plain.txt", "");
  ASSERT_EQ(::removexattr("shared/plain.txt", "system.posix_acl_access"), 0);
  ASSERT_EQ(::chmod("shared/plain.txt", 0644), 0);
  const os_result<os_file*> inherits = os.create_new("shared/plain.tmp");
  ASSERT_TRUE(inherits) << inherits.error.message();
  ASSERT_NE(xattr_of("shared/plain.tmp", "system.posix_acl_access"), "<none>");
  EXPECT_EQ(os.copy_metadata(inherits.value, "shared/plain.txt"), std::error_code());
  EXPECT_EQ(os.close(inherits.value), std::error_code());
  EXPECT_EQ(xattr_of("shared/plain.tmp", "system.posix_acl_access"), "<none>");
  EXPECT_EQ(mode_of("shared/plain.tmp"), 0644U);
}

// A step of the copy that fails fails it, and with it the replacement;
// attributes of a kind that the file system does not have are none to keep.
TEST(Files, CopyMetadataFailsWhereAStepFails) {
  using change = void (*)(posix_calls&);
  const change lstat = [](posix_calls& calls) { calls.lstat = failing_lstat; };
  const change fchmod = [](posix_calls& calls) { calls.fchmod = failing_fchmod; };
  const change list = [](posix_calls& calls) { calls.llistxattr = failing_llistxattr; };
  const change set = [](posix_calls& calls) { calls.fsetxattr = failing_fsetxattr; };
  const change remove = [](posix_calls& calls) { calls.fremovexattr = failing_fremovexattr; };
  const struct {
    const char* what;
    change fails;
    const char* target;
    int code;  // errno of the failing call
    std::error_code want;
  } cases[] = {
      {"the input's stat", lstat, "post.txt", EIO, os_error(EIO)},
      {"the mode", fchmod, "", EPERM, os_error(EPERM)},
      {"the list of attributes", list, "post.txt", EIO, os_error(EIO)},
      {"a user attribute over the quota", set, "user.polderix", EDQUOT, os_error(EDQUOT)},
      {"a security attribute over the quota", set, "security.polderix", EDQUOT, os_error(EDQUOT)},
      {"the removal of an inherited list", remove, "system.posix_acl_access", EIO, os_error(EIO)},
      {"a file system without attributes", list, "post.txt", ENOTSUP, {}},
      {"a file system without user attributes", set, "user.polderix", ENOTSUP, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file("post.txt", "1. \"a\"\n");
    ASSERT_EQ(::chmod("post.txt", 0640), 0);
    for (const char* name : {"user.polderix", "security.polderix"}) {
      if (::setxattr("post.txt", name, "v", 1, 0) != 0)
        GTEST_SKIP() << "the scratch directory's file system keeps no " << name << ": "
                     << os_error(errno).message();
    }
    const os_result<os_file*> made = native_files().create_new("post.tmp");
    ASSERT_TRUE(made) << made.error.message();
    const std::unique_ptr<files> os = changed_layer(c.fails, c.target, c.code);
    const std::error_code code = os->copy_metadata(made.value, "post.txt");
    EXPECT_EQ(os->close(made.value), std::error_code());
    EXPECT_EQ(code, c.want) << code.message();
    if (c.fails == lstat) {
      EXPECT_EQ(mode_of("post.tmp"), 0600U) << "nothing of an input it could not see";
    } else {
      EXPECT_EQ(mode_of("post.tmp"), c.fails == fchmod ? 0600U : 0640U);
    }
  }
}

TEST(Files, CopyMetadataByAnotherUserKeepsWhatThatUserMaySet) {
  // Not the superuser: the owner cannot be given away, which is no failure,
  // and the mode and the user's attributes still are kept; a security
  // attribute this user may not set is left out.
  scratch_dir dir;
  ASSERT_EQ(::chown(dir.path().c_str(), other_uid, other_uid), 0);
  write_file("post.txt", "");
  ASSERT_EQ(::chmod("post.txt", 0604), 0);
  for (const char* name : {"user.polderix", "security.polderix"}) {
    if (::setxattr("post.txt", name, "v", 1, 0) != 0)
      GTEST_SKIP() << "the scratch directory's file system keeps no " << name << ": "
                   << os_error(errno).message();
  }
  const int status = run_in_child([] {
    if (!become_other_user()) return 2;
    const os_result<os_file*> made = native_files().create_new("post.tmp");
    if (!made) return 3;
    const std::error_code code = native_files().copy_metadata(made.value, "post.txt");
    native_files().close(made.value);
    return code ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
  struct stat st {};
  ASSERT_EQ(::lstat("post.tmp", &st), 0);
  EXPECT_EQ(st.st_uid, other_uid);
  EXPECT_EQ(st.st_mode & 07777, 0604U);
  EXPECT_EQ(xattr_of("post.tmp", "user.polderix"), "v");
  EXPECT_EQ(xattr_of("post.tmp", "security.polderix"), "<none>");
}

TEST(Files, CopyMetadataKeepsTheGroupOfAnotherUsersInputThatIsTheUsersOwn) {
  // The input belongs to another user and to a group this user is in: the
  // owner cannot be kept, the group can and is.
  scratch_dir dir;
  constexpr gid_t shared_group = 4444;
  ASSERT_EQ(::chown(dir.path().c_str(), other_uid, other_uid), 0);
  write_file("post.txt", "");
  ASSERT_EQ(::chown("post.txt", other_uid - 1, shared_group), 0);
  ASSERT_EQ(::chmod("post.txt", 0644), 0);
  const int status = run_in_child([] {
    const gid_t groups[] = {shared_group};
    if (setgroups(1, groups) != 0 || setgid(other_uid) != 0 || setuid(other_uid) != 0) return 2;
    const os_result<os_file*> made = native_files().create_new("post.tmp");
    if (!made) return 3;
    const std::error_code code = native_files().copy_metadata(made.value, "post.txt");
    native_files().close(made.value);
    return code ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
  struct stat st {};
  ASSERT_EQ(::lstat("post.tmp", &st), 0);
  EXPECT_EQ(st.st_uid, other_uid);
  EXPECT_EQ(st.st_gid, shared_group);
  EXPECT_EQ(st.st_mode & 07777, 0644U);
}

TEST(Files, ExchangeSwapsTwoNamesInOneStep) {
  scratch_dir dir;
  files& os = native_files();
  write_file("a", "first");
  write_file("b", "second");
  const std::error_code code = os.exchange("a", "b");
  if (os.exchange_unsupported(code))
    GTEST_SKIP() << "no exchange on this system or file system: " << code.message();
  ASSERT_EQ(code, std::error_code()) << code.message();
  EXPECT_EQ(read_file("a"), "second");
  EXPECT_EQ(read_file("b"), "first");
  const std::error_code missing = os.exchange("a", "missing");
  EXPECT_EQ(missing, os_error(ENOENT));
  EXPECT_FALSE(os.exchange_unsupported(missing));
  EXPECT_EQ(read_file("a"), "second");
}

TEST(Files, LinkTellsAFileSystemWithoutLinksFromAFailedCall) {
  files& os = native_files();
  for (const int code : {EPERM, EOPNOTSUPP, ENOTSUP, ENOSYS, EMLINK, EXDEV})
    EXPECT_TRUE(os.link_unsupported(os_error(code))) << os_error(code).message();
  for (const int code : {EEXIST, ENOENT, EACCES, ENOSPC, EIO, EROFS})
    EXPECT_FALSE(os.link_unsupported(os_error(code))) << os_error(code).message();
  for (const int code : {ENOSYS, EINVAL, ENOTSUP, EOPNOTSUPP})
    EXPECT_TRUE(os.exchange_unsupported(os_error(code))) << os_error(code).message();
  for (const int code : {ENOENT, EACCES, EXDEV, EIO})
    EXPECT_FALSE(os.exchange_unsupported(os_error(code))) << os_error(code).message();
}

TEST(Files, DirSyncSyncsAFolderThatCannotBeReadThroughItsFileSystem) {
  scratch_dir dir;
  files& os = native_files();
  EXPECT_EQ(os.dir_sync(""), std::error_code());
  EXPECT_EQ(os.dir_sync(dir.path().string()), std::error_code());
  EXPECT_EQ(os.dir_sync("missing"), os_error(ENOENT));
  // Folders of mode 0300, one in the other: their names can be changed, but
  // they cannot be opened for reading (root could, so a child of another
  // user tries). The nearest folder above that can be opened is the scratch
  // directory.
  fs::create_directories("drop/inner");
  for (const char* folder : {"drop", "drop/inner"}) {
    ASSERT_EQ(::chown(folder, other_uid, other_uid), 0);
    ASSERT_EQ(::chmod(folder, 0300), 0);
  }
  struct stat top {};
  ASSERT_EQ(::stat(".", &top), 0);
  const ino_t readable = top.st_ino;
  // Which call fails: syncfs, or openat, which opens the folders above.
  enum class fault { none, syncfs, openat };
  const struct {
    const char* what;
    const char* folder;
    fault fails;
    std::error_code want;  // of dir_sync
    bool through_fs;       // the scratch directory's file system synced
    bool all;              // every file system synced
  } cases[] = {
      {"an unreadable folder", "drop", fault::none, {}, true, false},
      {"an unreadable folder in another", "drop/inner", fault::none, {}, true, false},
      {"the file system's sync fails", "drop", fault::syncfs, os_error(EIO), true, false},
      {"the folder above cannot be opened", "drop", fault::openat, {}, false, true},
  };
  for (const auto& c : cases) {
    const int status = run_in_child([&c, readable] {
      if (!become_other_user()) return 10;
      if (::open(c.folder, O_RDONLY | O_DIRECTORY) >= 0 || errno != EACCES) return 11;
      seen = changed_calls{"", c.fails == fault::none ? 0 : EIO};
      posix_calls calls = system_calls();
      calls.syncfs = c.fails == fault::syncfs ? failing_syncfs : noted_syncfs;
      if (c.fails == fault::openat) calls.openat = failing_openat;
      calls.sync = counted_sync;
      const std::error_code code = make_posix_files(calls)->dir_sync(c.folder);
      if (code != c.want) return 1;
      if ((seen.synced == readable) != c.through_fs) return 2;
      if (seen.all_synced != (c.all ? 1 : 0)) return 3;
      return 0;
    });
    // 1: dir_sync's code, 2: the file system synced, 3: every one synced.
    EXPECT_EQ(status, 0) << c.what << ": " << describe_status(status);
  }
}

TEST(Files, DirSyncOfAFolderWithNothingToSyncIsNoFailure) {
  // A file system that keeps nothing of a folder's own on a disk (/proc)
  // answers a folder's fsync with EINVAL: there is nothing to confirm.
  const int fd = ::open("/proc", O_RDONLY | O_DIRECTORY);
  if (fd < 0) GTEST_SKIP() << "no /proc here";
  const int rc = ::fsync(fd);
  const int code = rc == 0 ? 0 : errno;
  ::close(fd);
  if (code != EINVAL) GTEST_SKIP() << "fsync of /proc does not say EINVAL here";
  EXPECT_EQ(native_files().dir_sync("/proc"), std::error_code());
}

}  // namespace

#endif  // _WIN32
