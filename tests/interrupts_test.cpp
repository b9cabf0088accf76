// Interruptions: the slots of the files they remove, and on POSIX, each in a
// child process, a signal that removes those files and resets the colour,
// waits while interruptions are held, and leaves alone what the program's
// caller blocked or ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/interrupts.h"

#ifndef _WIN32
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/console.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#endif

namespace {

TEST(Interrupts, SlotsAreBoundedAndFreedWhenForgotten) {
  interrupts& intr = native_interrupts();
  std::vector<int> slots;
  for (;;) {
    const int slot = intr.remove_on_interrupt("file" + std::to_string(slots.size()));
    if (slot < 0) break;
    slots.push_back(slot);
    ASSERT_LE(slots.size(), 100000U) << "no bound";
  }
  EXPECT_GE(slots.size(), 128U);
  std::vector<int> sorted = slots;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a slot twice";
  intr.forget_on_interrupt(slots[5]);
  EXPECT_EQ(intr.remove_on_interrupt("again"), slots[5]);
  for (const int slot : slots) intr.forget_on_interrupt(slot);
  intr.forget_on_interrupt(-1);
  EXPECT_EQ(intr.remove_on_interrupt(std::string(5000, 'n')), -1) << "a name longer than a slot";
  const int one = intr.remove_on_interrupt("one");
  EXPECT_GE(one, 0);
  intr.forget_on_interrupt(one);
}

}  // namespace

#ifndef _WIN32

namespace {

TEST(Interrupts, SignalRemovesItsFilesResetsTheColourAndEndsTheRun) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    scratch_dir dir;
    for (const char* name : {"a.tmp", "b.tmp", "kept.tmp", "post.txt"}) write_file(name, "x");
    const child_end end = run_on_new_terminal([sig] {
      interrupts& intr = native_interrupts();
      intr.install();
      native_console().set_color(12);
      if (intr.remove_on_interrupt("a.tmp") < 0 || intr.remove_on_interrupt("b.tmp") < 0) return 1;
      const int kept = intr.remove_on_interrupt("kept.tmp");
      if (kept < 0) return 2;
      intr.forget_on_interrupt(kept);
      ::raise(sig);
      return 3;  // not reached: the signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << describe_status(end.status);
    EXPECT_EQ(WTERMSIG(end.status), sig);
    EXPECT_EQ(end.terminal, "\x1b[91m\x1b[0m");
    EXPECT_FALSE(exists_at("a.tmp"));
    EXPECT_FALSE(exists_at("b.tmp"));
    EXPECT_TRUE(exists_at("kept.tmp")) << "a file forgotten stays";
    EXPECT_TRUE(exists_at("post.txt"));
  }
}

TEST(Interrupts, TheLongestPathASlotHoldsIsRemoved) {
  // 4,095 characters, the longest path the system takes: sixteen folders
  // of 254 characters each, and a name of 15.
  scratch_dir dir;
  std::string path;
  for (int k = 0; k < 16; ++k) path += std::string(254, static_cast<char>('a' + k)) + "/";
  std::filesystem::create_directories(path);
  path += "__temp__123.tmp";
  ASSERT_EQ(path.size(), 4095U);
  write_file(path, "x");
  ASSERT_TRUE(exists_at(path));
  const int status = run_in_child([&path] {
    interrupts& intr = native_interrupts();
    intr.install();
    if (intr.remove_on_interrupt(path) < 0) return 1;
    ::raise(SIGTERM);
    return 2;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << describe_status(status);
  EXPECT_FALSE(exists_at(path));
}

TEST(Interrupts, NoColourResetWhereNoneWasSet) {
  scratch_dir dir;
  const child_end end = run_on_new_terminal([] {
    native_interrupts().install();
    native_console().set_color(12);
    // The colour is already reset when the signal comes. A second reset would show up as another
    // \x1b[0m at the end of the terminal's text.
    native_console().reset_color();
    ::raise(SIGTERM);
    return 3;
  });
  ASSERT_TRUE(WIFSIGNALED(end.status)) << describe_status(end.status);
  EXPECT_EQ(end.terminal, "\x1b[91m\x1b[0m");
}

TEST(Interrupts, HeldSignalWaitsForTheLastHoldOfAnyThread) {
  scratch_dir dir;
  write_file("to_remove.tmp", "x");
  const int status = run_in_child([] {
    interrupts& intr = native_interrupts();
    intr.install();
    if (intr.remove_on_interrupt("to_remove.tmp") < 0) return 1;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // Another thread holds, and the main thread holds twice meanwhile.
    std::thread other([&] {
      const interrupts_held hold(intr);
      held = true;
      while (!release) std::this_thread::yield();
      write_file("last hold", "");
    });
    while (!held) std::this_thread::yield();
    intr.hold(true);
    intr.hold(true);
    ::raise(SIGTERM);
    write_file("after the signal", "");
    intr.hold(false);
    intr.hold(false);
    write_file("main released", "");
    release = true;
    other.join();
    write_file("not reached", "");
    return 2;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << describe_status(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(exists_at("after the signal"));
  EXPECT_TRUE(exists_at("main released"));
  EXPECT_TRUE(exists_at("last hold"));
  EXPECT_FALSE(exists_at("not reached"));
  EXPECT_FALSE(exists_at("to_remove.tmp")) << "removed once the last hold went";
}

TEST(Interrupts, SignalsTheCallerBlockedOrIgnoredStaySo) {
  scratch_dir dir;
  write_file("to_remove.tmp", "x");
  const int status = run_in_child([] {
    // As a caller leaves them: SIGTERM blocked, SIGHUP ignored (nohup).
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    if (::sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) return 90;
    std::signal(SIGHUP, SIG_IGN);
    interrupts& intr = native_interrupts();
    intr.install();
    intr.install();
    if (intr.remove_on_interrupt("to_remove.tmp") < 0) return 1;
    { const interrupts_held hold(intr); }
    ::raise(SIGHUP);
    ::raise(SIGTERM);  // pending, as the caller wants
    sigset_t now;
    if (::sigprocmask(SIG_BLOCK, nullptr, &now) != 0 || sigismember(&now, SIGTERM) != 1) return 2;
    sigset_t pending;
    if (::sigpending(&pending) != 0 || sigismember(&pending, SIGTERM) != 1) return 3;
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) != 0 || hup.sa_handler != SIG_IGN) return 4;
    // A closed pipe and a file size limit fail the write instead.
    for (const int sig : {SIGPIPE, SIGXFSZ}) {
      struct sigaction action {};
      if (::sigaction(sig, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) return 5;
    }
    return exists_at("to_remove.tmp") ? 0 : 6;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
  EXPECT_TRUE(exists_at("to_remove.tmp"));
}

}  // namespace

#endif  // _WIN32
