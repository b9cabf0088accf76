// The names in a diff's headers: made relative to the current directory
// however the path was typed, and quoted as git quotes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/names.h"
#include "output/unified_diff.h"

namespace {

TEST(DiffPath, ANameIsMadeRelativeToTheCurrentDirectory) {
  const struct {
    const char* path;
    std::vector<std::string> cwd;
    const char* name;
  } cases[] = {
#ifdef _WIN32
      {"cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {".\\cam/.\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"C:\\Users\\shop\\cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"c:/users/SHOP/cam/post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"\\Users\\shop\\cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"C:cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"..\\shop\\cam\\..\\post.txt", {"C:\\Users\\shop"}, "post.txt"},
      {"C:\\post.txt", {"C:\\"}, "post.txt"},
      {"C:\\Users\\shop\\cam\\post.txt", {"C:\\Users\\shop\\"}, "cam/post.txt"},
      // Outside it, or on another drive: from the root.
      {"C:\\Users\\other\\post.txt", {"C:\\Users\\shop"}, "Users/other/post.txt"},
      {"D:\\cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"D:cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
      {"..\\post.txt", {"C:\\Users\\shop"}, "Users/post.txt"},
      // Network names.
      {"\\\\server\\share\\cam\\post.txt", {"\\\\SERVER\\share"}, "cam/post.txt"},
      {"cam\\post.txt", {"\\\\server\\share\\shop"}, "cam/post.txt"},
      {"\\\\server\\share\\cam\\post.txt", {"C:\\Users\\shop"}, "cam/post.txt"},
#else
      {"post.txt", {"/home/shop"}, "post.txt"},
      {"./cam/post.txt", {"/home/shop"}, "cam/post.txt"},
      {"cam//./sub/../post.txt", {"/home/shop"}, "cam/post.txt"},
      {"/home/shop/cam/post.txt", {"/home/shop"}, "cam/post.txt"},
      {"//home/shop/./cam/post.txt", {"/home/shop/"}, "cam/post.txt"},
      {"../shop/cam/post.txt", {"/home/shop"}, "cam/post.txt"},
      {"/post.txt", {"/"}, "post.txt"},
      {"cam\\post.txt", {"/home/shop"}, "cam\\post.txt"},  // a backslash is part of a name
      {"/home/SHOP/post.txt", {"/home/shop"}, "home/SHOP/post.txt"},
      // Outside it: from the root, the root left out.
      {"/srv/cam/post.txt", {"/home/shop"}, "srv/cam/post.txt"},
      {"../post.txt", {"/home/shop"}, "home/post.txt"},
      {"/../../srv/post.txt", {"/home/shop"}, "srv/post.txt"},
      {"/home/shopping/post.txt", {"/home/shop"}, "home/shopping/post.txt"},
      // The shell's name of the current directory, through a link.
      {"/home/shop/cam/post.txt", {"/data/home/shop", "/home/shop"}, "cam/post.txt"},
      {"cam/post.txt", {"/data/home/shop", "/home/shop"}, "cam/post.txt"},
      {"/data/home/shop/cam/post.txt", {"/data/home/shop", "/home/shop"}, "cam/post.txt"},
      // Without a current directory, the name alone.
      {"./cam/../../post.txt", {}, "../post.txt"},
      {"/srv/./post.txt", {}, "srv/post.txt"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " in " << (c.cwd.empty() ? "" : c.cwd[0]));
    EXPECT_EQ(diff_path(c.path, c.cwd), c.name);
  }
}

// The two header lines of the diff of a one-line change under `name`.
std::string headers(const std::string& name) {
  const std::string diff = unified_diff(name, "a\r\n", "b\r\n", diff_colors::none);
  return diff.substr(0, diff.find("@@"));
}

TEST(UnifiedDiff, ANameIsQuotedAsGitQuotesIt) {
  const struct {
    std::string name;
    std::string quoted;  // the name in the header, side "a/" included
  } cases[] = {
      {"cam/post.txt", "a/cam/post.txt"},
      {"Customer Jobs/post 1.txt", "a/Customer Jobs/post 1.txt"},
      {"cam/tab\tx.txt", "\"a/cam/tab\\tx.txt\""},
      {"new\nline.txt", "\"a/new\\nline.txt\""},
      {"say \"hi\".txt", "\"a/say \\\"hi\\\".txt\""},
      {"back\\slash.txt", "\"a/back\\\\slash.txt\""},
      {"\a\b\v\f\r.txt", "\"a/\\a\\b\\v\\f\\r.txt\""},
      {std::string("\x01\x1b\x7f.txt"), "\"a/\\001\\033\\177.txt\""},
      {"B\xc3\xbcro.txt", "\"a/B\\303\\274ro.txt\""},
      {std::string("\xff.txt"), "\"a/\\377.txt\""},
      {"~!#$%&'()*+,-.:;<=>?@[]^_`{|}.txt", "a/~!#$%&'()*+,-.:;<=>?@[]^_`{|}.txt"},
  };
  for (const auto& c : cases) {
    std::string b_side = c.quoted;
    b_side[b_side.find("a/")] = 'b';
    EXPECT_EQ(headers(c.name), "--- " + c.quoted + "\t\n+++ " + b_side + "\t\n");
  }
}

}  // namespace
