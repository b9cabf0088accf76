/*
 * Fills and reads the global line array without a file; its first `txt_last` rows are the ones in
 * use.
 */
#include "support/store_rows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "textstore/textstore.h"

void set_rows(const std::vector<std::string>& lines) {
  release_txt();
  // Size the block as loading would for this many lines.
  while (static_cast<int>(lines.size()) + 2 > txt_max)
    txt_max = static_cast<std::int16_t>(txt_max + txt_max_step);
  boolean ok = FALSE;
  alloc_txt(txt_max, TRUE, &ok);
  // A failed assertion returns from this function only; the calling test goes on.
  ASSERT_TRUE(ok);
  for (const std::string& given : lines) {
    std::string line = given;
    // "<nolf>abc" is stored as "abc", a row without a line feed.
    if (line.rfind("<nolf>", 0) == 0) {
      line = line.substr(6);
    } else if (line.empty() || line.back() != '\n') {
      line += '\n';
    }
    // Strictly less, as the copy below takes the terminating zero too.
    ASSERT_LT(line.size(), sizeof(tstring));
    std::memcpy(alltxt[txt_last], line.c_str(), line.size() + 1);
    ++txt_last;
  }
}

std::vector<std::string> get_rows() {
  std::vector<std::string> rows;
  if (alltxt == nullptr) return rows;  // a failed growth released the block
  for (int i = 0; i < txt_last; ++i) rows.emplace_back(alltxt[i]);
  return rows;
}

store_guard::~store_guard() {
  release_txt();
}
