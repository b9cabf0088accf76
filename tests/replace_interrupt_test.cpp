// A replacement interrupted by a signal, in a child process with a
// pseudo-terminal as its controlling terminal: the console colour is reset,
// what the run made goes and the input keeps its text, and a signal that
// comes while the names change waits until they have all changed; and a
// call of option mode on more files than there are slots for them.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt_state.h"
#include "replace/replace.h"
#include "support/child_process.h"
#include "support/fault_files.h"
#include "support/post_texts.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"
#include "textstore/read_text.h"

namespace fs = std::filesystem;

namespace {

const std::string& old_text = old_mill_text;
const std::string& new_text = new_mill_text;

// A file layer that raises a signal once an operation of one kind has
// succeeded: `after_link` once the input has its pending backup (the backup
// name itself where none was there), otherwise once the converted text is
// synced.
class raising_files : public fault_files {
 public:
  raising_files(files& inner, int sig, bool after_link, bool earlier)
      : fault_files(inner), sig_(sig), after_link_(after_link), earlier_(earlier) {}
  std::error_code sync(os_file* file) override {
    return after(fault_files::sync(file), !after_link_);
  }
  std::error_code link(const std::string& from, const std::string& to) override {
    return after(fault_files::link(from, to), after_link_);
  }

 private:
  std::error_code after(std::error_code code, bool now) const {
    if (!code && now) {
      const bool linked_as_backup = after_link_ && !earlier_;
      if (leftovers().size() != (after_link_ && earlier_ ? 2U : 1U)) ::_exit(123);
      if (linked_as_backup && read_file("post.v5") != old_text) ::_exit(122);
      ::raise(sig_);
    }
    return code;
  }
  int sig_;
  bool after_link_;
  bool earlier_;
};

TEST(Interrupt, ResetsTheColourAndRemovesWhatTheRunMade) {
  // The signal comes once the converted text is in its temporary file, or
  // once the input has its pending backup as well: the backup name itself
  // where there was none (it goes again), or a name of its own beside an
  // earlier backup (which stays).
  const struct {
    bool after_link;
    bool earlier;
    const char* when;
  } cases[] = {
      {false, false, ""},
      {true, false, " after the link to the backup name"},
      {true, true, " after the pending backup beside an earlier one"},
  };
  for (const auto& c : cases) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::to_string(sig) + c.when);
      scratch_dir dir;
      write_file("post.txt", old_text);
      if (c.earlier) write_file("post.v5", "an earlier backup\r\n");
      const child_end end = run_on_new_terminal([sig, c] {
        native_interrupts().install();
        native_console().set_color(12);
        raising_files fs(native_files(), sig, c.after_link, c.earlier);
        const replace_env env{fs, native_interrupts()};
        loaded_text loaded;
        if (read_text(env.fs, "post.txt", &loaded)) return 120;
        replace_input(env, replace_options(), "post.txt", &loaded, text_of(new_text));
        return 124;  // not reached: the signal ends the process
      });
      ASSERT_TRUE(WIFSIGNALED(end.status)) << describe_status(end.status);
      EXPECT_EQ(WTERMSIG(end.status), sig);
      EXPECT_EQ(end.terminal, "\x1b[91m\x1b[0m");
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      EXPECT_EQ(read_file("post.txt"), old_text);
      if (c.earlier) {
        EXPECT_EQ(read_file("post.v5"), "an earlier backup\r\n");
      } else {
        EXPECT_FALSE(exists_at("post.v5"));
      }
    }
  }
}

// A file layer that raises SIGTERM right after the first name has changed
// hands, as a signal that comes in the middle of the replacement.
class signalling_files : public fault_files {
 public:
  using fault_files::fault_files;
  std::error_code exchange(const std::string& a, const std::string& b) override {
    return after(fault_files::exchange(a, b));
  }
  std::error_code replace(const std::string& from, const std::string& to) override {
    return after(fault_files::replace(from, to));
  }

 private:
  std::error_code after(std::error_code code) {
    if (!code && !raised_) {
      raised_ = true;
      ::raise(SIGTERM);
    }
    return code;
  }
  bool raised_ = false;
};

