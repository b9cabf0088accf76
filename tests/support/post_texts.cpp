#include "support/post_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "textstore/dos_text.h"

post_text text_of(std::string_view bytes) {
  auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  post_text text;
  EXPECT_FALSE(parse_dos_text(std::move(copy), bytes.size(), &text)) << bytes;
  return text;
}

std::vector<std::string> leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
