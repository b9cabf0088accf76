// The bundled examples through the real executable: each file in
// examples/old converts to its namesake in examples/new byte for byte, so the
// examples shown to users stay what the program does. After an intended
// change of the conversion, run the built program on copies of the files in
// examples/old and put the results in examples/new.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Whether every line of `text` ends in CR LF, the last one included.
bool is_dos_text(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return !text.empty() && text.back() == '\n';
}

TEST(Examples, EachOldFileConvertsToItsNewFile) {
  const struct {
    const char* base;
    const char* type;
  } cases[] = {{"mill", "m"}, {"lathe", "l"}};
  const fs::path examples = fs::path(POLDERIX_SOURCE_DIR) / "examples";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string name = std::string(c.base) + ".txt";
    const std::string before = read_file(examples / "old" / name);
    const std::string after = read_file(examples / "new" / name);
    ASSERT_NE(before, "<missing>");
    ASSERT_NE(after, "<missing>");
    EXPECT_TRUE(is_dos_text(before));
    EXPECT_TRUE(is_dos_text(after));

    scratch_dir dir;
    write_file(name, before);
    const run_result r = run_polderix({c.type, c.base});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(read_file(name), after);
    EXPECT_EQ(read_file(std::string(c.base) + ".v5"), before);
    EXPECT_FALSE(exists_at("__temp__.tmp"));
  }
}

}  // namespace
