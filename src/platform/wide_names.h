// Windows only: inside the program, names are `char` strings in UTF-8; the
// system's wide ("W") functions take UTF-16. The platform layer converts at
// its edge with these two functions and nowhere else.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

// The UTF-16 form of a UTF-8 name. A surrogate written on its own in three
// bytes, as `to_utf8` writes an unpaired one, comes back as that surrogate; a
// byte that starts no valid sequence becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// The UTF-8 form of a UTF-16 name. Windows allows unpaired surrogates in
// names; each is written as its own three-byte sequence, so that every name
// the system can hold survives the way there and back.
std::string to_utf8(std::wstring_view wide);

// Text in the code page `code_page` (as typed at a console) in UTF-8; as it
// stands when the system cannot convert it.
std::string code_page_to_utf8(std::string_view text, unsigned code_page);

#endif  // _WIN32
