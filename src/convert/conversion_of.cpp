#include "convert/conversion_of.h"

#include <algorithm>
#include <memory>

#include "convert/convert.h"
#include "textstore/dos_text.h"

bool is_conversion_of(std::string_view old_bytes, std::string_view now_bytes) {
  for (const post_type type : {post_type::mill, post_type::lathe}) {
    // Each conversion changes its text: each gets a parse of its own.
    auto copy = std::make_unique_for_overwrite<char[]>(old_bytes.size() + 1);
    std::copy(old_bytes.begin(), old_bytes.end(), copy.get());
    post_text text;
    if (parse_dos_text(std::move(copy), old_bytes.size(), &text)) return false;
    const conversion_outcome done = convert_text(text, type);
    if (!done.fail && dos_bytes(text) == now_bytes) return true;
  }
  return false;
}
