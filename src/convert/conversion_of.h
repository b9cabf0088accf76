// Whether one file's bytes are what the conversion made of another's: how a
// later run tells that a replacement got as far as the swap, and how a
// restore tells that the file still holds what the conversion gave it.
#pragma once

#include <string_view>

// Whether `now` is exactly the bytes that converting the file `old` gives,
// as mill or as lathe: false when `old` is no text a conversion takes. May
// throw std::bad_alloc.
bool is_conversion_of(std::string_view old_bytes, std::string_view now_bytes);
