// The post type of a file, which says which conversion table it takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class post_type : std::uint8_t {
  mill,   // mill and wire files: one table
  lathe,  // lathe files
};

// The post type an answer names, for both front ends: m, M, w and W name
// mill, l and L lathe. With `words`, also the words mill, wire and lathe,
// and the letters and words in any case (option mode's --type).
std::optional<post_type> parse_post_type(std::string_view answer, bool words);

// "mill" or "lathe".
const char* post_type_name(post_type type);
