// The report of option mode on a test console: the progress line on a
// terminal, blanked before each line and each failure and marked for an
// interruption to blank, and the lines each outcome gets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "driver/report.h"
#include "support/test_console.h"

namespace {

// Interruptions that only keep the widths of the progress lines marked.
class progress_marks : public interrupts {
 public:
  void install() override {}
  void colour_set(bool /*set*/) override {}
  void progress_shown(std::size_t width) override { widths.push_back(width); }
  int remove_on_interrupt(const std::string& /*path*/) override { return -1; }
  void forget_on_interrupt(int /*slot*/) override {}
  void hold(bool /*on*/) override {}

  std::vector<std::size_t> widths;
};

// A file's result.
file_result result(const char* name, outcome what, const char* type = "",
                   const char* failure = "") {
  file_result made;
  made.name = name;
  made.what = what;
  made.type = type;
  made.failure = failure;
  return made;
}

// The blank that takes a progress line of `width` characters off the screen.
std::string blank(std::size_t width) {
  std::string text(width + 2, ' ');
  text.front() = '\r';
  text.back() = '\r';
  return text;
}

TEST(Report, TheProgressLineIsBlankedBeforeEachLineAndEachFailure) {
  test_console con;
  con.set_terminal(2, true);
  progress_marks intr;
  const option_args args;  // a conversion
  report tell(con, intr, args, std::chrono::seconds(0));
  tell.show_progress(64, 200);
  tell.tell(result("a.txt", outcome::done, "mill"));
  tell.show_progress(128, 200);
  tell.show_progress(192, 200);
  tell.tell(result("b.txt", outcome::failed, "", "line 3 too long"));
  tell.show_progress(200, 264);
  tell.tell(result("c.txt", outcome::skipped));
  EXPECT_EQ(tell.finish({}), exit_status::failure);
  EXPECT_EQ(con.shown(), "\r64 of 200" + blank(9) + "converted: a.txt (mill)\n" +  //
                             "\r128 of 200" + blank(10) + "\r192 of 200" + blank(10) +
                             "polderix: b.txt: line 3 too long\n" +  //
                             "\r200 of 264" + blank(10) +
                             "1 converted, 0 already in the new numbering, 1 failed, 1 skipped\n");
  // Each line is marked before it is written, and unmarked once blanked.
  EXPECT_EQ(intr.widths, (std::vector<std::size_t>{9, 0, 10, 0, 10, 0, 10, 0}));
}

TEST(Report, NoProgressLineOffATerminalOrBeforeItsTime) {
  for (const bool terminal : {false, true}) {
    test_console con;
    con.set_terminal(2, terminal);
    progress_marks intr;
    const option_args args;
    report tell(con, intr, args, terminal ? std::chrono::hours(1) : std::chrono::hours(0));
    tell.show_progress(64, 200);
    tell.tell(result("a.txt", outcome::unchanged, "lathe"));
    EXPECT_EQ(tell.finish({}), exit_status::success);
    EXPECT_EQ(con.shown(),
              "already in the new numbering: a.txt (lathe)\n"
              "0 converted, 1 already in the new numbering, 0 failed\n");
    EXPECT_TRUE(intr.widths.empty());
  }
}

}  // namespace
