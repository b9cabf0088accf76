// The dialogue's pieces, in-process: the name check and the post types;
// on Linux also a signal during the banner, in a new process on a terminal.
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <csignal>

#include "support/child_process.h"
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "output/names.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"

namespace {

TEST(TxtFileFor, RebuildsTheNameWithTxtAndCutsNothing) {
  const std::string dir70 = std::string(70, 'd') + "/";
  const std::string longest(name_max, 'n');
  const struct {
    std::string given;
    std::string rebuilt;
  } cases[] = {
      {"post", "post.txt"},
      {"post.pst", "post.txt"},
      {"post.", "post.txt"},
      {"c:\\cam\\post.txt", "c:\\cam\\post.txt"},
      {"c:post", "c:post.txt"},
      {"..\\post", "..\\post.txt"},
      {"  cam/post.v5", "cam/post.txt"},
      {"millpost12", "millpost12.txt"},
      {"mill_haas_vf2", "mill_haas_vf2.txt"},
      {dir70 + "post", dir70 + "post.txt"},
      {"a.b.c", "a.b.txt"},
      {"post.text", "post.txt"},
      {longest, longest + ".txt"},
  };
  scratch_dir dir;
  for (const auto& c : cases) {
    bool exists = true;
    EXPECT_EQ(txt_file_for(native_files(), c.given, &exists), c.rebuilt);
    EXPECT_FALSE(exists) << "nothing exists in an empty directory";
  }
}

TEST(TxtFileFor, FindsTheRebuiltNameAndTheUpperCaseOne) {
  scratch_dir dir;
  write_file("post.txt", "");
  bool exists = false;
  EXPECT_EQ(txt_file_for(native_files(), "post.pst", &exists), "post.txt");
  EXPECT_TRUE(exists);
  if (!native_files().names_fold_case()) {
    write_file("upper.TXT", "");
    EXPECT_EQ(txt_file_for(native_files(), "upper", &exists), "upper.TXT");
    EXPECT_TRUE(exists);
  }
  // A name without a base name names no file, whatever ".txt" there is.
  write_file(".txt", "");
  txt_file_for(native_files(), "", &exists);
  EXPECT_FALSE(exists);
}

// A run whose standard output fails, as a closed pipe does: a conversion
// keeps its files and its exit status; help and version, whose output is
// all they do, fail with a message on standard error.
TEST(Run, FailingStandardOutput) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* errors;
  } cases[] = {
      {{"m", "post"}, 0, ""},
      {{"x", "post"}, 1, ""},
      {{"--help"}, 1, "polderix: cannot write to standard output\n"},
      {{"--version"}, 1, "polderix: cannot write to standard output\n"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("post.txt", "614. \"Canned text:\"\r\n683. \"Post processor:\"\r\n");
    test_env t;
    t.con.fail_stdout();
    EXPECT_EQ(run_main(t.env, c.args), c.status) << c.args[0];
    EXPECT_EQ(t.con.errors(), c.errors) << c.args[0];
    EXPECT_EQ(exists_at("post.v5"), c.args[0] == "m") << c.args[0];
  }
}

// A typed answer is kept up to its limit and one character more: enough to
// tell it too long, whatever its length; an endless one ends at its bound.
TEST(Run, AnswersAreKeptUpToTheirLimitAndOneMore) {
  scratch_dir dir;
  const std::string name(name_max, 'n');
  write_file(name.substr(0, 200) + ".txt", "1. \"entry\"\r\n");
  const struct {
    std::string input;
    bool found;
    const char* message;
  } cases[] = {
      {name.substr(0, 200) + "\n", true, ""},
      {name + "\n", false, ""},
      {name + "n\n", false, "File name too long.\n"},
      {name + std::string(5000, 'n') + "\n", false, "File name too long.\n"},
  };
  const std::string prompt = "Enter post text file name: \n";
  for (const auto& c : cases) {
    test_env t;
    t.con.set_input(c.input);
    const int status = run_main(t.env, {"m"});
    EXPECT_EQ(status, c.found ? 0 : 1) << c.input.size();
    const std::string& out = t.con.output();
    const std::size_t at = out.find(prompt);
    ASSERT_NE(at, std::string::npos) << c.input.size();
    if (!c.found) {
      EXPECT_EQ(out.substr(at), prompt + c.message) << c.input.size();
    }
  }
}

