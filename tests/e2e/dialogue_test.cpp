// The dialogue through the real executable: arguments, prompts, messages,
// the empty line after each answer, and the exit status.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace {

const std::string type_prompt = "Enter post type\nm for mill, l for lathe, w for wire: \n";
const std::string name_prompt = "Enter post text file name: \n";
const std::string invalid = "Invalid post type.\n";
const std::string too_long = "File name too long.\n";

// An old mill file, and what the conversion makes of it.
const std::string old_text = "(cantext)\n614. \"Canned text:\"\n\n683. \"Post processor:\"\n";
const std::string post_text = "(cantext)\n584. \"Canned text:\"\n\n683. \"Post processor:\"\n";

struct dialogue_case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string output;  // after the banner
  int status;
};

TEST(Dialogue, ArgumentsPromptsAndMessages) {
  // The longest name taken (it names no file here) and one character more.
  const std::string longest(259, 'p');
  const std::string long_name = longest + "p";
  const dialogue_case cases[] = {
      {"both arguments", {"m", "post"}, "", "", 0},
      {"wire upper case", {"W", "post"}, "", "", 0},
      {"mill upper case", {"M", "post.pst"}, "", "", 0},
      {"wire", {"w", "post"}, "", "", 0},
      {"word as post type, then accepted", {"mill", "post"}, "m\n", invalid + type_prompt, 0},
      {"rejected twice", {"mill", "post"}, "lathe\n", invalid + type_prompt + invalid, 1},
      {"blank before the letter", {" m", "post"}, "m \n", invalid + type_prompt + invalid, 1},
      {"end of input at the prompt", {"x", "post"}, "", invalid + type_prompt + invalid, 1},
      {"one argument asks for the name", {"m"}, "post\n", name_prompt, 0},
      {"no argument", {}, "M\npost\n", type_prompt + name_prompt, 0},
      {"three arguments are not looked at",
       {"m", "post", "x"},
       "w\npost\n",
       type_prompt + name_prompt,
       0},
      {"rejected answer ends the run", {}, "lathe\npost\n", type_prompt + invalid, 1},
      {"missing file, then found", {"m", "absent"}, "post\n", name_prompt, 0},
      {"missing file twice", {"m", "absent"}, "absent2\n", name_prompt, 1},
      {"end of input at the name prompt", {"m"}, "", name_prompt, 1},
      {"answer without line end", {}, "m\npost", type_prompt + name_prompt, 0},
      {"CR LF answers", {}, "m\r\npost\r\n", type_prompt + name_prompt, 0},
      {"long base name is taken whole", {"m", "postfile12"}, "", "", 0},
      {"259 characters as an argument", {"m", longest}, "post\n", name_prompt, 0},
      {"259 characters typed", {"m"}, longest + "\n", name_prompt, 1},
      {"file argument too long", {"m", long_name}, "post\n", too_long + name_prompt, 0},
      {"typed name too long", {"m"}, long_name + "\n", name_prompt + too_long, 1},
      // An empty name names no file, though ".txt" is there.
      {"empty name after a too long one", {"m", long_name}, "\n", too_long + name_prompt, 1},
      {"empty name", {"m"}, "\n", name_prompt, 1},
      // The rest of an over-long answer must not become the next answer.
      {"too long answer does not spill",
       {"m", "absent"},
       std::string(300, 'q') + "post\npost\n",
       name_prompt + too_long,
       1},
      {"too long post type", {}, std::string(19, 'm') + "\npost\n", type_prompt + invalid, 1},
      {"too long post type, then name",
       {"x", "post"},
       std::string(40, 'm') + "\n",
       invalid + type_prompt + invalid,
       1},
      // After the first argument, an option is a word like any other. (A
      // first argument that starts with "-" selects option mode.)
      {"--help as the file", {"m", "--help"}, "post\n", name_prompt, 0},
      // Arguments and answers are taken as they stand, whatever the system.
      {"Ctrl-Z in an answer is a character", {"m"}, "post\x1a\n", name_prompt, 1},
      {"wildcard is no pattern", {"m", "p*"}, "", name_prompt, 1},
      // A tab is a character of the answer, not a blank to drop.
      {"tab after the post type", {}, "m\t\npost\n", type_prompt + invalid, 1},
      {"tab after the name", {"m"}, "post\t\n", name_prompt, 1},
  };
  for (const dialogue_case& c : cases) {
    scratch_dir dir;
    write_file("post.txt", dos(old_text));
    write_file("postfile12.txt", dos(old_text));
    write_file("postfile.txt", dos(old_text));
    write_file("post.pst", "not a post text file\n");
    write_file(".txt", dos(old_text));
    const run_result r = run_polderix(c.args, c.input);
    EXPECT_EQ(r.out, banner + c.output) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    const bool replaced = exists_at("post.v5") || exists_at("postfile12.v5");
    EXPECT_FALSE(exists_at("postfile.v5")) << c.name;
    EXPECT_EQ(replaced, c.status == 0) << c.name;
    EXPECT_EQ(read_file("post.pst"), "not a post text file\n") << c.name;
    EXPECT_FALSE(exists_at(".v5")) << c.name;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << c.name;
  }
}

