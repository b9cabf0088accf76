#include "convert/post_type.h"

#include <algorithm>

#include "platform/ascii_case.h"

std::optional<post_type> parse_post_type(std::string_view answer, bool words) {
  const auto fold = [words](char c) { return words ? ascii_lower(c) : c; };
  const auto is = [&](std::string_view name) {
    return answer.size() == name.size() && std::equal(answer.begin(), answer.end(), name.begin(),
                                                      [&](char a, char b) { return fold(a) == b; });
  };
  if (is("m") || is("w") || (!words && (is("M") || is("W")))) return post_type::mill;
  if (is("l") || (!words && is("L"))) return post_type::lathe;
  if (words && (is("mill") || is("wire"))) return post_type::mill;
  if (words && is("lathe")) return post_type::lathe;
  return std::nullopt;
}

const char* post_type_name(post_type type) {
  return type == post_type::mill ? "mill" : "lathe";
}
