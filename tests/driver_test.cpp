// The dialogue's pieces, in-process: the name check and the post types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