// A name longer than name_max is refused before anything is touched, even
// when it names a file that is there.
TEST(Run, ANameTooLongIsRefusedThoughItsFileExists) {
  scratch_dir dir;
  const std::string folder(200, 'd');
  const std::string name = folder + "/" + std::string(name_max - 200, 'p');  // one over
  std::filesystem::create_directory(folder);
  const std::string text = "(cantext)\r\n614. \"Canned text:\"\r\n";
  write_file(name + ".txt", text);
  const std::string too_long = "File name too long.\n";
  const std::string prompt = "Enter post text file name: \n";
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string told;  // after the banner
  } cases[] = {
      {{"m", name}, "", too_long + prompt},
      {{"m"}, name + "\n", prompt + too_long},
  };
  for (const auto& c : cases) {
    test_env t;
    t.con.set_input(c.input);
    EXPECT_EQ(run_main(t.env, c.args), 1);
    EXPECT_TRUE(t.con.output().ends_with(c.told)) << t.con.output();
    EXPECT_EQ(read_file(name + ".txt"), text);
    EXPECT_FALSE(exists_at(name + ".v5"));
  }
}

TEST(Run, TakesSixPostTypeLettersExactly) {
  const struct {
    const char* given;
    bool accepted;
  } cases[] = {{"m", true},      {"M", true},     {"w", true},   {"W", true},   {"l", true},
               {"L", true},      {"mill", false}, {"m ", false}, {" l", false}, {"", false},
               {"lathe", false}, {"x", false},    {"m\t", false}};
  for (const auto& c : cases) {
    scratch_dir dir;
    test_env t;
    // No file is named, and no answer is given: the run stops there.
    EXPECT_EQ(run_main(t.env, {c.given}), 1) << c.given;
    const bool refused = t.con.output().find("Invalid post type.\n") != std::string::npos;
    EXPECT_EQ(!refused, c.accepted) << c.given;
  }
}

#ifdef __linux__
namespace fs = std::filesystem;

// The open descriptors of this process, each with what it refers to.
std::map<int, std::string> open_descriptors() {
  std::map<int, std::string> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    fds[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), error);
  }
  return fds;
}

TEST(Run, EveryFileTheRunOpensIsClosed) {
  // The system's own file operations, under a layer that only keeps the
  // output (and leaves the terminal alone, which the next test looks at).
  scratch_dir dir;
  test_env t;
  const std::map<int, std::string> before = open_descriptors();
  write_file("post.txt", "614. \"Canned\"\n");
  write_file("long.txt", std::string(81, 'x') + "\n");
  write_file("held.txt", "614. \"Canned\"\n");
  EXPECT_EQ(run_main(t.env, {"m", "post"}), 0);
  EXPECT_EQ(run_main(t.env, {"m", "post"}), 0);  // already converted: left alone
  EXPECT_EQ(run_main(t.env, {"m", "long"}), 1);
  fs::create_directory("__temp__.tmp");
  EXPECT_EQ(run_main(t.env, {"m", "held"}), 1);
  EXPECT_EQ(open_descriptors(), before);
}

// The child's part of TheTerminalIsOpenedOnce, in a fresh process: three
// runs, and the descriptors it has afterwards are those it had after the
// first. Exits with the number of descriptors the first run added, or with
// 100 and up when a run failed or a later one left a descriptor open.
[[noreturn]] void terminal_child() {
  scratch_dir dir;
  const run_env env{native_console(), native_files(), native_interrupts()};
  write_file("post.txt", "614. \"Canned\"\n");
  const std::size_t at_start = open_descriptors().size();
  if (run_main(env, {"m", "post"}) != 0) _exit(101);
  const std::map<int, std::string> first = open_descriptors();
  if (run_main(env, {"m", "post"}) != 0 || run_main(env, {"m", "post"}) != 0) _exit(102);
  _exit(open_descriptors() != first ? 103 : static_cast<int>(first.size() - at_start));
}

