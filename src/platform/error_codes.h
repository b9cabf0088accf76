// Error codes of the platform layer, and of the core that passes them on: the
// system's own (errno on POSIX, GetLastError on Windows) and the program's,
// both as std::error_code. A caller compares a code with either kind
// (`code == own_error::busy`, `code == os_error(ENOENT)`) and has its text
// from code.message(): the system's words for the system's codes, the
// program's for its own.
#pragma once

#include <initializer_list>
#include <system_error>
#include <type_traits>

// The program's own codes, for failures the system has no code of its own
// for. They run from own_error_first to own_error_last without a gap.
enum class own_error {
  not_plain = 1,  // the name is no plain file (a link, a FIFO, a device, a directory)
  busy,           // another run holds the file
  changed,        // the name no longer refers to the file that was read
  foreign,        // the file belongs to another user
};

// The first and the last of the program's codes.
inline constexpr own_error own_error_first = own_error::not_plain;
inline constexpr own_error own_error_last = own_error::foreign;

// An own_error converts to a std::error_code of own_category().
template <>
struct std::is_error_code_enum<own_error> : std::true_type {};

// The category of the program's codes, whose texts are the program's.
const std::error_category& own_category();

// The program's code as a std::error_code.
std::error_code make_error_code(own_error code);

// The category of the system's codes, whose texts are the system's own: on
// POSIX std::system_category() (strerror's); on Windows FormatMessage's, in
// UTF-8, without the full stop and the line end the system puts after them.
// Each system's file layer defines it.
const std::error_category& os_category();

// The system's code `code` (an errno or GetLastError value) as a
// std::error_code.
inline std::error_code os_error(int code) {
  return {code, os_category()};
}

// Whether `code` is a system's code and one of `values`.
bool is_os_error(std::error_code code, std::initializer_list<int> values);
