// A replacement interrupted by a signal, in a child process with a
// pseudo-terminal as its controlling terminal: the console colour is reset,
// what the run made goes and the input keeps its text, and a signal that
// comes while the names change waits until they have all changed.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "replace/replace.h"
#include "support/child_process.h"
#include "support/fault_files.h"
#include "support/post_texts.h"
#include "support/scratch_dir.h"
#include "textstore/read_text.h"

namespace fs = std::filesystem;

namespace {

const std::string& old_text = old_mill_text;
const std::string& new_text = new_mill_text;

// A file layer that raises a signal once an operation of one kind has
// succeeded: `after_link` once the input has its second name, otherwise once
// the converted text is synced.
class raising_files : public fault_files {
 public:
  raising_files(files& inner, int sig, bool after_link)
      : fault_files(inner), sig_(sig), after_link_(after_link) {}
  int sync(os_file* file) override { return after(fault_files::sync(file), !after_link_); }
  int link(const std::string& from, const std::string& to) override {
    return after(fault_files::link(from, to), after_link_);
  }

 private:
  int after(int code, bool now) const {
    if (code == 0 && now) {
      if (leftovers().size() != (after_link_ ? 2U : 1U)) ::_exit(123);
      ::raise(sig_);
    }
    return code;
  }
  int sig_;
  bool after_link_;
};

TEST(Interrupt, ResetsTheColourAndRemovesWhatTheRunMade) {
  // The signal comes once the converted text is in its temporary file, or
  // once the input has its second name as well.
  for (const bool backup : {false, true}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::to_string(sig) + (backup ? " after the second name" : ""));
      scratch_dir dir;
      write_file("post.txt", old_text);
      const child_end end = run_on_new_terminal([sig, backup] {
        native_interrupts().install();
        native_console().set_color(12);
        raising_files fs(native_files(), sig, backup);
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
      EXPECT_FALSE(exists_at("post.v5"));
    }
  }
}

// A file layer that raises SIGTERM right after the first name has changed
// hands, as a signal that comes in the middle of the replacement.
class signalling_files : public fault_files {
 public:
  using fault_files::fault_files;
  int exchange(const std::string& a, const std::string& b) override {
    return after(fault_files::exchange(a, b));
  }
  int replace(const std::string& from, const std::string& to) override {
    return after(fault_files::replace(from, to));
  }

 private:
  int after(int code) {
    if (code == 0 && !raised_) {
      raised_ = true;
      ::raise(SIGTERM);
    }
    return code;
  }
  bool raised_ = false;
};

TEST(Interrupt, WaitsWhileNamesChangeTogether) {
  // Handled at once, the signal would remove the armed names, one of which
  // then holds the only copy of the old text; held, it takes effect once
  // the converted text has the input's name and the old text the backup's.
  // Without hard links the old text's second name is a copy, and the input's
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

}  // namespace

#endif  // _WIN32