// A file whose conversion would convert again is refused: it and its
// earlier backup stay as they are, however often the run is repeated.
TEST(Dialogue, AFileThatWouldConvertAgainIsRefused) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    const char* name;  // the file, as the message names it
    std::string text;
  } cases[] = {
      {"mill, the canned text twice",
       {"m", "post"},
       "",
       "post.txt",
       "(cantext)\n614. \"Canned text:\"\n\n(cantext)\n614. \"Canned text:\"\n\n683. \"P\"\n"},
      {"lathe, canned text under 699 and 10699, typed",
       {"l"},
       "cam/post\n",
       "cam/post.txt",
       "683. \"P\"\n\n699. \"Canned text:\"\n\n10699. \"Canned text:\"\n"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    std::filesystem::create_directory("cam");
    const std::string path = c.name;
    const std::string backup = path.substr(0, path.size() - 4) + ".v5";
    write_file(path, dos(c.text));
    write_file(backup, "an earlier backup\r\n");
    for (int run = 1; run <= 2; ++run) {
      const run_result r = run_polderix(c.args, c.input);
      EXPECT_EQ(r.out, banner + (c.input.empty() ? "" : name_prompt) +
                           "Cannot be converted in one run: " + c.name + "\n")
          << c.what;
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
      EXPECT_EQ(read_file(path), dos(c.text)) << c.what;
      EXPECT_EQ(read_file(backup), "an earlier backup\r\n") << c.what;
      EXPECT_FALSE(exists_at("__temp__.tmp")) << c.what;
      EXPECT_FALSE(exists_at("cam/__temp__.tmp")) << c.what;
    }
  }
}

TEST(Dialogue, RebuiltNameIsTheFileThatIsReplaced) {
  // A long directory and a long base name, each beside what a cut name
  // would be: only the file named is touched.
  scratch_dir dir;
  const std::string cam(70, 'c');
  const std::string cut = cam.substr(0, 65);
  std::filesystem::create_directory(cam);
  const std::string decoys[] = {cam + "/mill_haa", cut + "mill_haa", "mill_haas_vf2"};
  for (const std::string& decoy : decoys) write_file(decoy + ".txt", dos(old_text));
  write_file(cam + "/mill_haas_vf2.txt", dos(old_text));
  write_file(cam + "/mill_haas_vf2.pst", "other\n");
  const run_result r = run_polderix({"m", "  " + cam + "/mill_haas_vf2.pst"});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(cam + "/mill_haas_vf2.v5"), dos(old_text));
  EXPECT_EQ(read_file(cam + "/mill_haas_vf2.txt"), dos(post_text));
  EXPECT_EQ(read_file(cam + "/mill_haas_vf2.pst"), "other\n");
  for (const std::string& untouched : decoys) {
    EXPECT_FALSE(exists_at(untouched + ".v5")) << untouched;
    EXPECT_EQ(read_file(untouched + ".txt"), dos(old_text)) << untouched;
  }
}

// A link, a FIFO, a device or a directory under the input's name exists, but
// is no input: the run says so at once (a FIFO must not hold it in its open)
// and changes nothing.
TEST(Dialogue, OnlyAPlainFileIsAnInput) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    // Makes it under "post.txt"; false when this system cannot.
    bool (*make)();
  } cases[] = {
      {"a directory", [] { return fs::create_directory("post.txt"); }},
      {"a symbolic link to a post text file",
       [] {
         std::error_code ec;
         fs::create_symlink("real.txt", "post.txt", ec);
         return !ec;
       }},
#ifndef _WIN32
      {"a FIFO", [] { return mkfifo("post.txt", 0644) == 0; }},
      {"a device", [] { return mknod("post.txt", S_IFCHR | 0644, makedev(1, 3)) == 0; }},
#endif
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("real.txt", dos(old_text));
    if (!c.make()) {
      std::cout << "skipped: this system cannot make " << c.what << "\n";
      continue;
    }
    const run_result r = run_polderix({"m", "post"});
    EXPECT_EQ(r.out, banner + "Cannot open text file: post.txt\n") << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(read_file("real.txt"), dos(old_text)) << c.what;
    EXPECT_TRUE(exists_at("post.txt")) << c.what;
    EXPECT_FALSE(exists_at("post.v5")) << c.what;
    EXPECT_FALSE(exists_at("real.v5")) << c.what;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << c.what;
  }
}

// On a file system that tells the cases apart, NAME.TXT is the input when
// NAME.txt is missing, and its backup is NAME.V5.
TEST(Dialogue, UpperCaseTxtIsTheInputWhenLowerCaseIsMissing) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names do not tell the cases apart";
#else
  scratch_dir dir;
  write_file("POST.TXT", dos(old_text));
  write_file("OTHER.txt", dos(old_text));
  write_file("OTHER.TXT", "not this one\n");
  run_result r = run_polderix({"m", "POST"});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("POST.TXT"), dos(post_text));
  EXPECT_EQ(read_file("POST.V5"), dos(old_text));
  EXPECT_FALSE(exists_at("POST.txt"));
  EXPECT_FALSE(exists_at("POST.v5"));
  // Where both exist, NAME.txt is the one.
  r = run_polderix({"m", "OTHER"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("OTHER.txt"), dos(post_text));
  EXPECT_EQ(read_file("OTHER.v5"), dos(old_text));
  EXPECT_EQ(read_file("OTHER.TXT"), "not this one\n");
  EXPECT_FALSE(exists_at("OTHER.V5"));
  // A typed name too; the message names the file that was looked at.
  r = run_polderix({"m"}, "POST.pst\n");
  EXPECT_EQ(r.out, banner + name_prompt + "Already in the new numbering: POST.TXT\n");
#endif
}

