// Replacing the input through the real executable, across file systems.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"
#ifdef _WIN32
#include "support/windows_files.h"
#endif

namespace fs = std::filesystem;

namespace {

// An old mill file: the conversion has a row to change.
const std::string post_text = dos("(cantext)\n614. \"Canned text:\"\n\n683. \"Post processor:\"\n");

// A directory on another file system (volume) than `here`, or an empty path.
fs::path other_file_system_dir(const fs::path& here) {
#ifdef _WIN32
  // The one POLDERIX_OTHER_VOLUME_DIR names, or /dev/shm as Wine shows it: a
  // probe file that cannot be moved there shows it is on another volume.
  std::vector<std::string> candidates;
  if (const char* given = std::getenv("POLDERIX_OTHER_VOLUME_DIR")) candidates.emplace_back(given);
  candidates.emplace_back("Z:\\dev\\shm");
  for (const std::string& candidate : candidates) {
    std::error_code ec;
    if (!fs::is_directory(candidate, ec)) continue;
    const fs::path probe_to = fs::path(candidate) / ("polderix-probe-" + here.filename().string());
    write_file("probe", "x");
    unsigned long error = 0;
    if (win_move("probe", probe_to.string(), &error)) {
      fs::remove(probe_to, ec);
      continue;
    }
    fs::remove("probe", ec);
    if (error == win_not_same_device) return candidate;
  }
  return {};
#else
  const auto device_of = [](const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
  };
  fs::path shm = "/dev/shm";
  if (fs::is_directory(shm) && device_of(shm) != device_of(here)) return shm;
  return {};
#endif
}

// The dialogue's temporary file lies beside the input, so an input on
// another file system than the current directory (another drive on Windows)
// is converted there like any other.
TEST(Replace, InputOnAnotherFileSystemIsConvertedThere) {
  scratch_dir here;
  const fs::path volume = other_file_system_dir(here.path());
  if (volume.empty())
    GTEST_SKIP() << "needs a directory on a second file system (/dev/shm; on Windows "
                    "POLDERIX_OTHER_VOLUME_DIR, or Wine's Z:\\dev\\shm)";
  const fs::path other = volume / ("polderix-" + here.path().filename().string());
  fs::create_directories(other);
  write_file(other / "post.txt", post_text);
  write_file(other / "post.v5", "older\r\n");

  const run_result r = run_polderix({"m", (other / "post").string()});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(read_file(other / "post.txt"), post_text);
  EXPECT_EQ(read_file(other / "post.v5"), post_text);
  EXPECT_FALSE(exists_at("__temp__.tmp"));
  EXPECT_FALSE(exists_at(other / "__temp__.tmp"));
  fs::remove_all(other);
}

}  // namespace

#ifndef _WIN32
namespace {

// An overlay whose lower layer is another file system: its files report
// that file system's device, and a file linked for the first time is copied
// up to the upper layer. Both front ends convert there all the same.
TEST(Replace, OverlayWhoseLowerLayerIsAnotherFileSystemConverts) {
  scratch_dir dir;
  write_file("post.txt", post_text);
  write_file("b.txt", post_text);
  const std::string overlay =
      "exec unshare -rm sh -c 'mkdir lower upper merged && mount -t tmpfs tmpfs lower && "
      "mount -t tmpfs tmpfs upper && mkdir upper/u upper/w && cp post.txt b.txt lower/ && "
      "mount -t overlay overlay -o lowerdir=lower,upperdir=upper/u,workdir=upper/w merged "
      "|| exit 125; cd merged && \"$0\" m post && \"$0\" -q --type=m b.txt; status=$?; "
      "cp post.txt ../post.after; cp post.v5 ../post.backup; cp b.txt ../b.after; "
      "cp b.v5 ../b.backup; ls -A >../left; exit $status' \"$0\"";
  const run_result r = run_through_shell(overlay, {});
  if (r.status == 125) GTEST_SKIP() << "no overlay to mount here: " << r.err;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(read_file("post.after"), post_text);
  EXPECT_EQ(read_file("post.backup"), post_text);
  EXPECT_EQ(read_file("b.after"), read_file("post.after"));
  EXPECT_EQ(read_file("b.backup"), post_text);
  EXPECT_EQ(read_file("left"), "b.txt\nb.v5\npost.txt\npost.v5\n");
}

}  // namespace
#endif

namespace {

// A backup name held by a folder: the old program said Unsuccessful. and
// changed nothing, and so does this one, in both front ends.
TEST(Replace, ABackupNameThatIsAFolderChangesNothing) {
  scratch_dir dir;
  write_file("post.txt", post_text);
  fs::create_directory("post.v5");
  write_file("post.v5/inside", "kept");
  const run_result dialogue = run_polderix({"m", "post"});
  EXPECT_EQ(dialogue.status, 1);
  EXPECT_EQ(dialogue.out, banner + "Unsuccessful.\n");
  const run_result options = run_polderix({"-q", "post.txt"});
  EXPECT_EQ(options.status, 1);
  EXPECT_EQ(options.err,
            "polderix: post.txt: cannot replace the backup post.v5: not a plain file\n");
  EXPECT_EQ(read_file("post.txt"), post_text);
  EXPECT_EQ(read_file("post.v5/inside"), "kept");
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A run killed after the swap leaves the converted text under the input's
// name and the old text only under names of its own. A restore then first
// gives that old text its backup name, and so gives back the text the killed
// run read; a conversion after it converts that text again.
TEST(Replace, RestoreAfterAKillGivesBackTheTextTheKilledRunRead) {
  scratch_dir dir;
  write_file("post.txt", post_text);
  ASSERT_EQ(run_polderix({"-q", "post.txt"}).status, 0);
  const std::string converted = read_file("post.txt");
  // The state of the kill: the old text under its pending backup only, an
  // earlier backup of other text still in place.
  fs::rename("post.v5", "post.v5.k3x0q7.tmp");
  write_file("post.v5", "an earlier backup\r\n");
  const run_result restored = run_polderix({"--restore", "-q", "post.txt"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(read_file("post.txt"), post_text);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_FALSE(exists_at("post.v5.k3x0q7.tmp"));
  const run_result again = run_polderix({"-q", "post.txt"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file("post.txt"), converted);
  EXPECT_EQ(read_file("post.v5"), post_text);
}

}  // namespace
