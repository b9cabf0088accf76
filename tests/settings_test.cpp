// The settings file of a folder and the names it leaves out: parsing, with
// the line and the words of each error; the patterns; which paths an
// exclude leaves out; and the full names the search walks up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/settings.h"
#include "output/names.h"
#include "platform/files.h"

namespace {

TEST(Settings, ParsesTypeAndExcludeWithCommentsAndBlankLines) {
  const parsed_settings parsed = parse_settings(
      "\xEF\xBB\xBF# the shop's mill posts\r\n"
      "\r\n"
      "type = lathe\r\n"
      "  type=wire   # the wire posts share the mill table\r\n"
      "exclude = old*  Archive/2019/*.txt\t#retired\n"
      "exclude=a#b.txt\n"
      "\t# the end, without a line end");
  EXPECT_EQ(parsed.error_line, 0) << parsed.error;
  EXPECT_EQ(parsed.values.type, post_type::mill);
  const std::vector<std::string> exclude = {"old*", "Archive/2019/*.txt", "a#b.txt"};
  EXPECT_EQ(parsed.values.exclude, exclude);

  const parsed_settings empty = parse_settings("");
  EXPECT_EQ(empty.error_line, 0);
  EXPECT_FALSE(empty.values.type);
  EXPECT_TRUE(empty.values.exclude.empty());
}

TEST(Settings, EachErrorNamesItsLine) {
  const struct {
    const char* text;
    int line;
    const char* error;
  } cases[] = {
      {"typ = mill\n", 1, "unknown key: 'typ' (type or exclude)"},
      {"# note\ntype = Mill\n", 2, "invalid type: 'Mill' (mill, wire or lathe)"},
      {"type = m\n", 1, "invalid type: 'm' (mill, wire or lathe)"},
      {"type =\n", 1, "invalid type: '' (mill, wire or lathe)"},
      {"type = mill lathe\n", 1, "invalid type: 'mill lathe' (mill, wire or lathe)"},
      {"\n\nexclude =   # nothing\n", 3, "exclude needs a pattern"},
      {"type = mill\nexclude\n", 2, "expected KEY = VALUE"},
      {"= mill\n", 1, "expected KEY = VALUE"},
      {"[*.txt]\ntype = mill\n", 1, "expected KEY = VALUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const parsed_settings parsed = parse_settings(c.text);
    EXPECT_EQ(parsed.error_line, c.line);
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(Settings, PatternsMatchWholeNamesWithinOnePart) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.txt", "post.txt", true},
      {"*.txt", "post.txt.bak", false},
      {"*.txt", "sub/post.txt", false},  // "*" takes no "/"
      {"*", "", true},
      {"old*", "old", true},
      {"old*", "older notes.txt", true},
      {"*old*", "the old one", true},
      {"*a*b", "xaxxbxb", true},
      {"*a*b", "xaxxbxbc", false},
      {"p?st.txt", "post.txt", true},
      {"p?st.txt", "pst.txt", false},
      {"a?b", "a/b", false},
      {"[mp]ill.txt", "pill.txt", true},
      {"[mp]ill.txt", "sill.txt", false},
      {"[!mp]ill.txt", "sill.txt", true},
      {"[!mp]ill.txt", "mill.txt", false},
      {"post[0-9].txt", "post7.txt", true},
      {"post[0-9].txt", "postx.txt", false},
      {"[]]x", "]x", true},
      {"a[b", "a[b", true},  // no closing bracket: "[" is itself
      {"Archive/*/x.txt", "Archive/2019/x.txt", true},
      {"Archive/*/x.txt", "Archive/2019/old/x.txt", false},
      {"Archive/*", "Archive/2019", true},
      {"POST.TXT", "post.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(glob_match(c.pattern, c.name, false), c.matches);
  }
  EXPECT_TRUE(glob_match("POST.TXT", "post.txt", true));
  EXPECT_TRUE(glob_match("[A-C]*", "bin", true));
  EXPECT_FALSE(glob_match("[A-C]*", "bin", false));
}

TEST(Settings, ExcludeLeavesOutNamesBelowAndPathsFromTheFolder) {
  settings values;
  values.exclude = {"old*", "Archive/2019", "/top.txt", "build/", "notes/*.txt"};
  const struct {
    const char* path;
    bool folder;
    bool left_out;
  } cases[] = {
      {"post.txt", false, false},
      {"old.txt", false, true},  // a name, at any depth
      {"sub/deeper/old mill.txt", false, true},
      {"old posts", true, true},  // a folder, and all in it
      {"old posts/mill.txt", false, true},
      {"Archive/2019", true, true},  // a path from the folder
      {"Archive/2019/mill.txt", false, true},
      {"Archive/2020/mill.txt", false, false},
      {"sub/Archive/2019/mill.txt", false, false},  // tied to the folder
      {"top.txt", false, true},
      {"sub/top.txt", false, false},
      {"build", true, true},  // folders only
      {"build", false, false},
      {"sub/build/x.txt", false, true},
      {"notes/a.txt", false, true},
      {"notes/sub/a.txt", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(excluded(values, c.path, c.folder, false), c.left_out);
  }
  EXPECT_FALSE(excluded(settings{}, "old.txt", false, false));
  EXPECT_TRUE(excluded(values, "OLD.TXT", false, true));
}

TEST(FullNames, AreAbsoluteWithoutPointParts) {
  const struct {
    const char* cwd;
    const char* name;
    const char* whole;
  } posix_cases[] = {
      {"/home/cam", "post.txt", "/home/cam/post.txt"},
      {"/home/cam", "./sub/../post.txt", "/home/cam/post.txt"},
      {"/home/cam", "../../../x", "/x"},
      {"/home/cam", "", "/home/cam"},
      {"/home/cam", "/srv//posts/./a.txt", "/srv/posts/a.txt"},
      {"/", "a b/c.txt", "/a b/c.txt"},
      {"/home/cam", "a\\b.txt", "/home/cam/a\\b.txt"},  // a backslash is a name's own
  };
  const struct {
    const char* cwd;
    const char* name;
    const char* whole;
  } windows_cases[] = {
      {"C:\\cam", "post.txt", "C:\\cam\\post.txt"},
      {"C:\\cam", "sub/../a.txt", "C:\\cam\\a.txt"},
      {"C:\\cam", "\\posts\\a.txt", "C:\\posts\\a.txt"},
      {"C:\\cam", "d:\\posts\\a.txt", "d:\\posts\\a.txt"},
      {"C:\\cam", "c:sub\\a.txt", "C:\\cam\\sub\\a.txt"},
      {"C:\\cam", "d:a.txt", "d:\\a.txt"},
      {"\\\\server\\share\\cam", "..\\..\\a.txt", "\\\\server\\share\\a.txt"},
      {"C:\\cam", "//server/share/a.txt", "\\\\server\\share\\a.txt"},
  };
  if (dir_separator == '/') {
    for (const auto& c : posix_cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(full_text(make_full(c.cwd, c.name)), c.whole);
    }
  } else {
    for (const auto& c : windows_cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(full_text(make_full(c.cwd, c.name)), c.whole);
    }
  }
}

TEST(FullNames, AreShownFromTheCurrentDirectory) {
  const std::string cwd_text = dir_separator == '/' ? "/home/cam" : "C:\\home\\cam";
  const std::string sep(1, dir_separator);
  const full_name cwd = make_full(cwd_text, "");
  const full_name below = make_full(cwd_text, "sub/.polderix");
  const full_name above = make_full(cwd_text, "../.polderix");
  EXPECT_EQ(shown_from(cwd, below), "sub" + sep + ".polderix");
  EXPECT_EQ(shown_from(cwd, above), full_text(above));
  EXPECT_EQ(shown_from(cwd, make_full(cwd_text, "../cam2/x")),
            full_text(make_full(cwd_text, "../cam2/x")));
  EXPECT_TRUE(lies_in(below, cwd));
  EXPECT_FALSE(lies_in(above, cwd));
  EXPECT_EQ(path_below(make_full(cwd_text, "a/b/c.txt"), cwd), "a/b/c.txt");
  EXPECT_EQ(full_text(parent_of(parent_of(cwd))), full_text(make_full(cwd_text, "../..")));
  EXPECT_EQ(parent_of(make_full(cwd_text, "/")).parts.size(), 0U);
}

}  // namespace