// A name with letters beyond ASCII (UTF-8) names its file, as an argument
// and typed; the backup takes the same letters.
TEST(Dialogue, NameWithNonAsciiLetters) {
  const std::string name =
      "Fr\xC3\xA4se \xC3\x98"
      "12";
  // The file's names from their UTF-8 bytes, on either system.
  const auto path = [&name](const char* ext) {
    const std::string bytes = name + ext;
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
  };
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed" : "argument");
    scratch_dir dir;
    write_file(path(".txt"), dos(old_text));
    const run_result r = typed ? run_polderix({"m"}, name + "\n") : run_polderix({"m", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + (typed ? name_prompt : ""));
    EXPECT_EQ(read_file(path(".txt")), dos(post_text));
    EXPECT_EQ(read_file(path(".v5")), dos(old_text));
  }
}

TEST(Dialogue, BannerGoesToTheTerminalInLightRed) {
#ifdef _WIN32
  GTEST_SKIP() << "a POSIX pseudo-terminal"
                  " (on Windows: WindowsConsole.BannerGoesToTheConsoleInLightRed)";
#else
  scratch_dir dir;
  write_file("post.txt", dos(old_text));
  const run_result r = run_on_terminal({}, "m\npost\n");
  EXPECT_EQ(r.console, "\x1b[2J\x1b[H\x1b[91m POLDERIX Utility\n\r------------------\n\r\x1b[0m");
  EXPECT_EQ(r.out, type_prompt + name_prompt);
  EXPECT_EQ(r.status, 0);
#endif
}

}  // namespace

#ifndef _WIN32
namespace {

// Reads from `fd` into `got` until it ends with `wanted`, waiting at most ten
// seconds for each piece; false when the text does not come.
bool read_until(int fd, std::string& got, const std::string& wanted) {
  while (got.size() < wanted.size() ||
         got.compare(got.size() - wanted.size(), wanted.size(), wanted) != 0) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) return false;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(Dialogue, EachPromptIsOnThePipeBeforeTheAnswerIsRead) {
  // Standard input and output are pipes: each prompt must have reached the
  // pipe while the program waits for its answer, which is written only then.
  scratch_dir dir;
  write_file("post.txt", dos(old_text));
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal: the banner goes to standard output too
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    execl(POLDERIX_EXE, POLDERIX_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  std::string out;
  const bool type_shown = read_until(from_child[0], out, "m for mill, l for lathe, w for wire: ");
  const bool type_answered = type_shown && write(to_child[1], "m\n", 2) == 2;
  const bool name_shown =
      type_answered &&
      read_until(from_child[0], out, name_prompt.substr(0, name_prompt.size() - 1));
  const bool name_answered = name_shown && write(to_child[1], "post\n", 5) == 5;
  close(to_child[1]);
  if (!name_answered) kill(pid, SIGKILL);
  std::string rest;
  read_until(from_child[0], rest, "<the end>");  // the rest, up to the end of the output
  close(from_child[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(type_shown) << out;
  EXPECT_TRUE(name_shown) << out;
  EXPECT_EQ(out + rest, banner + type_prompt + name_prompt);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(exists_at("post.v5"));
}

TEST(Dialogue, ClosedStandardInputIsAnEndOfInput) {
  // With both arguments nothing is read, and the run converts; at a prompt
  // the answer is empty.
  scratch_dir dir;
  write_file("post.txt", dos(old_text));
  const run_result converted = run_through_shell("exec \"$0\" \"$@\" <&-", {"m", "post"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.out, banner);
  EXPECT_EQ(converted.err, "");
  EXPECT_EQ(read_file("post.v5"), dos(old_text));
  EXPECT_FALSE(exists_at("__temp__.tmp"));

  const run_result asked = run_through_shell("exec \"$0\" \"$@\" <&-", {"m"});
  EXPECT_EQ(asked.status, 1);
  EXPECT_EQ(asked.out, banner + name_prompt);
  EXPECT_FALSE(exists_at("__temp__.tmp"));

  // On a terminal the banner still goes to the terminal, in its colour,
  // whatever descriptor the terminal gets.
  write_file("other.txt", dos(old_text));
  const run_result shown =
      run_through_shell("exec \"$0\" \"$@\" <&-", {"m", "other"}, "", dir.path(), true);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.console,
            "\x1b[2J\x1b[H\x1b[91m POLDERIX Utility\n\r------------------\n\r\x1b[0m");
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(read_file("other.v5"), dos(old_text));
}

}  // namespace
#endif
