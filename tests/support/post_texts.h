// Post text files the core's tests share: a small mill file in the old
// numbering and its conversion, a text parsed from bytes, and the files a
// run leaves behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "textstore/post_text.h"

// A mill post text file in the old numbering, as DOS text: the canned text
// block renumbered in place is its whole conversion.
inline const std::string old_mill_text =
    "(cantext)\r\n614. \"Canned text:\"\r\n615. \"Text1\"\r\n\r\n683. \"Post processor:\"\r\n";
// Its conversion.
inline const std::string new_mill_text =
    "(cantext)\r\n584. \"Canned text:\"\r\n585. \"Text1\"\r\n\r\n683. \"Post processor:\"\r\n";

// The text of the DOS text `bytes`; a test fails when they are none.
post_text text_of(std::string_view bytes);

// The names of the files in `dir` whose names end in .tmp: what a run made
// for itself, left behind.
std::vector<std::string> leftovers(const std::filesystem::path& dir = ".");
