// The dialogue's pieces, in-process: the name check and the post types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fault_platform.h"
#include "support/scratch_dir.h"

namespace {

TEST(CheckFilename, RebuildsTheNameWithTxtAndCutsNothing) {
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
    fstring fullname;
    std::strcpy(fullname, c.given.c_str());
    boolean ok = TRUE;
    check_filename(fullname, &ok);
    EXPECT_EQ(fullname, c.rebuilt);
    EXPECT_FALSE(ok) << "nothing exists in an empty directory";
  }
}

TEST(CheckFilename, FindsTheRebuiltName) {
  scratch_dir dir;
  write_file("post.txt", "");
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  fstring fullname = "post.pst";
  boolean ok = FALSE;
  check_filename(fullname, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(faults.output(), "");  // nothing is printed either way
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
    fault_platform faults(native_platform());
    faults.fail_stdout();
    scoped_platform in_force(&faults);
    std::vector<std::string> store = {"polderix"};
    store.insert(store.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(polderix_main(static_cast<int>(store.size()), argv.data()), c.status) << store[1];
    EXPECT_EQ(faults.errors(), c.errors) << store[1];
    EXPECT_EQ(exists_at("post.v5"), c.args[0] == "m") << store[1];
  }
}

// A typed answer is kept up to its limit and one character more: enough to
// tell it too long, whatever its length.
TEST(Run, AnswersAreKeptUpToTheirLimitAndOneMore) {
  scratch_dir dir;
  const std::string name(name_max, 'n');
  write_file(name.substr(0, 200) + ".txt", "");
  const struct {
    std::string input;
    boolean succf;
    const char* message;
  } cases[] = {
      {name.substr(0, 200) + "\n", TRUE, ""},
      {name + "\n", FALSE, ""},
      {name + "n\n", FALSE, "File name too long.\n"},
      {name + std::string(5000, 'n') + "\n", FALSE, "File name too long.\n"},
  };
  for (const auto& c : cases) {
    fault_platform faults(native_platform());
    faults.set_input(c.input);
    scoped_platform in_force(&faults);
    fstring fullname = {};
    boolean ok = 7;
    prompt_filename(fullname, &ok);
    EXPECT_EQ(ok, c.succf) << c.input.size();
    EXPECT_EQ(faults.output(), std::string("Enter post text file name: \n") + c.message)
        << c.input.size();
  }
}

TEST(CheckPtype, AcceptsSixLettersExactly) {
  const struct {
    const char* given;
    bool accepted;
    boolean ptype;
  } cases[] = {{"m", true, TRUE},  {"M", true, TRUE},  {"w", true, TRUE},   {"W", true, TRUE},
               {"l", true, FALSE}, {"L", true, FALSE}, {"mill", false, 7},  {"m ", false, 7},
               {" l", false, 7},   {"", false, 7},     {"lathe", false, 7}, {"x", false, 7}};
  for (const auto& c : cases) {
    fault_platform faults(native_platform());
    scoped_platform in_force(&faults);
    boolean ptype = 7;  // untouched unless a post type is accepted
    boolean ok = c.accepted ? FALSE : TRUE;
    check_ptype(c.given, &ptype, &ok);
    EXPECT_EQ(ok != FALSE, c.accepted) << c.given;
    EXPECT_EQ(ptype, c.ptype) << c.given;
    EXPECT_EQ(faults.output(), c.accepted ? "" : "Invalid post type.\n") << c.given;
  }
}

}  // namespace