TEST(Run, TheTerminalIsOpenedOnce) {
  if (std::getenv("POLDERIX_TERMINAL_CHILD") != nullptr) terminal_child();
  // This test again in a new process of its own session, with a
  // pseudo-terminal as its controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // the controlling terminal
    const int null = open("/dev/null", O_RDWR);
    if (slave < 0 || null < 0) _exit(100);
    close(slave);
    close(master);
    dup2(null, 0);
    dup2(null, 1);
    close(null);
    setenv("POLDERIX_TERMINAL_CHILD", "1", 1);
    execl("/proc/self/exe", "polderix_tests", "--gtest_filter=Run.TheTerminalIsOpenedOnce",
          static_cast<char*>(nullptr));
    _exit(100);
  }
  // Drain the terminal so that the child's writes never wait.
  int status = 0;
  std::string shown;
  char buf[256];
  fcntl(master, F_SETFL, O_NONBLOCK);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
    usleep(1000);
  }
  ssize_t n = 0;
  while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<std::size_t>(n));
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "100 and up: a run failed or left a descriptor";
  EXPECT_NE(shown.find("POLDERIX Utility"), std::string::npos);
}
#endif

}  // namespace

namespace {

const std::string mill_text = "(cantext)\r\n614. \"Canned text:\"\r\n";
const std::string lathe_text = "(cantext)\r\n699. \"Canned text:\"\r\n";

// The dialogue refuses a file that is no post text file, or one of the
// other type, and touches nothing: converting it wrongly and then rightly
// would make the wrong text the backup.
TEST(Run, TheDialogueRefusesWhatIsNoPostTextFileOfItsType) {
  const struct {
    const char* type;
    std::string text;
    const char* message;
  } cases[] = {
      {"m", "", "Not a post text file: post.txt\n"},
      {"m", "\r\r\r", "Not a post text file: post.txt\n"},
      {"l", "int main() { return 0; }\n", "Not a post text file: post.txt\n"},
      {"m", lathe_text, "Looks like a lathe post text file: post.txt\n"},
      {"w", lathe_text, "Looks like a lathe post text file: post.txt\n"},
      {"l", mill_text, "Looks like a mill post text file: post.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    scratch_dir dir;
    write_file("post.txt", c.text);
    test_env t;
    EXPECT_EQ(run_main(t.env, {c.type, "post"}), 1);
    const std::string& out = t.con.output();
    ASSERT_GE(out.size(), std::strlen(c.message));
    EXPECT_EQ(out.substr(out.size() - std::strlen(c.message)), c.message);
    EXPECT_EQ(read_file("post.txt"), c.text);
    EXPECT_FALSE(exists_at("post.v5"));
  }
}

TEST(Run, NoColorLeavesTheBannerPlain) {
  scratch_dir dir;
  write_file("post.txt", mill_text);
  for (const char* value : {"", "1"}) {
    test_env t;
    t.con.set_env("NO_COLOR", value);
    EXPECT_EQ(run_main(t.env, {"m", "post"}), 0);
    const bool colored = t.con.console_log().find("color 12") != std::string::npos;
    const bool reset = t.con.console_log().find("reset") != std::string::npos;
    EXPECT_EQ(colored, *value == '\0') << t.con.console_log();
    EXPECT_EQ(reset, colored) << t.con.console_log();
  }
}

#ifdef __linux__
// The system's console, but SIGINT comes as the banner's text is written.
class interrupted_console : public console {
 public:
  void clear() override { real_.clear(); }
  void set_color(int color) override { real_.set_color(color); }
  void reset_color() override { real_.reset_color(); }
  void write(const char* text) override {
    ::raise(SIGINT);
    real_.write(text);
  }
  bool read_line(std::string& line, std::size_t keep, std::size_t bound) override {
    return real_.read_line(line, keep, bound);
  }
  std::error_code read_input(char* buf, std::size_t cap, std::size_t* got) override {
    return real_.read_input(buf, cap, got);
  }
  void out(const char* text, std::size_t n) override { real_.out(text, n); }
  void err(const char* text, std::size_t n) override { real_.err(text, n); }
  bool flush() override { return real_.flush(); }
  bool is_terminal(int stream) override { return real_.is_terminal(stream); }
  bool own_console() override { return real_.own_console(); }
  const char* env(const char* name) override { return real_.env(name); }

 private:
  console& real_ = native_console();
};

// The dialogue on the interrupted console, in the process the test below
// starts: "n" asks for NO_COLOR.
[[noreturn]] void banner_child(const char* mode) {
  if (std::strcmp(mode, "n") == 0) {
    ::setenv("NO_COLOR", "1", 1);
  } else {
    ::unsetenv("NO_COLOR");
  }
  interrupted_console con;
  const run_env env{con, native_files(), native_interrupts()};
  run_main(env, {"m", "post"});
  _exit(3);  // not reached: the signal ends the process
}

TEST(Run, ASignalDuringTheBannerResetsItsColour) {
  if (const char* mode = std::getenv("POLDERIX_BANNER_CHILD")) banner_child(mode);
  // The screen cleared, the colour set, and then the signal: the terminal
  // gets its own colour back; without colours, nothing to give back. This
  // test again in a new process on a terminal of its own, whose signals no
  // earlier test has had handled.
  for (const bool no_color : {false, true}) {
    SCOPED_TRACE(no_color ? "NO_COLOR" : "colours");
    scratch_dir dir;
    write_file("post.txt", mill_text);
    const child_end end = run_on_new_terminal([no_color] {
      const int null = ::open("/dev/null", O_RDWR);
      if (null < 0 || ::dup2(null, 1) < 0) return 100;
      ::setenv("POLDERIX_BANNER_CHILD", no_color ? "n" : "c", 1);
      ::execl("/proc/self/exe", "polderix_tests",
              "--gtest_filter=Run.ASignalDuringTheBannerResetsItsColour",
              static_cast<char*>(nullptr));
      return 101;
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << describe_status(end.status);
    EXPECT_EQ(WTERMSIG(end.status), SIGINT);
    EXPECT_EQ(end.terminal, no_color ? "\x1b[2J\x1b[H" : "\x1b[2J\x1b[H\x1b[91m\x1b[0m");
    EXPECT_EQ(read_file("post.txt"), mill_text);
  }
}
#endif

// Started on a console of its own, the run waits for Enter before the
// window closes, whichever front end ran; elsewhere it does not wait.
TEST(Run, OnAConsoleOfItsOwnTheRunWaitsForEnter) {
  scratch_dir dir;
  write_file("post.txt", mill_text);
  for (const bool own : {true, false}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"m", "post"}, {"-c", "absent"}}) {
      test_env t;
      t.con.set_own_console(own);
      t.con.set_terminal(1, true);
      t.con.set_input("\nleft\n");
      run_main(t.env, args);
      EXPECT_EQ(t.con.output().find("Press Enter") != std::string::npos, own) << args[0];
      EXPECT_EQ(t.con.unread_input(), own ? "left\n" : "\nleft\n") << args[0];
    }
  }
}

// No progress line reaches standard error in a pipe; on a terminal, a run
// too short for one leaves nothing either.
TEST(Run, NoProgressLineInAPipeOrForAShortRun) {
  scratch_dir dir;
  std::filesystem::create_directory("cam");
  for (int i = 0; i < 70; ++i) write_file("cam/p" + std::to_string(i) + ".txt", mill_text);
  for (const bool terminal : {false, true}) {
    test_env t;
    t.con.set_terminal(2, terminal);
    EXPECT_EQ(run_main(t.env, {"-cq", "cam"}), 1);
    EXPECT_EQ(t.con.errors(), "");
  }
}

}  // namespace