TEST(Interrupt, WaitsWhileNamesChangeTogether) {
  // Handled at once, the signal would remove the run's names, one of which
  // then holds the only copy of the old text; held, it takes effect once
  // the converted text has the input's name and the old text the backup's.
  // Without hard links the old text's pending backup is a copy, and the input's
  // name must never be without a file.
  const struct {
    bool exchange;
    bool links;
  } systems[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& system : systems) {
    const bool exchange = system.exchange;
    const bool links = system.links;
    SCOPED_TRACE(std::string(exchange ? "with a swap" : "without a swap") +
                 (links ? ", hard links" : ", no hard links"));
    scratch_dir dir;
    write_file("post.txt", old_text);
    write_file("other", "kept");
    const child_end end = run_on_new_terminal([exchange, links] {
      native_interrupts().install();
      signalling_files fs(native_files());
      if (!exchange) fs.no_exchange();
      if (!links) fs.no_hard_links();
      const replace_env env{fs, native_interrupts()};
      loaded_text loaded;
      if (read_text(fs, "post.txt", &loaded)) return 120;
      if (replace_input(env, replace_options(), "post.txt", &loaded, text_of(new_text))) return 122;
      return 124;  // not reached: the signal ends the process once released
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << describe_status(end.status);
    EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
    EXPECT_EQ(end.terminal, "");  // no colour was set: nothing to reset
    EXPECT_EQ(read_file("post.txt"), new_text);
    EXPECT_EQ(read_file("post.v5"), old_text);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(read_file("other"), "kept");
  }
}

// A file layer that raises SIGTERM once it has made its n-th new file,
// whichever thread makes it, under a descriptor limit that keeps 64 files
// in flight.
class signal_at_create : public fault_files {
 public:
  signal_at_create(files& inner, int nth) : fault_files(inner), nth_(nth) {}
  std::size_t open_files_max() override { return 12 + 3 * 64; }
  os_result<os_file*> create_new(const std::string& path) override {
    os_result<os_file*> made = fault_files::create_new(path);
    if (made && ++made_ == nth_) ::raise(SIGTERM);
    return made;
  }

 private:
  const int nth_;
  std::atomic<int> made_{0};
};

TEST(Interrupt, ACallOfManyStepsFreesItsSlotsAndLeavesNoTemporaryFile) {
  // 400 files, 64 in flight at a time, take 800 slots over the call, a
  // temporary file and a second name each: each goes back when its file is
  // done.
  constexpr int count = 400;
  scratch_dir dir;
  fs::create_directory("cam");
  std::string converted;
  {
    write_file("one.txt", old_text);
    test_env t;
    ASSERT_EQ(run_main(t.env, {"--type=m", "--quiet", "one"}), 0);
    converted = read_file("one.txt");
    ASSERT_NE(converted, old_text);
  }
  for (const bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "with a swap" : "without a swap");
    // The call in a child, on a layer that raises SIGTERM once the n-th
    // temporary file is made (0: never); the child's wait status, or 1 when
    // the call failed, or 2 when it left slots taken.
    const auto call = [swap](int signal_at) {
      for (int k = 0; k < count; ++k) {
        const std::string base = "cam/p" + std::to_string(k);
        write_file(base + ".txt", old_text);
        fs::remove(base + ".v5");
      }
      return run_in_child([swap, signal_at] {
        test_env t;
        signal_at_create fs(native_files(), signal_at);
        if (!swap) fs.no_exchange();
        const run_env env{t.con, fs, native_interrupts()};
        if (run_main(env, {"--type=m", "--quiet", "cam"}) != 0) return 1;
        int free = 0;
        while (native_interrupts().remove_on_interrupt("free") >= 0) ++free;
        return free == interrupt_slot_count ? 0 : 2;
      });
    };
    // The whole call: every slot is free after it.
    const int whole = call(0);
    EXPECT_EQ(whole, 0) << describe_status(whole);
    EXPECT_EQ(read_file("cam/p399.txt"), converted);
    // SIGTERM when the 350th temporary file has been made, after several
    // steps are done: what is in flight goes, and each file is old, or
    // converted with its backup.
    const int stopped = call(350);
    ASSERT_TRUE(WIFSIGNALED(stopped)) << describe_status(stopped);
    EXPECT_EQ(WTERMSIG(stopped), SIGTERM);
    int done = 0;
    for (const auto& entry : fs::directory_iterator("cam")) {
      const std::string name = entry.path().string();
      EXPECT_NE(entry.path().extension(), ".tmp") << name;
      if (entry.path().extension() != ".txt") continue;
      fs::path backup_path = entry.path();
      const std::string backup = read_file(backup_path.replace_extension(".v5"));
      if (read_file(name) == converted) {
        ++done;
        EXPECT_EQ(backup, old_text) << name;
      } else {
        EXPECT_EQ(read_file(name), old_text) << name;
        EXPECT_EQ(backup, "<missing>") << name;
      }
    }
    EXPECT_GE(done, 5 * 64) << "the signal came before five steps were done";
    EXPECT_LT(done, count);
  }
}

}  // namespace

#endif  // _WIN32
